// What the daily board reads out of replies and typed amounts: the week strip, the
// claimed-today flag, the silver amount, the joke-fan follow-up and the news titles.
#include "daily/board_logic.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace daza;
using namespace daza::daily;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// "L" lit, "T" today (and lit or not: "t" for today unlit), "." unlit.
std::string strip(const std::vector<WeekCell>& cells) {
    std::string s;
    // Both flags count at once: a cell that is today and on prints T, today and off prints t, so
    // one string compare checks the order, the number and both states of the cells.
    for (const WeekCell& c : cells) s += c.today ? (c.on ? 'T' : 't') : (c.on ? 'L' : '.');
    return s;
}

}  // namespace

// Pins how loosely week_cells reads the calendar. An entry that is not an object counts by its own
// truth: true, 1, "x" and [0] are lit, while 0, null and "" are not. An object is lit when its
// "on" or its "lit" holds such a value, so on false with lit true is still lit, and "0" is lit
// because the text is not empty. A body without a calendar array gives no cells.
TEST(BoardWeekStrip, ReadsTheCalendarDayByDay) {
    struct Case {
        const char* body;
        std::string cells;
    };
    const std::vector<Case> cases = {
        {R"({"calendar":[{"lit":true},{"on":false,"lit":true},{"on":1},true,"x"]})", "LLLLL"},
        {R"({"calendar":[{"on":0},{},0,null,""]})", "....."},
        {R"({"calendar":[{"on":0,"lit":[]},{"lit":{}},{"on":"0"},[0],{"x":1}]})", "..LL."},
        // Today is read only from an object entry.
        {R"({"calendar":[{"today":true},{"today":1,"on":true},{"today":"","on":true}]})", "tTL"},
        // Only the first seven count.
        {R"({"calendar":[1,1,1,1,1,1,1,0,{"today":true},1]})", "LLLLLLL"},
        {R"({"calendar":[1,0,1]})", "L.L"},
        // No strip at all.
        {R"({"calendar":{"0":1}})", ""},
        {R"({"calendar":"1111111"})", ""},
        {R"({"streak":3})", ""},
        {R"([1,1,1])", ""},
        {R"("calendar")", ""},
        {R"({"calendar":[]})", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(strip(week_cells(Json::parse(c.body))), c.cells) << c.body;
}

// The flag is read strictly, unlike the calendar: the number 1 lights a day there but does not
// count as claimed here. A body that is a list, or one without the field, reads as not claimed.
TEST(BoardWeekStrip, OnlyTrueMeansClaimedToday) {
    struct Case {
        const char* body;
        bool claimed;
    };
    const std::vector<Case> cases = {
        {R"({"today_claimed":true})", true},   {R"({"today_claimed":1})", false},
        {R"({"today_claimed":"true"})", false}, {R"({"today_claimed":false})", false},
        {R"({})", false},                      {R"([true])", false},
        {R"({"today_claimed":null})", false},  {R"({"today_claimed":[true]})", false},
    };
    for (const Case& c : cases) EXPECT_EQ(claimed_today(Json::parse(c.body)), c.claimed) << c.body;
}

// Blank input and zeros are raised to 1, while anything unreadable is refused rather than partly
// read: "12a3" does not become 12. Persian and Arabic digits count as digits. A comma passes in
// "1,500" but not in "2,5", which could be a decimal. Nine digits pass and ten are refused, and a
// sign in front is refused, plus included.
TEST(BoardSilverAmount, ReadsWholeAmountsAndRefusesTheRest) {
    struct Case {
        QString typed;
        std::optional<std::int64_t> amount;  // no value: refused, nothing is sent
    };
    const std::vector<Case> cases = {
        {"", 1},
        {"abc", std::nullopt},
        {"0", 1},
        {"000", 1},
        {"   ", 1},
        {"7", 7},
        {u("۲۵"), 25},
        {u("٣٤"), 34},
        {"12a3", std::nullopt},
        {" 40 silver", std::nullopt},
        {" 40 ", 40},
        {"1O0", std::nullopt},
        {"5e3", std::nullopt},
        {"0x10", std::nullopt},
        {"1,500", 1500},
        {"999999999", 999999999},
        {"1234567890", std::nullopt},
        {"2.5", std::nullopt},
        {u("۲٫۵"), std::nullopt},
        {"2,5", std::nullopt},
        {"1/2", std::nullopt},
        {"-3", std::nullopt},
        {u("−3"), std::nullopt},
        {"+3", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(volume_amount(c.typed), c.amount) << c.typed.toStdString();
}

// The badge name must match to the letter, with no trimming or case folding, and must be a string
// in an object. A right name in a 500, a 404 or a status 0 reply earns nothing.
TEST(BoardJokeFan, OnlyASuccessNamingTheBadgeExactlyAsksForIt) {
    struct Case {
        int status;
        const char* body;  // nullptr: no payload
        bool claim;
    };
    const std::vector<Case> cases = {
        {200, R"({"achievement":"joke-fan"})", true},
        {201, R"({"ok":true,"achievement":"joke-fan"})", true},
        {200, R"({"achievement":"JOKE-FAN"})", false},
        {200, R"({"achievement":" joke-fan"})", false},
        {200, R"({"achievement":["joke-fan"]})", false},
        {200, R"({"ok":true})", false},
        {200, R"(["joke-fan"])", false},
        {200, nullptr, false},
        {500, R"({"achievement":"joke-fan"})", false},
        {404, R"({"achievement":"joke-fan"})", false},
        {0, R"({"achievement":"joke-fan"})", false},
    };
    for (const Case& c : cases) {
        Reply r;
        r.status = c.status;
        // Without a body the payload is left as a new Reply has it, which makes the case of a
        // success with nothing to read.
        if (c.body) r.payload = Json::parse(c.body);
        EXPECT_EQ(earns_joke_fan(r), c.claim) << c.status << " " << (c.body ? c.body : "-");
    }
}

TEST(BoardNewsTitles, TakesTheTitledOnesAmongTheFirstTwelve) {
    Json many = Json::object({{"items", Json::array()}});
    for (int i = 1; i <= 15; ++i) many["items"].push_back({{"title", "t" + std::to_string(i)}});
    EXPECT_EQ(news_titles(many).size(), 12);
    EXPECT_EQ(news_titles(many).last(), "t12");

    // The limit of twelve is applied to the items before blank titles are dropped. Here the first
    // twelve are blank and the thirteenth has a title, so the result is empty, not "late".
    Json late = Json::object({{"items", Json::array()}});
    for (int i = 0; i < 12; ++i) late["items"].push_back({{"title", "  "}});
    late["items"].push_back({{"title", "late"}});
    EXPECT_TRUE(news_titles(late).isEmpty());

    // Titles are trimmed and a number is turned into text, so 3 gives "3". The bare string, the
    // null, the object without a title and the empty title are left out without ending the list.
    const Json mixed = Json::parse(R"({"items":[{"title":"  one "}, "two", {"name":"x"}, null, {"title":3}, {"title":""}]})");
    EXPECT_EQ(news_titles(mixed), (QStringList{"one", "3"}));
    EXPECT_TRUE(news_titles(Json::parse(R"({"items":{"title":"x"}})")).isEmpty());
    EXPECT_TRUE(news_titles(Json::parse(R"([{"title":"x"}])")).isEmpty());
}

// The ids are sent to the service when a button claims its achievement, so their spelling matters
// as much as their order. The first, the tenth and the last row are pinned.
TEST(BoardAchievements, SeventeenDistinctIdsInBoardOrder) {
    const auto& rows = ACHIEVEMENTS();
    ASSERT_EQ(rows.size(), 17u);
    EXPECT_STREQ(rows.front().id, "prof-done");
    EXPECT_STREQ(rows[9].id, "imp-1");
    EXPECT_EQ(u(rows[9].title), u("وارد کردن کانفیگ"));
    EXPECT_STREQ(rows.back().id, "joke-fan");
    // A set drops duplicates, so its size equals the number of rows only when no id is used twice.
    std::set<std::string> ids;
    for (const auto& r : rows) ids.insert(r.id);
    EXPECT_EQ(ids.size(), rows.size());
}

// What the support and profile pages paint, worked out from service replies: ticket rows,
// thread lines, the XP curve, the plan state, the summary rows and the identity card.
#include "amount_cases.h"
#include "account/profile_lines.h"
#include "account/support_lines.h"
#include "lang/i18n.h"
#include "pages_base/list_helpers.h"

#include <gtest/gtest.h>

using namespace daza;

namespace {

// Decodes UTF-8, so expected texts with the middle dot or Persian letters compare as characters
// and not as raw bytes.
QString u(const char* s) { return QString::fromUtf8(s); }

// The language is a process-wide setting that t() and the painted lines read, so each test starts
// in English and hands Persian back afterwards, even when it switched languages itself. The
// aliases below are this same type under several names, which only gives each group of tests its
// own suite name.
struct English : ::testing::Test {
    void SetUp() override { set_lang(QStringLiteral("en")); }
    void TearDown() override { set_lang(QStringLiteral("fa")); }
};

using TicketRows = English;
using ThreadLines = English;
using ProfileLines = English;
using WhoLines = English;

// A fixed clock in Unix seconds, 08:00 UTC on 2027-01-15, handed to every function that asks for
// the time. Results therefore do not depend on the day the tests run.
constexpr double NOW = 1800000000.0;

}  // namespace

// A reply becomes either a card text or a list of rows: wherever a card is expected, the rows are
// empty. A list whose entries are all unusable gives neither, which differs from having no list at
// all.
TEST_F(TicketRows, CardOrRows) {
    struct Case {
        const char* name;
        // The HTTP status; 0 stands for a call that got no answer.
        int code;
        std::optional<Json> payload;
        // An unset value means no card at all, which is not the same as a card with empty text.
        std::optional<QString> card;
        QList<QPair<QString, QString>> rows;  // id, caption
    };
    // Ten characters over the id limit, so the cut to 40 shows.
    const QString id50 = QString(50, QLatin1Char('x'));
    // An empty "tickets" list gives way to "items". The caption is topic, separator, status, with
    // "other" for a missing topic and nothing for a missing status. The cut to 80 covers the whole
    // caption: "account · " takes 10 characters, so 70 of the 100 letters remain. On a failing
    // status the payload's tickets are ignored, and its "detail" text wins over the general
    // message.
    const Case cases[] = {
        {"no list at all", 200, Json::object(), t("support_none"), {}},
        {"not an object", 200, Json::array({1}), t("support_none"), {}},
        {"empty tickets take the items", 200,
         Json{{"tickets", Json::array()}, {"items", {{{"id", "T1"}, {"topic", "buy"}, {"status", "open"}}}}},
         std::nullopt, {{"T1", u("buy · open")}}},
        {"entries of the wrong kind only", 200, Json{{"tickets", {"a", 3}}}, std::nullopt, {}},
        {"number id, no topic", 200, Json{{"tickets", {{{"id", 7}, {"status", "open"}}}}}, std::nullopt,
         {{"7", u("other · open")}}},
        {"no id, no status", 200, Json{{"tickets", {{{"topic", "account"}}}}}, std::nullopt,
         {{"", u("account · ")}}},
        {"long id and caption are cut", 200,
         Json{{"tickets", {{{"id", id50.toStdString()}, {"topic", "account"}, {"status", std::string(100, 's')}}}}},
         std::nullopt, {{id50.left(40), (u("account · ") + QString(100, QLatin1Char('s'))).left(80)}}},
        {"tickets not a list", 200, Json{{"tickets", "T1"}}, t("support_none"), {}},
        {"failure with a message", 422, Json{{"detail", "Nope"}}, u("Nope"), {}},
        {"failure even with tickets", 500, Json{{"tickets", {{{"id", "T1"}}}}}, t("server_silent"), {}},
        {"not found reads soon", 404, std::nullopt, t("soon"), {}},
        {"no reply pair", 0, std::nullopt, t("server_silent"), {}},
    };
    for (const Case& c : cases) {
        const TicketList got = ticket_rows(c.code, c.payload);
        EXPECT_EQ(got.card, c.card) << c.name;
        // Reduced to pairs, so only the id and the caption are compared, in row order.
        QList<QPair<QString, QString>> rows;
        for (const TicketRow& r : got.rows) rows << qMakePair(r.id, r.caption);
        EXPECT_EQ(rows, c.rows) << c.name;
    }
}

// Guards against a cap on the number of rows. Checking the first and last id also shows that the
// service's order is kept.
TEST_F(TicketRows, EveryTicketOfALongDeskIsARow) {
    for (const int n : {250, 10000}) {
        Json tickets = Json::array();
        for (int i = 0; i < n; ++i) tickets.push_back({{"id", "T" + std::to_string(i)}, {"topic", "vpn"}});
        const TicketList got = ticket_rows(200, Json{{"tickets", tickets}});
        // Stops here on a wrong count, because first() and last() must not be called on an empty
        // list.
        ASSERT_EQ(got.rows.size(), n);
        EXPECT_EQ(got.rows.first().id, "T0");
        EXPECT_EQ(got.rows.last().id, QStringLiteral("T%1").arg(n - 1));
        EXPECT_EQ(got.rows.last().caption, u("vpn · "));
    }
}

// Lines come out as topic, status, then messages, and an empty topic or status leaves no line.
// Messages are taken from "messages", then "replies", then "items", using the first list that has
// entries.
TEST_F(ThreadLines, MessagesAndFallbacks) {
    // Longer than both limits in the table: 400 characters for a message line and 800 for the
    // ticket's own text.
    const std::string long_text(1000, 't');
    struct Case {
        const char* name;
        Json ticket;
        QStringList want;
    };
    // A sender such as "Email" or "PASSWORD" is blanked but its colon stays, and the number 5
    // among the messages is skipped. Only the end of a line is trimmed, so "  the body  " keeps
    // its two leading spaces after "desk: ". The ticket's own "text" is used when "messages" is
    // present but not a list, not when the field is absent. The 400 limit includes the sender:
    // "ann: " takes 5 characters and leaves 395.
    const Case cases[] = {
        {"messages of every kind",
         Json{{"topic", "buy"},
              {"status", ""},
              {"messages", Json::array({"plain words", Json{{"from", "Email"}, {"text", "hidden sender"}},
                                        Json{{"by", "desk"}, {"body", "  the body  "}}, 5})}},
         {"buy", "plain words", ": hidden sender", "desk:   the body"}},
        {"empty messages take the replies",
         Json{{"topic", "buy"}, {"status", "open"}, {"messages", Json::array()}, {"replies", Json::array({"r1"})},
              {"items", Json::array({"i1"})}},
         {"buy", "open", "r1"}},
        {"items last", Json{{"items", Json::array({Json{{"from", "PASSWORD"}, {"text", "x"}}})}}, {": x"}},
        {"a message with neither sender nor words", Json{{"messages", Json::array({Json::object()})}}, {":"}},
        {"own text beside no message field", Json{{"topic", "buy"}, {"status", "open"}, {"text", "mine"}},
         {"buy", "open"}},
        {"own text when messages is not a list",
         Json{{"topic", "buy"}, {"status", "open"}, {"messages", Json{{"a", 1}}}, {"text", long_text}},
         {"buy", "open", QString(800, QLatin1Char('t'))}},
        {"long lines are cut",
         Json{{"messages", Json::array({long_text, Json{{"from", "ann"}, {"text", long_text}}})}},
         {QString(400, QLatin1Char('t')), (u("ann: ") + QString(1000, QLatin1Char('t'))).left(400)}},
        {"numbers as text", Json{{"topic", 12}, {"status", 1.5}}, {"12", "1.5"}},
        {"not an object", Json::array({"x"}), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(thread_lines(c.ticket), c.want) << c.name;
}

// The newest message stands last, so any cap that keeps only the first lines would hide the latest
// answer. Both the flat list and the split view are held to the full count.
TEST_F(ThreadLines, LongThreadsShowEveryMessageUpToTheNewest) {
    // Each count is even, so the last index is odd and the last sender is "desk", as the check on
    // the last line expects.
    for (const int n : {200, 250, 10000}) {
        Json messages = Json::array();
        for (int i = 0; i < n; ++i)
            messages.push_back(Json{{"from", i % 2 ? "desk" : "ali"}, {"text", "m" + std::to_string(i)}});
        const QStringList got = thread_lines(Json{{"topic", "buy"}, {"status", "open"}, {"messages", messages}});
        // Topic and status come before the n messages, so the first message sits at index 2. The
        // assertion also keeps the indexing below within bounds.
        ASSERT_EQ(got.size(), 2 + n) << n;
        EXPECT_EQ(got[2], u("ali: m0")) << n;
        // The desk's newest answer is there, last.
        EXPECT_EQ(got.last(), QStringLiteral("desk: m%1").arg(n - 1)) << n;
        // The view splits the same lines in two: topic and status joined by a line break as the
        // card, and the messages on their own, with the same wording as in the flat list.
        const ThreadView view = thread_view(200, Json{{"topic", "buy"}, {"status", "open"}, {"messages", messages}});
        EXPECT_EQ(view.card, u("buy\nopen"));
        ASSERT_EQ(view.messages.size(), n);
        EXPECT_EQ(view.messages.last(), got.last());
    }
}

// A good reply is joined with line breaks, and one without a payload gives empty text, not an
// error. Otherwise the status decides: 501 reads as "soon", 0 as a silent server, and 422 shows
// the service's own "detail".
TEST_F(ThreadLines, FailureOrJoinedLines) {
    EXPECT_EQ(thread_text(200, Json{{"topic", "buy"}, {"status", "open"}}), u("buy\nopen"));
    EXPECT_EQ(thread_text(200, std::nullopt), QString());
    EXPECT_EQ(thread_text(501, Json{{"topic", "buy"}}), t("soon"));
    EXPECT_EQ(thread_text(0, std::nullopt), t("server_silent"));
    EXPECT_EQ(thread_text(422, Json{{"detail", "No such ticket."}}), u("No such ticket."));
}

// The values fit 50 times the level to the power 1.8, rounded to the nearest whole number: level
// 32 gives 50 × 512 = 25600, and level 5 gives 905.98, hence 906. A fractional level is cut first,
// so 5.9 counts as 5, and anything below 1 costs 0.
TEST(XpForLevel, Curve) {
    const std::pair<double, double> cases[] = {{1, 50},     {2, 174},   {3, 361},   {4, 606},   {5, 906},
                                               {6, 1258},   {7, 1660},  {8, 2111},  {9, 2610},  {10, 3155},
                                               {11, 3745},  {12, 4380}, {20, 10986}, {32, 25600}, {0, 0},
                                               {-5, 0},     {5.9, 906}, {0.9, 0}};
    for (const auto& [n, want] : cases) EXPECT_EQ(xp_for_level(n), want) << n;
}

// The result is "on", "off", or empty when the value is no usable moment. An end equal to now is
// already "off", because a plan must end strictly later to be active.
TEST(PlanState, Boundaries) {
    struct Case {
        const char* name;
        Json until;
        const char* want;
    };
    // Numbers above ten billion are milliseconds and are divided by 1000 before the floor of
    // 1000000000 is applied. So 10000000001 becomes about 10000000 seconds, falls under the floor
    // and gives no state, while ten billion itself is still seconds and "on". Numeric text is
    // trimmed and may carry an exponent, but "inf", "nan" and the boolean true are refused.
    const Case cases[] = {
        {"null", Json(), ""},
        {"empty text", "", ""},
        {"a word", "soon", ""},
        {"a list", Json::array({NOW + 10}), ""},
        {"a record", Json{{"at", NOW + 10}}, ""},
        {"zero", 0, ""},
        {"just below the floor", 999999999, ""},
        {"the floor itself", 1000000000, "off"},
        {"an hour ahead in seconds", NOW + 3600, "on"},
        {"an hour ahead in milliseconds", (NOW + 3600) * 1000, "on"},
        {"a second ago", NOW - 1, "off"},
        {"exactly now", NOW, "off"},
        {"a padded text", " 4000000000 ", "on"},
        {"ten billion stays seconds", 10000000000LL, "on"},
        {"just above ten billion is milliseconds", 10000000001LL, ""},
        {"inf", "inf", ""},
        {"nan", "nan", ""},
        {"true", true, ""},
        {"exponent text", "4e9", "on"},
    };
    for (const Case& c : cases) EXPECT_EQ(plan_state(c.until, NOW), QString::fromUtf8(c.want)) << c.name;
}

// Rows come in a fixed order: staff, VIP, XP, plan. Badges may come from either record and are
// listed once, XP and level are read from the header only, and the plan end from the pulse only.
TEST(ProfileExtra, Rows) {
    using R = ProfileRow;
    const R staff{"badge", "staff", std::nullopt};
    const R vip{"badge", "vip", std::nullopt};
    struct Case {
        const char* name;
        Json header, pulse;
        QList<ProfileRow> want;
    };
    // Staff needs a real boolean, so 1 and "true" do not count. The third field of an XP row is
    // the XP for the level after the current one: level "3" gives 606, the curve's value for 4,
    // and 2.9 counts as 2 and gives 361. A missing, null or uncomputable level leaves it unset,
    // but level -3 still gives "0". Without a numeric XP the row is dropped, even if a level is
    // there.
    const Case cases[] = {
        {"both empty", Json::object(), Json::object(), {}},
        {"not records", Json::array(), Json("x"), {}},
        {"staff in the header", Json{{"staff", true}}, Json::object(), {staff}},
        {"staff 1 or the text true", Json{{"staff", 1}}, Json{{"staff", "true"}}, {}},
        {"staff in both counts once", Json{{"staff", true}}, Json{{"staff", true}}, {staff}},
        {"vip approved in the pulse", Json::object(), Json{{"vip_approved", true}}, {vip}},
        {"both badges, staff first", Json{{"isVip", true}}, Json{{"vip", true}, {"staff", true}}, {staff, vip}},
        {"xp 0 without level", Json{{"xp", 0}}, Json::object(), {R{"xp", "0", std::nullopt}}},
        {"xp and level as texts", Json{{"xp", "12.7"}, {"level", "3"}}, Json::object(), {R{"xp", "12", "606"}}},
        {"xp not a number", Json{{"xp", "lots"}, {"level", 3}}, Json::object(), {}},
        {"xp empty", Json{{"xp", ""}, {"level", 3}}, Json::object(), {}},
        {"xp in the pulse is not read", Json::object(), Json{{"xp", 5}}, {}},
        {"level null", Json{{"xp", 100}, {"level", nullptr}}, Json::object(), {R{"xp", "100", std::nullopt}}},
        {"level 0", Json{{"xp", 100}, {"level", 0}}, Json::object(), {R{"xp", "100", "50"}}},
        {"level 2.9", Json{{"xp", 100}, {"level", 2.9}}, Json::object(), {R{"xp", "100", "361"}}},
        {"level -3", Json{{"xp", 100}, {"level", -3}}, Json::object(), {R{"xp", "100", "0"}}},
        {"level too large to compute", Json{{"xp", 1}, {"level", 1e300}}, Json::object(), {R{"xp", "1", std::nullopt}}},
        {"plan on", Json::object(), Json{{"v2ray_until", NOW + 60}}, {R{"plan", "on", std::nullopt}}},
        {"plan off", Json::object(), Json{{"v2ray_until", NOW - 60}}, {R{"plan", "off", std::nullopt}}},
        {"plan in the header is not read", Json{{"v2ray_until", NOW + 60}}, Json::object(), {}},
    };
    for (const Case& c : cases) {
        // The count is compared on its own line, so a failure prints both sizes; the equality
        // check below reports only that the rows differ.
        const QList<ProfileRow> got = profile_extra(c.header, c.pulse, NOW);
        EXPECT_EQ(got.size(), c.want.size()) << c.name;
        EXPECT_TRUE(got == c.want) << c.name;
    }
}

// The same rows as text. Level 5 shows 1258, the curve's value for level 6.
TEST_F(ProfileLines, TranslatedLinesInRowOrder) {
    const Json header{{"staff", true}, {"vip", true}, {"xp", 1100}, {"level", 5}};
    const Json pulse{{"v2ray_until", NOW + 60}};
    EXPECT_EQ(profile_lines(header, pulse, NOW),
              (QStringList{u("Staff"), u("VIP"), u("XP 1100  ·  next 1258"), u("Plan is active")}));
    // Without a level nothing follows "next", yet the line stays. A null record on either side
    // simply adds no lines.
    EXPECT_EQ(profile_lines(Json{{"xp", 0}}, Json{{"v2ray_until", NOW - 1}}, NOW),
              (QStringList{u("XP 0  ·  next "), u("Plan time has passed")}));
    EXPECT_TRUE(profile_lines(Json(), Json(), NOW).isEmpty());

    // Switching mid-test shows that the language is read at each call. The numbers change digits
    // as well as the words: "12.7" is cut to 12 and painted ۱۲.
    set_lang(QStringLiteral("fa"));
    EXPECT_EQ(profile_lines(Json{{"xp", "12.7"}, {"level", "3"}}, Json::object(), NOW),
              (QStringList{u("امتیاز ۱۲  ·  سطح بعد ۶۰۶")}));
}

// The card lists name, level, gold and plan end, followed by the summary lines. A key present in
// the header decides even when it is null or empty, so the pulse value is not used as a fallback.
TEST_F(WhoLines, IdentityCard) {
    struct Case {
        const char* name;
        QString username;
        Json sync;
        QStringList want;
    };
    // A level of 0 is shown, but a plan end of 0 means no plan. The 45 digits are cut to 40 only
    // for display, while the state is worked out from the full value, far in the future. A value
    // that is no moment is shown as sent and gets no active or passed line.
    const Case cases[] = {
        {"no sync record", u("sara"), Json(), {u("@sara")}},
        {"name from the record", QString(), Json{{"username", "ann"}}, {u("@ann")}},
        {"header null hides the level", u("sara"),
         Json{{"header", {{"level", nullptr}}}, {"pulse", {{"level", 5}, {"gold", 0}}}},
         {u("@sara"), u("Balance: 0 gold")}},
        {"pulse level 0 is shown", QString(), Json{{"pulse", {{"level", 0}}}}, {u("Level 0")}},
        {"header empty text hides the gold", QString(), Json{{"header", {{"gold", ""}}}, {"pulse", {{"gold", 9}}}},
         {}},
        {"a long plan value is cut", QString(), Json{{"pulse", {{"v2ray_until", std::string(45, '9')}}}},
         {u("Plan ") + QString(40, QLatin1Char('9')), u("Plan is active")}},
        // The end shows as a date (noon UTC, so the same day in most time zones).
        {"a plan end in milliseconds is a date", QString(), Json{{"pulse", {{"v2ray_until", 1718020800000LL}}}},
         {u("Plan until 2024-06-10"), u("Plan time has passed")}},
        {"a plan end as numeric text is a date", QString(), Json{{"pulse", {{"v2ray_until", " 1800014400 "}}}},
         {u("Plan until 2027-01-15"), u("Plan is active")}},
        {"a value that is no moment is shown as sent", QString(), Json{{"pulse", {{"v2ray_until", "lifetime"}}}},
         {u("Plan lifetime")}},
        {"a number too small for a moment is shown as sent", QString(), Json{{"pulse", {{"v2ray_until", 12345}}}},
         {u("Plan 12345")}},
        {"no plan at zero", QString(), Json{{"pulse", {{"v2ray_until", 0}}}}, {}},
        {"summary lines follow", u("sara"),
         Json{{"pulse", {{"staff", true}, {"v2ray_until", 1800014400}}},
              {"header", {{"level", 5}, {"gold", 12}, {"xp", 1100}}}},
         {u("@sara"), u("Level 5"), u("Balance: 12 gold"), u("Plan until 2027-01-15"),
          u("Staff"), u("XP 1100  ·  next 1258"), u("Plan is active")}},
    };
    for (const Case& c : cases) EXPECT_EQ(who_lines(c.username, c.sync, NOW), c.want) << c.name;
}

// Level 5 accompanies every amount, so a refused gold value must remove its own line and leave the
// rest of the card alone.
TEST_F(WhoLines, GoldIsShownOnlyAsAnAmount) {
    for (const test::AmountCase& c : test::amount_cases()) {
        const Json sync{{"header", {{"level", 5}, {"gold", c.value}}}};
        QStringList want{u("Level 5")};
        // A null expected text marks a value that is not an amount, and then no gold line is
        // wanted.
        if (c.shown) want << u("Balance: ") + QString::fromLatin1(c.shown) + u(" gold");
        EXPECT_EQ(who_lines(QString(), sync, NOW), want) << c.name;
    }
    // "1e30" is refused here too. Gold sent as Persian digits with a thousands mark is read as
    // 120000 and painted without the mark.
    set_lang(QStringLiteral("fa"));
    EXPECT_EQ(who_lines(QString(), Json{{"header", {{"gold", "1e30"}}}}, NOW), QStringList());
    EXPECT_EQ(who_lines(QString(), Json{{"pulse", {{"gold", u8"۱۲۰٬۰۰۰"}}}}, NOW),
              (QStringList{u("موجودی: ۱۲۰۰۰۰ طلا")}));
}

// In Persian the date changes both digits and separators, hyphens becoming slashes, but it stays
// in the same calendar: 2027-01-15 reads ۲۰۲۷/۰۱/۱۵.
TEST_F(WhoLines, PersianDigits) {
    set_lang(QStringLiteral("fa"));
    EXPECT_EQ(who_lines(QString(), Json{{"header", {{"level", 5}, {"gold", 120}}}}, NOW),
              (QStringList{u("سطح ۵"), u("موجودی: ۱۲۰ طلا")}));
    EXPECT_EQ(who_lines(QString(), Json{{"pulse", {{"v2ray_until", 1800014400}}}}, NOW),
              (QStringList{u("پلن تا ۲۰۲۷/۰۱/۱۵"), u("طرح فعال است")}));
}

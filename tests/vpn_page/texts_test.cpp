// What the VPN page works out from data alone: the plan card's lines, the live log, the
// report body and the order in which links go to the engine.
#include "amount_cases.h"
#include "base/text.h"
#include "cpu_clock.h"
#include "lang/i18n.h"
#include "vpn_page/link_order.h"
#include "vpn_page/plan_card.h"
#include "window/helpers.h"
#include "vpn/lanes.h"

#include "vpn/qstring_print.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

using namespace daza;

namespace {

// This fixed clock is passed to card_lines as the current time, so the days and hours left come
// out the same on every run. The plan ends in the rows below are mostly offsets from it in
// seconds: NOW + 86400 is one day ahead.
constexpr std::int64_t NOW = 1700000000;

QString u(const char* s) { return QString::fromUtf8(s); }

// One row of the card table. The full list of lines is compared, so an extra line, a lost line or
// a changed order fails the row, not just a wrong text.
struct CardCase {
    const char* name;
    const char* lang;
    Json plan;
    Json sync;
    QString user;
    QStringList lines;
};

TEST(PlanCard, LinesFollowTheAccountAndThePlan) {
    // With this plan and an empty sync the card still has three lines: the friends count, the
    // engine version and the server plan state. Rows that leave "active" out of the plan expect
    // "server plan off" as well.
    const Json initial = {{"links", Json::array()}, {"rows", Json::array()}, {"active", false}, {"note", ""}};
    const QString tail1 = QStringLiteral("xray 1.8.24");
    const QString off = QStringLiteral("server plan off");
    // 150 letters and 50 emoji make 200 code points but 250 QString units, since an emoji takes
    // two. The cut at 180 code points keeps 30 emoji; a cut at 180 units would keep just 15.
    const QString broadcast200 = QString(150, QLatin1Char('b')) + QString::fromUtf8("😀").repeated(50);
    // The numbers behind some rows: 5000000000 - 1800000000 bytes is 3.2 GB, so a GB here is 10^9
    // bytes. Use beyond the quota stops at 0.0, and a past end at 0d 0h. 3 days, 5 hours and 59
    // minutes shows 3d 5h, because minutes are dropped and not rounded. An end given in
    // milliseconds is recognised and loses its last 999. Gold of 7.5 shows as 7. The friends list
    // and friends_more add up: 2 + 329998 = 330000.
    const std::vector<CardCase> cases = {
        {"empty sync, nobody signed in", "en", initial, Json::object(), "", {"friends 0", tail1, off}},
        {"client's own name", "en", initial, Json::object(), "ann", {"\u200E@ann\u200E", "friends 0", tail1, off}},
        {"sync name wins", "en", initial, {{"username", "sara"}}, "ann", {"\u200E@sara\u200E", "friends 0", tail1, off}},
        {"staff and a zero balance", "en", initial, {{"pulse", {{"staff", "admin"}}}, {"balance", 0}}, "",
         {"staff admin", "wallet 0", "friends 0", tail1, off}},
        {"a null balance is left out", "en", initial, {{"balance", nullptr}}, "", {"friends 0", tail1, off}},
        {"header null level hides the pulse level", "en", initial,
         {{"pulse", {{"level", 5}}}, {"header", {{"level", nullptr}}}}, "", {"friends 0", tail1, off}},
        {"level and gold in English", "en", initial, {{"header", {{"level", 12}, {"gold", 7}}}}, "",
         {"Level 12", "Balance: 7 gold", "friends 0", tail1, off}},
        {"level and gold in Persian", "fa", initial, {{"pulse", {{"level", 12}, {"gold", 7.5}}}}, "",
         {u("سطح ۱۲"), u("موجودی: ۷ طلا"), "friends 0", tail1, off}},
        {"gold and balance of no amount are left out in Persian", "fa", initial,
         {{"header", {{"gold", 1e30}}}, {"balance", "-5"}}, "", {"friends 0", tail1, off}},
        {"a fractional level keeps its point", "en", initial, {{"header", {{"level", 12.0}}}}, "",
         {"Level 12.0", "friends 0", tail1, off}},
        {"quota 3.2 GB left in English", "en", initial,
         {{"header", {{"quota_bytes", 5000000000LL}, {"used_bytes", 1800000000LL}}}}, "",
         {"About 3.2 GB left", "friends 0", tail1, off}},
        {"quota 3.2 GB left in Persian", "fa", initial,
         {{"header", {{"quota_bytes", 5000000000LL}, {"used_bytes", 1800000000LL}}}}, "",
         {u("حجم مانده حدود ۳.۲ گیگ"), "friends 0", tail1, off}},
        {"used above the quota", "en", initial,
         {{"pulse", {{"quota_bytes", 1000000000LL}, {"used_bytes", 3000000000LL}}}}, "",
         {"About 0.0 GB left", "friends 0", tail1, off}},
        {"quota as text, used missing", "en", initial, {{"pulse", {{"quota_bytes", " 2500000000 "}}}}, "",
         {"About 2.5 GB left", "friends 0", tail1, off}},
        {"zero quota", "en", initial, {{"header", {{"quota_bytes", 0}}}}, "",
         {"Unlimited volume", "friends 0", tail1, off}},
        {"negative quota", "fa", initial, {{"header", {{"quota_bytes", -5}}}}, "",
         {u("حجم نامحدود"), "friends 0", tail1, off}},
        {"unreadable quota", "en", initial, {{"header", {{"quota_bytes", "lots"}}}}, "",
         {"Unlimited volume", "friends 0", tail1, off}},
        {"unreadable used", "en", initial, {{"header", {{"quota_bytes", 5000000000LL}, {"used_bytes", "?"}}}}, "",
         {"Unlimited volume", "friends 0", tail1, off}},
        {"plan end 3d 5h 59m away", "en", initial, {{"pulse", {{"v2ray_until", NOW + 3 * 86400 + 5 * 3600 + 59 * 60}}}},
         "", {"plan 3d 5h left", "friends 0", tail1, off}},
        {"plan end in milliseconds", "fa", initial,
         {{"pulse", {{"v2ray_until", (NOW + 2 * 86400) * 1000 + 999}}}}, "", {"plan 2d 0h left", "friends 0", tail1, off}},
        {"plan end past", "en", initial, {{"pulse", {{"v2ray_until", 1000}}}}, "",
         {"plan 0d 0h left", "friends 0", tail1, off}},
        {"plan end from the plan, as text", "en",
         {{"links", Json::array()}, {"active", true}, {"until", std::to_string(NOW + 86400)}}, Json::object(), "",
         {"plan 1d 0h left", "friends 0", tail1, "server plan on"}},
        {"the pulse end wins over the plan's", "en", {{"links", Json::array()}, {"until", NOW + 86400}},
         {{"pulse", {{"v2ray_until", NOW + 2 * 86400}}}}, "", {"plan 2d 0h left", "friends 0", tail1, off}},
        {"unreadable end", "en", initial, {{"pulse", {{"v2ray_until", "soon"}}}}, "", {"friends 0", tail1, off}},
        {"friends counted; a non-list gives no line", "en", initial, {{"friends", {"a", "b"}}}, "",
         {"friends 2", tail1, off}},
        {"friends as an object", "en", initial, {{"friends", {{"a", 1}}}}, "", {tail1, off}},
        {"friends left out at the reader still count", "en", initial,
         {{"friends", {"a", "b"}}, {"friends_more", 329998u}}, "", {"friends 330000", tail1, off}},
        {"broadcast cut to 180 code points", "en", initial, {{"pulse", {{"broadcast", ss(broadcast200)}}}}, "",
         {"friends 0", first_chars(broadcast200, 180), tail1, off}},
        {"service note", "en", {{"links", Json::array()}, {"note", "The plan is off on the server."}}, Json::object(),
         "", {"friends 0", "The plan is off on the server.", tail1, off}},
    };
    for (const CardCase& c : cases) {
        // The language is state shared by the whole process, so it has to be set before the lines
        // of this row are made.
        set_lang(QString::fromLatin1(c.lang));
        EXPECT_EQ(card_lines(c.plan, c.sync, c.user, NOW, QStringLiteral("1.8.24")), c.lines) << c.name;
    }
    // Puts Persian back, or the tests that run after this one would inherit the language of the
    // last row.
    set_lang(QStringLiteral("fa"));
}

// A pulse whose broadcast fills a 4 MB reply: the card shows its opening words, and working
// them out at every sync costs the window next to nothing.
TEST(PlanCard, HugeServiceTextsShowTheirOpeningAtOnce) {
    set_lang(QStringLiteral("en"));
    // The opening mixes characters of one, two and four bytes, so a cut counted in bytes gives a
    // different text from one counted in code points. The first six characters take 12 bytes, so
    // 180 characters end at byte 186.
    std::string huge = "\xD8\xAE\xD8\xA8\xD8\xB1 \xF0\x9F\x98\x80 ";  // Persian, an emoji, then Latin
    while (huge.size() < 4000000) huge += "News from the desk. ";
    // The expected opening comes from the first 1000 bytes alone. That is enough, as 180 code
    // points take at most 720 bytes in UTF-8, and byte 1000 falls in the Latin part, so no
    // character is split.
    const QString opening = first_chars(QString::fromStdString(huge.substr(0, 1000)), 180);
    const Json no_links = {{"links", Json::array()}};
    const QStringList tail = {QStringLiteral("xray 1.8.24"), QStringLiteral("server plan off")};
    struct Case {
        const char* where;
        Json plan;
        Json sync;
        QStringList want;
    };
    // The same long text goes through four different fields. The limit of 180 applies to the text
    // itself: the "staff " prefix, the "@" and the direction marks around a name come on top of
    // it.
    const Case cases[] = {
        {"broadcast", no_links, {{"pulse", {{"broadcast", huge}}}}, QStringList{QStringLiteral("friends 0"), opening} + tail},
        {"plan note", {{"links", Json::array()}, {"note", huge}}, Json::object(),
         QStringList{QStringLiteral("friends 0"), opening} + tail},
        {"staff", no_links, {{"pulse", {{"staff", huge}}}},
         QStringList{QStringLiteral("staff ") + opening, QStringLiteral("friends 0")} + tail},
        {"name", no_links, {{"username", huge}}, QStringList{keep_ltr(QStringLiteral("@") + opening), QStringLiteral("friends 0")} + tail},
    };
    for (const Case& c : cases) {
        // A new clock for each row gives each field its own time budget, so a slow one can't hide
        // behind the fast ones.
        test::CpuClock cpu;
        // Twenty rounds within a limit of 300 allow about 15 ms a card, comparison included. At
        // some 50 ms a card the loop would take about 1000 and fail clearly.
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(card_lines(c.plan, c.sync, QString(), NOW, QStringLiteral("1.8.24")), c.want) << c.where;
        }
        // Decoding the whole text took some 50 ms a card.
        EXPECT_LT(cpu.elapsed(), 300) << c.where;
    }
    set_lang(QStringLiteral("fa"));
}

TEST(PlanCard, BalanceAndGoldAreShownOnlyAsAmounts) {
    set_lang(QStringLiteral("en"));
    const Json plan = {{"links", Json::array()}};
    const QStringList tail = {QStringLiteral("friends 0"), QStringLiteral("xray 1.8.24"),
                              QStringLiteral("server plan off")};
    for (const test::AmountCase& c : test::amount_cases()) {
        // One value goes into both fields, so the wallet line and the gold line are held to the
        // same idea of what an amount is.
        const Json sync = {{"balance", c.value}, {"header", {{"gold", c.value}}}};
        QStringList want;
        // A null shown means the value is no amount: both lines must then be missing, and the card
        // is just the tail.
        if (c.shown) {
            const QString n = QString::fromLatin1(c.shown);
            want << QStringLiteral("wallet ") + n << QStringLiteral("Balance: ") + n + QStringLiteral(" gold");
        }
        want << tail;
        EXPECT_EQ(card_lines(plan, sync, QString(), NOW, QStringLiteral("1.8.24")), want) << c.name;
    }
    set_lang(QStringLiteral("fa"));
}

TEST(LiveLog, StateWordOverTheLastEightLines) {
    QStringList fourteen;
    for (int i = 1; i <= 14; ++i) fourteen << QStringLiteral("line %1").arg(i);
    struct Case {
        const char* name;
        QStringList lines;
        QString error;
        bool running;
        QString text;
    };
    const std::vector<Case> cases = {
        {"nothing yet", {}, "", false, "stopped\n"},
        {"running, a few lines", {"a", "b"}, "", true, "running\na\nb"},
        {"error equal to the last line shown once", {"a", "dial failed"}, "dial failed", false, "stopped\na\ndial failed"},
        {"error differing is added", {"a"}, "dial failed", false, "stopped\na\ndial failed"},
        {"error alone", {}, "dial failed", false, "stopped\ndial failed"},
        {"fourteen lines and an error: seven lines and the error", fourteen, "boom", true,
         "running\n" + fourteen.mid(7).join('\n') + "\nboom"},
        {"fourteen lines: the last eight", fourteen, "", false, "stopped\n" + fourteen.mid(6).join('\n')},
    };
    for (const Case& c : cases) {
        CoreView v;
        v.lines = c.lines;
        v.last_error = c.error;
        v.running = c.running;
        EXPECT_EQ(log_text(v), c.text) << c.name;
    }
}

TEST(ReportBody, TrimmedTextAndTheFirst240OfTheCoreError) {
    // The typed text is trimmed at both ends, and an empty core error adds no "core: " part at
    // all.
    EXPECT_EQ(report_body(QStringLiteral("  slow  "), QString()), QStringLiteral("slow"));
    // 300 emoji are 600 QString units, so a limit counted in units would keep 120 of them and not
    // 240.
    const QString error = QString::fromUtf8("😀").repeated(300);
    EXPECT_EQ(report_body(QStringLiteral("slow"), error), QStringLiteral("slow\ncore: ") + first_chars(error, 240));
    // The sum is the one typed character, the seven of the line break and "core: ", and the 240
    // kept from the error.
    EXPECT_EQ(char_count(report_body(QStringLiteral("x"), error)), 1 + 7 + 240);
}

// L1 vmess and L3 vless share one ws lane class; L2 vless and L4 trojan share a reality one.
const QString L1 = QStringLiteral("vmess://x@one.example.org:443?type=ws&security=tls#L1");
// The two groupings cross on purpose: vless covers L2 and L3, the ws class covers L1 and L3.
// Sorting by scheme and sorting by class therefore give different orders, and a mix-up of the two
// shows.
const QString L2 = QStringLiteral("vless://x@two.example.org:443?type=tcp&security=reality#tr-L2");
const QString L3 = QStringLiteral("vless://x@three.example.org:443?type=ws&security=tls#L3");
const QString L4 = QStringLiteral("trojan://x@four.example.org:443?type=tcp&security=reality#tr-L4");

// The class is asked of lane_of and not written out, so these tests don't depend on how a class is
// spelled. The list must not be empty, because first() needs an element.
QString lane_class_of_first(const QStringList& links) { return lane_of(links.first()).cls; }

TEST(LinkOrder, SchemeThenClassKeepsEverythingElseInPlace) {
    const QString cdn_ws = lane_class_of_first({L1});
    // An empty class would make order_by_class return the list as it came, so the ordering checks
    // below would have nothing to work with.
    ASSERT_FALSE(cdn_ws.isEmpty());
    EXPECT_EQ(lane_class_of_first({L3}), cdn_ws);
    ASSERT_NE(lane_class_of_first({L2}), cdn_ws);

    // The vless links L2 and L3 move to the front in their old order, and L1 and L4 follow in
    // theirs.
    const QStringList by_scheme = prefer_links(QStringList{L1, L2, L3, L4}, QStringLiteral("vless"));
    EXPECT_EQ(by_scheme, (QStringList{L2, L3, L1, L4}));
    // The class pass runs second, so it outweighs the scheme. From L2, L3, L1, L4 it takes L3 and
    // L1 forward; L3 stays ahead of L1 because the scheme pass had put it there.
    const QStringList ordered = order_by_class(by_scheme, cdn_ws);
    EXPECT_EQ(ordered, (QStringList{L3, L1, L2, L4}));
    // Ordering an ordered list again changes nothing.
    EXPECT_EQ(order_by_class(prefer_links(ordered, QStringLiteral("vless")), cdn_ws), ordered);
}

TEST(LinkOrder, EdgeCases) {
    const QStringList plain{L1, L2, L3, L4};
    // Links and scheme are optional because both functions accept a missing value. A missing list
    // gives an empty one; a missing preference leaves the order alone.
    struct Case {
        const char* name;
        std::optional<QStringList> links;
        std::optional<QString> scheme;
        QStringList want;
    };
    const std::vector<Case> by_scheme = {
        {"null list", std::nullopt, QStringLiteral("vless"), {}},
        {"empty list", QStringList{}, QStringLiteral("vless"), {}},
        {"null scheme", plain, std::nullopt, plain},
        {"spaces and capitals in the remembered scheme", plain, QStringLiteral("  TROJAN "), {L4, L1, L2, L3}},
        {"a scheme we do not speak", plain, QStringLiteral("wireguard"), plain},
        {"a link in capitals counts", {{QStringLiteral("x"), QStringLiteral("VLESS://a@b:1")}}, QStringLiteral("vless"),
         {QStringLiteral("VLESS://a@b:1"), QStringLiteral("x")}},
        {"white space before a scheme does not match", {{QStringLiteral("x"), QStringLiteral(" vless://a@b:1")}},
         QStringLiteral("vless"), {QStringLiteral("x"), QStringLiteral(" vless://a@b:1")}},
        {"no link matches", {{L1, L4}}, QStringLiteral("ss"), {L1, L4}},
    };
    for (const Case& c : by_scheme) EXPECT_EQ(prefer_links(c.links, c.scheme), c.want) << c.name;

    const QString cls = lane_class_of_first({L1});
    // Unlike a scheme, a class keeps its case: spaces around it are dropped, but in capitals it
    // matches no link and the order stays.
    const std::vector<Case> by_class = {
        {"null list", std::nullopt, cls, {}},
        {"no class", plain, std::nullopt, plain},
        {"blank class", plain, QStringLiteral("  "), plain},
        {"class in capitals matches nothing", plain, cls.toUpper(), plain},
        {"class with spaces around", plain, QStringLiteral(" ") + cls + QStringLiteral(" "), {L1, L3, L2, L4}},
    };
    // In this second table the scheme field carries the lane class, since both tables share one
    // row type.
    for (const Case& c : by_class) EXPECT_EQ(order_by_class(c.links, c.scheme), c.want) << c.name;
}

}  // namespace

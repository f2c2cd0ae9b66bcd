// Plan records out of both plan lists, the order wording and the coin payment key.
#include "shop/shop_plans.h"

#include "lang/i18n.h"

#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

using namespace daza;

namespace {

// Switches the interface language for one scope. The language is global, so the destructor sets it
// back to Persian even when an ASSERT leaves the test early. It must be held in a named variable:
// a temporary would switch back at the end of its own statement.
struct Lang {
    explicit Lang(const char* code) { set_lang(QString::fromLatin1(code)); }
    ~Lang() { set_lang(QStringLiteral("fa")); }
};

// Keeps the order of the plans, so comparing the result checks sequence as well as membership.
QStringList ids(const ShopPlans& plans) {
    QStringList out;
    for (const ShopPlan& p : plans) out << p.id;
    return out;
}

}  // namespace

TEST(ShopPlans, ShopListOrderAndFallBackToPlans) {
    Lang en("en");
    const Json a = {{"id", "A"}}, b = {{"id", "B"}}, c = {{"id", "C"}}, z = {{"id", "Z"}};
    struct Case {
        const char* what;
        Json res;
        QStringList want;
    };
    // The fallback depends on usable rows, not on the presence of a key. Packs holding 1, "x",
    // null and an empty array yield no plan, so Z is read from plans; with A and B in packs and C
    // in unlimited, Z is ignored. A packs value that is itself an object isn't taken as a single
    // row.
    const Case cases[] = {
        {"packs then unlimited, plans ignored",
         {{"packs", {a, b}}, {"unlimited", {c}}, {"plans", {z}}},
         {"A", "B", "C"}},
        {"only unlimited", {{"unlimited", {c}}, {"plans", {z}}}, {"C"}},
        {"empty packs fall back to plans", {{"packs", Json::array()}, {"plans", {z, a}}}, {"Z", "A"}},
        {"non-objects skipped, plans read", {{"packs", {1, "x", nullptr, Json::array()}}, {"plans", {z}}}, {"Z"}},
        {"non-objects around rows keep the order", {{"packs", {1, a, "x", b}}}, {"A", "B"}},
        {"lists that are not lists", {{"packs", {{"id", "A"}}}, {"unlimited", "C"}}, {}},
        {"no lists", Json::object(), {}},
        {"not an object", Json::array({a}), {}},
        {"null", Json(), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ids(plans_from_shop(c.res)), c.want) << c.what;
    EXPECT_TRUE(plans_from_shop(nullptr).isEmpty());
    // Rows of "plans" are read as volume rows: no default term, unlimited only by flag.
    const ShopPlans fb = plans_from_shop(Json{{"plans", {{{"id", "Z"}, {"gb", 0}}}}});
    // Stops the test here on a wrong count, because fb[0] on an empty list would be out of range.
    ASSERT_EQ(fb.size(), 1);
    EXPECT_EQ(fb[0].days, 0);
    EXPECT_FALSE(fb[0].unlimited);
}

TEST(ShopPlans, RecordFieldsFromEitherList) {
    Lang en("en");
    // The two flags become the second and third arguments of _plan: unl says that a shop row came
    // from the unlimited list, and agent switches to the agent list's rules, where unl has no
    // effect.
    struct Case {
        const char* what;
        Json row;
        bool unl;
        bool agent;
        ShopPlan want;
    };
    // Values are passed on by position, so the parameters must keep the order of ShopPlan's
    // fields. Quote and subtitle default to empty because few rows carry them.
    auto plan = [](QString id, QString title, std::int64_t gb, std::int64_t days, std::int64_t toman,
                   std::int64_t coins, QString server, bool popular, bool unlimited, QString quote = {},
                   QString subtitle = {}) {
        return ShopPlan{id, title, gb, days, toman, coins, server, popular, unlimited, quote, subtitle};
    };
    // Rows differ mainly in which field wins and what a gap means. A shop row takes coins before
    // gold, an agent row gold before coins. An empty price gives way to toman, a price of 0
    // stands, and "abc" becomes -1. Fractions are cut towards zero: "12.9" gives 12 and "-3.7"
    // gives -3, not -4. An agent row without days gets 30, and one with neither id nor quote
    // builds its id from both numbers, so gb 50 gives "gb-50-30".
    const Case cases[] = {
        {"pack without days or id", {{"gb", 20}, {"price", 60000}, {"coins", 20}}, false, false,
         plan("", "20 GB", 20, 0, 60000, 20, "Tovrin", false, false)},
        {"unlimited list defaults to 30 days", {{"id", "u1"}, {"gb", 0}}, true, false,
         plan("u1", "Unlimited, one month", 0, 30, 0, 0, "Tovrin", false, true)},
        {"shop row with gb 0 is not unlimited by itself", {{"id", 7}, {"gb", 0}, {"days", 10}}, false, false,
         plan("7", "0 GB", 0, 10, 0, 0, "Tovrin", false, false)},
        {"shop row's own flag", {{"id", "x"}, {"gb", 5}, {"unlimited", 1}}, false, false,
         plan("x", "Unlimited, one month", 5, 0, 0, 0, "Tovrin", false, true)},
        {"empty price falls to toman; hot never read", {{"price", ""}, {"toman", 120000}, {"gb", 1}, {"hot", true}},
         false, false, plan("", "1 GB", 1, 0, 120000, 0, "Tovrin", false, false)},
        {"price 0 is filled", {{"price", 0}, {"toman", 120000}, {"gb", 1}}, false, false,
         plan("", "1 GB", 1, 0, 0, 0, "Tovrin", false, false)},
        {"coins win over gold on the shop side", {{"coins", 3}, {"gold", 9}, {"gb", 1}}, false, false,
         plan("", "1 GB", 1, 0, 0, 3, "Tovrin", false, false)},
        {"shop row never reads name", {{"name", "N"}, {"title", "  "}, {"gb", 2}}, false, false,
         plan("", "2 GB", 2, 0, 0, 0, "Tovrin", false, false)},
        // A price that is no amount is marked unknown (-1) and gets no price line.
        {"texts as numbers", {{"gb", "12.9"}, {"days", "-3.7"}, {"price", "abc"}}, false, false,
         plan("", "12 GB", 12, -3, -1, 0, "Tovrin", false, false)},
        {"prices in Persian digits, grouped, or as reals", {{"gb", 1}, {"price", u8"۱۲۰٬۰۰۰"}, {"coins", "40.0"}},
         false, false, plan("", "1 GB", 1, 0, 120000, 40, "Tovrin", false, false)},
        {"a huge price is no amount", {{"gb", 1}, {"price", 1e30}, {"coins", -4}}, false, false,
         plan("", "1 GB", 1, 0, -1, -1, "Tovrin", false, false)},
        {"server trimmed, quote and subtitle kept",
         {{"id", "p"}, {"title", " T "}, {"gb", 1}, {"server", "  Nord "}, {"quote", " q "}, {"subtitle", " s "},
          {"popular", true}},
         false, false, plan("p", "T", 1, 0, 0, 0, "Nord", true, false, " q ", " s ")},
        {"numeric quote as text", {{"gb", 1}, {"quote", 17}, {"server", "   "}}, false, false,
         plan("", "1 GB", 1, 0, 0, 0, "Tovrin", false, false, "17")},
        {"agent row: id from gb and days", {{"gb", 50}}, false, true,
         plan("gb-50-30", "50 GB", 50, 30, 0, 0, "Tovrin", false, false)},
        {"agent row: quote as id", {{"gb", 50}, {"quote", "Q-50-30"}}, false, true,
         plan("Q-50-30", "50 GB", 50, 30, 0, 0, "Tovrin", false, false, "Q-50-30")},
        {"agent row: gb missing is unlimited", {{"id", "a"}}, false, true,
         plan("a", "Unlimited, one month", 0, 30, 0, 0, "Tovrin", false, true)},
        {"agent row: negative gb is unlimited", {{"id", "a"}, {"gb", -1}}, false, true,
         plan("a", "Unlimited, one month", -1, 30, 0, 0, "Tovrin", false, true)},
        {"agent row: null toman falls to price text", {{"id", "a"}, {"gb", 5}, {"toman", nullptr}, {"price", "95000"}},
         false, true, plan("a", "5 GB", 5, 30, 95000, 0, "Tovrin", false, false)},
        {"agent row: gold wins over coins", {{"id", "a"}, {"gb", 5}, {"gold", 4}, {"coins", 8}}, false, true,
         plan("a", "5 GB", 5, 30, 0, 4, "Tovrin", false, false)},
        {"agent row: name when title empty; hot is popular",
         {{"id", "a"}, {"gb", 5}, {"title", ""}, {"name", " Named "}, {"popular", false}, {"hot", true}}, false, true,
         plan("a", "Named", 5, 30, 0, 0, "Tovrin", true, false)},
        {"agent row: the unlimited argument is not read", {{"id", "a"}, {"gb", 5}}, true, true,
         plan("a", "5 GB", 5, 30, 0, 0, "Tovrin", false, false)},
    };
    for (const Case& c : cases) {
        const ShopPlan got = _plan(c.row, c.unl, c.agent);
        // Adds the row's description to any failure below; the checks are EXPECTs, so one run
        // reports every field that differs.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(got.id, c.want.id);
        EXPECT_EQ(got.title, c.want.title);
        EXPECT_EQ(got.gb, c.want.gb);
        EXPECT_EQ(got.days, c.want.days);
        EXPECT_EQ(got.toman, c.want.toman);
        EXPECT_EQ(got.coins, c.want.coins);
        EXPECT_EQ(got.server, c.want.server);
        EXPECT_EQ(got.popular, c.want.popular);
        EXPECT_EQ(got.unlimited, c.want.unlimited);
        EXPECT_EQ(got.quote, c.want.quote);
        EXPECT_EQ(got.subtitle, c.want.subtitle);
    }
}

TEST(ShopPlans, DefaultTitlesAndServerInPersian) {
    Lang fa("fa");
    // A title of spaces counts as missing, so the default is built from gb, with its digits and
    // words in the current language.
    const ShopPlan gb = _plan(Json{{"gb", 20}, {"title", "   "}}, false, false);
    EXPECT_EQ(gb.title, QString::fromUtf8(u8"۲۰ گیگ"));
    EXPECT_EQ(gb.server, QString::fromUtf8(u8"توورین"));
    EXPECT_EQ(_plan(Json{{"gb", 0}}, true, false).title, QString::fromUtf8(u8"نامحدود یکماهه"));
    // Ids stay in ASCII digits whatever the language.
    EXPECT_EQ(_plan(Json{{"gb", 50}}, false, true).id, QStringLiteral("gb-50-30"));
    // The bare 3 isn't an object and is skipped, leaving one plan; its given 7 days replace the
    // default of 30 in the id.
    const ShopPlans agent = plans_from_agent(Json{{"plans", {{{"gb", 10}, {"days", 7}}, 3}}});
    ASSERT_EQ(agent.size(), 1);
    EXPECT_EQ(agent[0].id, QStringLiteral("gb-10-7"));
}

TEST(ShopPlans, OrderLabel) {
    Lang en("en");
    // The Persian word for "is not", with spaces around it. As a fallback it counts as no text
    // once trimmed, so the waiting label is shown.
    const QString none = QString::fromUtf8(u8"  نیست ");
    struct Case {
        const char* status;
        QString fallback;
        const char* want;
    };
    // A known status decides the label by itself: "processing" ignores "custom". Matching is
    // case-sensitive, so "Approved" is unknown and its fallback "In review" is shown. An unknown
    // status shows its trimmed fallback, or the waiting label when nothing is left.
    const Case cases[] = {
        {"approved", "x", "Approved"},
        {"rejected", "x", "Rejected"},
        {"pending", "x", "Waiting for approval"},
        {"processing", "custom", "Waiting for approval"},
        {"awaiting_payment", "x", "Waiting for approval"},
        {"Approved", "In review", "In review"},
        {"other", "  spaced  ", "spaced"},
        {"other", none, "Waiting for approval"},
        {"", "", "Waiting for approval"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(order_label(QString::fromLatin1(c.status), c.fallback), QString::fromLatin1(c.want)) << c.status;
}

TEST(ShopPlans, CoinKeyFollowsTheQuoteAndTenMinuteWindows) {
    // SHA-256 of "Q-50-30" begins with these digits.
    const QString key = coin_idem(QStringLiteral("Q-50-30"), 1800000000);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^coin-[0-9a-f]{12}-3000000$")).match(key).hasMatch()) << key.toStdString();
    // An exact multiple of 600, so base is the first second of window 2900000 and base + 599 its
    // last.
    const std::int64_t base = 600 * std::int64_t{2900000};
    struct Case {
        std::int64_t a, b;
        bool same;
    };
    // Windows are fixed to the clock and don't start at the first attempt. Times 599 seconds apart
    // share a key inside one window, while base + 599 and base + 601, two seconds apart, lie on
    // either side of a boundary and get different keys.
    const Case cases[] = {{base, base + 599, true}, {base + 10, base + 40, true}, {base + 599, base + 601, false}};
    for (const Case& c : cases)
        EXPECT_EQ(coin_idem(QStringLiteral("q"), c.a) == coin_idem(QStringLiteral("q"), c.b), c.same) << c.a;
    // section takes everything after the second hyphen, which is the window number: base + 601 is
    // one second into window 2900001.
    EXPECT_EQ(coin_idem(QStringLiteral("q"), base + 601).section('-', 2).toLongLong(), 2900001);
    // Spaces around the quote are part of it.
    EXPECT_NE(coin_idem(QStringLiteral(" q "), base), coin_idem(QStringLiteral("q"), base));
    // Pins the whole format with a known value: the SHA-256 of "abc" starts with ba7816bf8f01, and
    // time 0 falls in window 0.
    EXPECT_EQ(coin_idem(QStringLiteral("abc"), 0), QStringLiteral("coin-ba7816bf8f01-0"));
}

TEST(ShopPlans, CoinReasons) {
    EXPECT_EQ(coin_reason_key(QStringLiteral("plan_active")), QStringLiteral("coin_plan_active"));
    EXPECT_EQ(coin_reason_key(QStringLiteral("insufficient")), QStringLiteral("coin_insufficient"));
    // The key isn't always the reason with coin_ in front: this one and activation_failed map to
    // shorter names, so the pairs have to be listed one by one.
    EXPECT_EQ(coin_reason_key(QStringLiteral("unlimited_active")), QStringLiteral("coin_unlimited"));
    EXPECT_EQ(coin_reason_key(QStringLiteral("activation_failed")), QStringLiteral("coin_activation"));
    // An unlisted reason gives an empty key, which lets a caller tell that there is no specific
    // message. The next check shows that a capital letter is enough to make a reason unlisted.
    EXPECT_TRUE(coin_reason_key(QStringLiteral("low_balance")).isEmpty());
    EXPECT_TRUE(coin_reason_key(QStringLiteral("Plan_active")).isEmpty());
}

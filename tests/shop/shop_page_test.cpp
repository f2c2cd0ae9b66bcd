// The shop page on its own: what a load paints, choosing, and how each reply reads.
#include "shop/shop_page.h"

#include "fake_window.h"
#include "base/text.h"
#include "lang/i18n.h"
#include "test_env.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <ctime>
#include <memory>

using namespace daza;

namespace {

// Records the addresses the page hands to the browser.
class UrlSink : public QObject {
    Q_OBJECT
public:
    // Hooks both web schemes into open(), which Qt calls by slot name, so the class needs Q_OBJECT
    // and open() has to stay a slot taking a QUrl. The handlers are process-wide: while a sink
    // lives, http and https addresses are recorded here instead of starting a real browser. Other
    // schemes do not reach the sink.
    UrlSink() {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    }
    // Gives both schemes back to the platform, since the registration belongs to the whole process
    // and would otherwise carry over into later tests.
    ~UrlSink() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
    // Addresses in the order they were opened. Tests that loop over cases clear the list before
    // each one, so an entry belongs to the case that is running.
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened << url.toString(); }
};

// Answers the next modal message box with the button of this caption, noting its text.
void answer_box(const QString& caption, QString* text) {
    // The zero timer fires only once an event loop runs, so this has to be called before the code
    // that opens the box; the box's own nested loop then runs the lambda. The text is written
    // through the pointer, so the caller's QString must still be alive at that moment.
    QTimer::singleShot(0, [caption, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // ASSERT_NE leaves just this lambda, not the test that queued it, but it does stop the
        // null box from being read below.
        ASSERT_NE(box, nullptr);
        *text = box->text();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == caption) return b->click();
        ADD_FAILURE() << "no button " << caption.toStdString();
    });
}

// Drives the page without a server: tests build a Reply or a ShopPack by hand, pass it straight to
// the page's handlers and read the widgets and the counters of the fake window. Session values are
// written through desk before make(), because the page picks up its stored order when it is
// constructed.
class ShopPageTest : public ::testing::Test {
protected:
    // The expected texts are English, so the language is set before any page exists. The page
    // itself is left to make(), which lets a test prepare the session first.
    void SetUp() override {
        set_lang(QStringLiteral("en"));
        test::fresh_appdata();
        desk = std::make_unique<test::FakeWindow>();
    }
    // The page goes first because it was given a raw pointer to the window. The language is a
    // global setting, so it is put back once nothing built under English is left.
    void TearDown() override {
        page.reset();
        desk.reset();
        set_lang(QStringLiteral("fa"));
    }
    // Builds a page on the current window and replaces the previous one. A reference from an
    // earlier call dangles after the next call, which is why the loops take a new one per case.
    // The new page is constructed before the old one is destroyed, so for a moment two pages share
    // the window.
    ShopPage& make() {
        page = std::make_unique<ShopPage>(desk.get());
        return *page;
    }
    // Turns a column into "objectName|text" strings in layout order, so one comparison covers both
    // the look and the wording. In these tests "ghost" marks a plan that is not chosen, "go" the
    // chosen one and "muted" the line shown when the column has no plan. Items that are neither
    // push button nor label are skipped.
    static QStringList captions(QVBoxLayout* lay) {
        QStringList out;
        for (int i = 0; i < lay->count(); ++i) {
            QWidget* w = lay->itemAt(i)->widget();
            if (auto* b = qobject_cast<QPushButton*>(w)) out << b->objectName() + QLatin1Char('|') + b->text();
            if (auto* l = qobject_cast<QLabel*>(w)) out << l->objectName() + QLatin1Char('|') + l->text();
        }
        return out;
    }
    // Builds what a finished load hands to _loaded(): the shop reply with its status, plus a good
    // wallet reply of 120 coins and 350000 toman. Tests that need another wallet call
    // _paint_money() directly.
    static ShopPack pack_with(const Json& res, int code = 200) {
        ShopPack p;
        p.code = code;
        p.res = res;
        p.wcode = 200;
        p.wallet = Json{{"gold", 120}, {"toman", 350000}};
        // Plans are parsed for a 2xx status alone, so a pack made with 401 or 503 carries none,
        // whatever its body holds. A test that wants a refusal with plans has to change the code
        // afterwards.
        if (code >= 200 && code <= 299) p.plans = plans_from_shop(res);
        return p;
    }
    // Three plans, in this order in _plans: p50, p20, u1. Their gaps matter to the expectations:
    // p50 alone has a quote and can be paid with coins; p20 has no title and 0 days; u1 has no
    // title or days but names its own server. Changing a value or the order here shifts the texts
    // and indexes used across the tests.
    static Json offer() {
        return Json{{"packs",
                     {{{"id", "p50"}, {"title", "Fifty"}, {"gb", 50}, {"days", 30}, {"price", 120000}, {"coins", 40},
                       {"popular", true}, {"quote", "Q-50-30"}},
                      {{"id", "p20"}, {"gb", 20}, {"days", 0}, {"price", 60000}, {"coins", 20}}}},
                    {"unlimited",
                     {{{"id", "u1"}, {"gb", 0}, {"price", 350000}, {"coins", 110}, {"subtitle", "One device"},
                       {"server", "Nord"}}}},
                    {"zarinpal_enabled", true},
                    {"card",
                     {{"number", "6037000011112222"}, {"number_fmt", "6037-0000-1111-2222"}, {"holder", "Demo Holder"},
                      {"bank", "Demo Bank"}}}};
    }
    // Finds a plan by the first line of its caption, which includes the popular mark, as in "Fifty
    // · Popular". It searches every push button below the page and gives nullptr when none
    // matches.
    QPushButton* plan_button(const QString& first_line) {
        for (QPushButton* b : page->findChildren<QPushButton*>())
            if (b->text().section(QLatin1Char('\n'), 0, 0) == first_line) return b;
        return nullptr;
    }

    // Declared before page, so that even without TearDown the members are destroyed in the right
    // order: page first, then the window it points to.
    std::unique_ptr<test::FakeWindow> desk;
    std::unique_ptr<ShopPage> page;
};

}  // namespace

// The stored order is read in the constructor, and a number is accepted as well as text: 4711
// becomes "4711". An empty text and a missing key both mean that no order is followed.
TEST_F(ShopPageTest, StartsWithTheCardRowAndOnlinePayHiddenAndTakesTheStoredOrder) {
    struct Case {
        Json stored;
        const char* want;
    };
    const Case cases[] = {{Json("AB12"), "AB12"}, {Json(4711), "4711"}, {Json(""), ""}, {Json(), ""}};
    for (const Case& c : cases) {
        // A null case stands for a key that is absent, so it is removed. That also clears what the
        // previous case stored.
        if (c.stored.is_null())
            desk->api().session_remove("shop_order");
        else
            desk->api().session_set("shop_order", c.stored);
        ShopPage& p = make();
        EXPECT_EQ(p.order_id, QString::fromLatin1(c.want));
        // isHidden() reports an explicit hide. The page is not shown in this test, so isVisible()
        // would be false for every widget and could not tell the hidden ones apart.
        EXPECT_TRUE(p.pay_online->isHidden());
        EXPECT_TRUE(p.card_lbl->isHidden());
        EXPECT_TRUE(p.copy_card->isHidden());
        for (QPushButton* b : {p.renew_btn, p.apply_btn, p.pay_card, p.pay_balance, p.pay_coins, p.receipt_btn}) {
            EXPECT_FALSE(b->isHidden());
            EXPECT_TRUE(b->isEnabled());
        }
        // A stored order does not start the polling by itself; construction only sets the
        // interval, 8000 ms.
        EXPECT_FALSE(p._poll->isActive());
        EXPECT_EQ(p._poll->interval(), 8000);
    }
}

// The fixture stores no session key, so showing the page must end at the sign-in request. The
// stored order is there to prove that following an order does not start either while signed out.
TEST_F(ShopPageTest, SignedOutShowingAsksForSignInAndSendsNothing) {
    desk->api().session_set("shop_order", Json("AB12"));
    ShopPage& p = make();
    p.on_show();
    EXPECT_EQ(p.status->text(), t("need_login"));
    EXPECT_EQ(desk->gates, 1);
    EXPECT_EQ(desk->started, 0);
    EXPECT_FALSE(p._poll->isActive());
}

// Paints a full offer and then a poorer one on the same page, because a reload has to take back
// what the earlier load showed.
TEST_F(ShopPageTest, PaintsTheOffer) {
    ShopPage& p = make();
    p._loaded(pack_with(offer()));
    EXPECT_EQ(p.money->text(), QStringLiteral("Coins: 120    Toman: 350000"));
    EXPECT_EQ(p.status->text(), QStringLiteral("Pick a plan. The server calculates the final price."));
    EXPECT_FALSE(p.pay_online->isHidden());
    EXPECT_EQ(p.card_lbl->text(), QStringLiteral("Card: 6037-0000-1111-2222\nName: Demo Holder\nDemo Bank"));
    EXPECT_FALSE(p.card_lbl->isHidden());
    EXPECT_FALSE(p.copy_card->isHidden());
    EXPECT_EQ(p._card_number, QStringLiteral("6037000011112222"));
    // The first pack shows its own title and the popular mark. The second falls back: without a
    // title it is named by its volume, 0 days reads as a term set on the server, and a plan
    // without a server gets the default name.
    EXPECT_EQ(captions(p.gb_lay),
              (QStringList{QStringLiteral("ghost|Fifty  \u00B7 Popular\n50 GB \u00B7 30 days\n120000 toman \u00B7 40 "
                                          "coins\nServer: Tovrin"),
                           QStringLiteral("ghost|20 GB\n20 GB \u00B7 Term set on the server\n60000 toman \u00B7 20 "
                                          "coins\nServer: Tovrin")}));
    // The unlimited pack came without days and is shown with 30. Its subtitle forms an extra last
    // line, after the server.
    EXPECT_EQ(captions(p.unl_lay),
              (QStringList{QStringLiteral("ghost|Unlimited, one month\nUnlimited \u00B7 30 days\n350000 toman \u00B7 "
                                          "110 coins\nServer: Nord\nOne device")}));
    // The minimum height of 88 separates the plan buttons from other buttons that also carry the
    // name "ghost".
    for (QPushButton* b : p.findChildren<QPushButton*>())
        if (b->objectName() == QLatin1String("ghost") && b->minimumHeight() == 88) {
            EXPECT_FALSE(b->styleSheet().isEmpty());
        }

    // The next load without the gateway or a card hides them again.
    p._loaded(pack_with(Json{{"packs", {{{"id", "p1"}, {"gb", 1}}}}, {"card", Json::object()}}));
    // This load has no zarinpal_enabled, an empty card and no unlimited list. The stored card
    // number must be emptied together with the row, since copying works from that number and not
    // from the label.
    EXPECT_TRUE(p.pay_online->isHidden());
    EXPECT_TRUE(p.card_lbl->isHidden());
    EXPECT_TRUE(p.copy_card->isHidden());
    EXPECT_TRUE(p._card_number.isEmpty());
    EXPECT_EQ(captions(p.unl_lay), QStringList{QStringLiteral("muted|No unlimited pack in this answer")});
}

// Digits follow the page language in amounts, volumes and terms, while the card number stays in
// the digits it was received in.
TEST_F(ShopPageTest, PaintsInPersianDigits) {
    set_lang(QStringLiteral("fa"));
    ShopPage& p = make();
    p._loaded(pack_with(offer()));
    EXPECT_EQ(p.money->text(), QString::fromUtf8(u8"سکه: ۱۲۰    تومان: ۳۵۰۰۰۰"));
    EXPECT_TRUE(captions(p.gb_lay)[0].contains(QString::fromUtf8(u8"۱۲۰۰۰۰ تومان · ۴۰ سکه")));
    EXPECT_TRUE(captions(p.gb_lay)[0].contains(QString::fromUtf8(u8"۵۰ گیگ · ۳۰ روز")));
    // Card numbers are shown as received, held left to right inside the Persian line.
    EXPECT_TRUE(p.card_lbl->text().contains(QStringLiteral("\u200E6037-0000-1111-2222\u200E\u200F")));
    // A price the service wrote as a real or with an exponent is a whole number in Persian digits.
    p._choose(p._plans[0]);
    // The exponent form is worked out before it is shown: "12e4" is 12 × 10000, so the line must
    // read 120000 in Persian digits, with no "e" and no decimal part.
    p._bought(QStringLiteral("balance"), Reply{200, Json{{"id", "F1"}, {"payable", "12e4"}}});
    EXPECT_TRUE(p.summary->text().endsWith(QString::fromUtf8(u8"قیمت نهایی سرور: ۱۲۰۰۰۰ تومان")));
}

// Status 0 means that no HTTP answer came. Without plans the status line gives the most specific
// reason known: the service's own message if there is one, otherwise a text for the dropped line
// or for the empty offer. Both columns fall back to their placeholder in each case.
TEST_F(ShopPageTest, StatusLineOfALoad) {
    struct Case {
        const char* what;
        int code;
        Json res;
        const char* want;
    };
    const Case cases[] = {
        {"no answer", 0, Json::object(), "The server line dropped."},
        {"service message", 503, Json{{"detail", "Back at noon."}}, "Back at noon."},
        {"empty offer", 200, Json::object(), "No plan came back from the server."},
    };
    for (const Case& c : cases) {
        ShopPage& p = make();
        p._loaded(pack_with(c.res, c.code));
        EXPECT_EQ(p.status->text(), QString::fromLatin1(c.want)) << c.what;
        EXPECT_EQ(captions(p.gb_lay), QStringList{QStringLiteral("muted|No gigabyte pack in this answer")}) << c.what;
        EXPECT_EQ(captions(p.unl_lay), QStringList{QStringLiteral("muted|No unlimited pack in this answer")}) << c.what;
    }
}

// A 401 may change the status line and open the sign-in, but not what was painted before: the pack
// built for it has no plans and _plans must still hold 3.
TEST_F(ShopPageTest, SessionEndedLeavesThePageAsItWas) {
    ShopPage& p = make();
    p._loaded(pack_with(offer()));
    const QString money = p.money->text();
    ShopPack ended = pack_with(Json{{"detail", "no"}}, 401);
    p._loaded(ended);
    EXPECT_EQ(p.status->text(), QStringLiteral("Your session ended. Please sign in again."));
    EXPECT_EQ(desk->gates, 1);
    EXPECT_EQ(p.money->text(), money);
    EXPECT_EQ(p._plans.size(), 3);
    // 403 with plans is painted like any answer.
    ShopPack with_plans = pack_with(offer(), 200);
    // The code is changed after the pack is built because pack_with() parses plans for 2xx codes
    // only; asking it for 403 directly would give a pack without plans.
    with_plans.code = 403;
    p._loaded(with_plans);
    EXPECT_EQ(p.status->text(), QStringLiteral("Pick a plan. The server calculates the final price."));
    // Still the one request from the 401 above: a 403 that brings plans does not ask for sign-in
    // again.
    EXPECT_EQ(desk->gates, 1);
}

// The two amounts have different sources. Toman comes from the wallet and counts only if the
// wallet's status was good, while gold is read even from a 502 reply. Gold in the agent reply goes
// before the wallet's.
TEST_F(ShopPageTest, BalanceLine) {
    struct Case {
        const char* what;
        int code;
        Json wallet;
        std::optional<Json> agent;
        const char* want;
    };
    // A toman of -1 means unknown, whereas 0 is a real balance and is shown. A blank toman gives
    // way to balance_toman. An agent gold of null counts as absent, so the wallet's 5 is used; a
    // present 9 replaces it.
    const Case cases[] = {
        {"bad wallet status", 502, Json{{"gold", 5}, {"toman", 100}}, std::nullopt, "Coins: 5    Toman: Unknown"},
        {"toman -1", 200, Json{{"gold", 5}, {"toman", -1}}, std::nullopt, "Coins: 5    Toman: Unknown"},
        {"toman 0", 200, Json{{"gold", 5}, {"toman", 0}}, std::nullopt, "Coins: 5    Toman: 0"},
        {"balance_toman when toman blank", 200, Json{{"gold", 5}, {"toman", ""}, {"balance_toman", 700}}, std::nullopt,
         "Coins: 5    Toman: 700"},
        {"no gold anywhere", 200, Json{{"toman", 1}}, Json{{"plans", Json::array()}}, "Coins: Unknown    Toman: 1"},
        {"agent gold wins", 200, Json{{"gold", 5}, {"toman", 1}}, Json{{"gold", 9}}, "Coins: 9    Toman: 1"},
        {"agent gold null: wallet's", 200, Json{{"gold", 5}, {"toman", 1}}, Json{{"gold", nullptr}},
         "Coins: 5    Toman: 1"},
    };
    ShopPage& p = make();
    for (const Case& c : cases) {
        p._paint_money(c.code, c.wallet, c.agent);
        EXPECT_EQ(p.money->text(), QString::fromLatin1(c.want)) << c.what;
    }
}

// The card is computed from the stored "sync" value, so the test writes that value and repaints
// one page again and again. Each repaint must replace the whole text.
TEST_F(ShopPageTest, RenewalCardFromTheLastSync) {
    // Taken once for all cases. The end times add 100 seconds to whole days, so that the count
    // does not drop to 9 or 2 days if a little time passes before the painting.
    const std::int64_t now = std::time(nullptr);
    struct Case {
        const char* what;
        Json sync;
        const char* date;
        const char* volume;
    };
    // Gigabytes are decimal: 53687091200 - 1000000000 = 52687091200 bytes, shown as 52.7 GB. Use
    // above the quota stops at 0.0 instead of going negative, and an end time in milliseconds is
    // recognised and still gives 3 days. A quota of 0, or one that is no number, reads as
    // unlimited, but a null quota in the header means unknown and hides the pulse's value.
    const Case cases[] = {
        {"never synced", Json(), "No active plan on this account", "Remaining volume did not come from the server"},
        {"ten days, 52.7 GB",
         Json{{"pulse", {{"v2ray_until", now + 10 * 86400 + 100}}},
              {"header", {{"quota_bytes", std::int64_t{53687091200}}, {"used_bytes", 1000000000}}}},
         "Ends in about 10 days", "About 52.7 GB left"},
        {"milliseconds, used above quota",
         Json{{"pulse", {{"v2ray_until", (now + 3 * 86400 + 100) * 1000}, {"quota_bytes", 10}, {"used_bytes", 20}}}},
         "Ends in about 3 days", "About 0.0 GB left"},
        {"ended plan, unlimited", Json{{"pulse", {{"v2ray_until", now - 86400}, {"quota_bytes", 0}}}},
         "Ends in about 0 days", "Unlimited volume"},
        {"header's null key wins over the pulse",
         Json{{"pulse", {{"v2ray_until", 0}, {"quota_bytes", 5000000000}}}, {"header", {{"quota_bytes", nullptr}}}},
         "No active plan on this account", "Remaining volume did not come from the server"},
        {"quota not a number", Json{{"pulse", {{"v2ray_until", "soon"}, {"quota_bytes", "lots"}}}},
         "No active plan on this account", "Unlimited volume"},
    };
    ShopPage& p = make();
    for (const Case& c : cases) {
        if (c.sync.is_null())
            desk->api().session_remove("sync");
        else
            desk->api().session_set("sync", c.sync);
        p._paint_renew();
        EXPECT_EQ(p.renew_lbl->text(), QStringLiteral("Renew the current plan\n") + QString::fromLatin1(c.date) +
                                           QLatin1Char('\n') + QString::fromLatin1(c.volume))
            << c.what;
    }
}

// Follows a choice from click to summary, then a second choice, then a reload. It shows that the
// mark moves with the choice and that the pay buttons do not depend on it.
TEST_F(ShopPageTest, ChoosingWritesTheSummaryAndMarksThePlan) {
    ShopPage& p = make();
    p._loaded(pack_with(offer()));
    p.code->setText(QStringLiteral("  SAVE10 "));
    QPushButton* fifty = plan_button(QStringLiteral("Fifty  \u00B7 Popular"));
    // A missing caption ends the test here, before the null pointer is clicked.
    ASSERT_NE(fifty, nullptr);
    fifty->click();
    // Carries out pending deleteLater() calls, which otherwise wait for an event loop that this
    // test does not run. Widgets given up by the repaint are then gone before the page is searched
    // again, and fifty must not be used past this point.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(p.summary->text(), QStringLiteral("Summary: Fifty\n50 GB \u00B7 30 days \u00B7 Tovrin\n120000 toman "
                                                "\u00B7 40 coins\nCode SAVE10 is sent when you place the order."));
    // The code is trimmed for the summary, which says SAVE10, but the field keeps the text exactly
    // as typed.
    EXPECT_EQ(p.code->text(), QStringLiteral("  SAVE10 "));
    EXPECT_TRUE(captions(p.gb_lay)[0].startsWith(QStringLiteral("go|")));
    EXPECT_TRUE(captions(p.gb_lay)[1].startsWith(QStringLiteral("ghost|")));
    // Unlimited, no code; the pay buttons never change.
    p.code->setText(QStringLiteral("   "));
    plan_button(QStringLiteral("Unlimited, one month"))->click();
    EXPECT_EQ(p.summary->text(), QStringLiteral("Summary: Unlimited, one month\nUnlimited \u00B7 30 days \u00B7 "
                                                "Nord\n350000 toman \u00B7 110 coins\nNo discount code."));
    EXPECT_TRUE(captions(p.gb_lay)[0].startsWith(QStringLiteral("ghost|")));
    EXPECT_FALSE(p.pay_online->isHidden());
    // A reload keeps the choice and marks the same id again.
    p._loaded(pack_with(offer()));
    // The reload brings newly parsed plan objects, so the mark has to be found by id, here "u1",
    // and not by comparing pointers.
    EXPECT_TRUE(captions(p.unl_lay)[0].startsWith(QStringLiteral("go|")));
    EXPECT_EQ(p._selected->id, QStringLiteral("u1"));
}

// A discount reply can change three things: the status line, the summary and the price stored in
// the plan. A reply that is not accepted may change the status line alone, so the plan must still
// cost 120000.
TEST_F(ShopPageTest, DiscountReplies) {
    struct Case {
        const char* what;
        int code;
        std::optional<Json> res;
        const char* status;
        const char* summary;  // nullptr: unchanged
        std::int64_t toman;
    };
    // Acceptance needs ok to be the boolean true; 1 and "true" are refused, and a reason of
    // expired or invalid wins even over true. The final price is taken from final_toman if that
    // key exists, even when it is null; payable is used only when the key is missing. Fractions
    // are cut, so "90000.7" gives 90000, and 0 is a valid price.
    const Case cases[] = {
        {"accepted", 200, Json{{"ok", true}, {"final_toman", 108000}, {"old_toman", 120000}}, "Server price: 108000 toman",
         "Previous price: 120000 toman\nServer price: 108000 toman", 108000},
        {"ok as 1", 200, Json{{"ok", 1}, {"final_toman", 1}}, "Code not accepted", nullptr, 120000},
        {"ok as text", 200, Json{{"ok", "true"}, {"final_toman", 1}}, "Code not accepted", nullptr, 120000},
        {"expired", 200, Json{{"ok", true}, {"reason", "expired"}, {"final_toman", 1}}, "Code expired", nullptr, 120000},
        {"invalid", 200, Json{{"ok", true}, {"reason", "invalid"}, {"final_toman", 1}}, "Code not accepted", nullptr,
         120000},
        {"null final beside payable", 200, Json{{"ok", true}, {"final_toman", nullptr}, {"payable", 90000}},
         "The server did not send a final price", nullptr, 120000},
        {"payable text with a fraction", 200, Json{{"ok", true}, {"payable", "90000.7"}}, "Server price: 90000 toman",
         "Previous price: 120000 toman\nServer price: 90000 toman", 90000},
        {"final 0", 200, Json{{"ok", true}, {"final_toman", 0}}, "Server price: 0 toman",
         "Previous price: 120000 toman\nServer price: 0 toman", 0},
        {"session ended", 401, Json{{"ok", true}}, "Your session ended. Please sign in again.", nullptr, 120000},
        {"refused", 500, Json{{"detail", "Try later."}}, "Try later.", nullptr, 120000},
        {"no payload", 200, std::nullopt, "Saved", nullptr, 120000},
    };
    for (const Case& c : cases) {
        ShopPage& p = make();
        p._loaded(pack_with(offer()));
        p._choose(p._plans[0]);
        const QString before = p.summary->text();
        // The reply is passed along with the plan that the question was about, not with whatever
        // is chosen when it arrives.
        p._code_ok(p._plans[0], Reply{c.code, c.res});
        EXPECT_EQ(p.status->text(), QString::fromLatin1(c.status)) << c.what;
        EXPECT_EQ(p.summary->text(), c.summary ? QString::fromLatin1(c.summary) : before) << c.what;
        EXPECT_EQ(p._plans[0]->toman, c.toman) << c.what;
    }
}

// The answer belongs to the plan it was asked for, so that plan's price changes even though
// another is chosen by now. The visible lines describe the chosen plan and have to stay as they
// are.
TEST_F(ShopPageTest, ALateDiscountReplyOnlyTouchesThePlanItWasAskedFor) {
    ShopPage& p = make();
    p._loaded(pack_with(offer()));
    // Keeps a handle to the plan itself, so the lowered price can be read through it after another
    // plan is chosen.
    const PlanRef fifty = p._plans[0];
    p._choose(fifty);
    p._choose(p._plans[1]);
    // A marker text: if the late reply wrote anything to the status line, even an empty text, the
    // check below would notice.
    p.status->setText(QStringLiteral("before"));
    const QString summary = p.summary->text();
    p._code_ok(fifty, Reply{200, Json{{"ok", true}, {"final_toman", 99000}, {"old_toman", 120000}}});
    EXPECT_EQ(fifty->toman, 99000);
    EXPECT_EQ(p._plans[1]->toman, 60000);
    EXPECT_EQ(p.summary->text(), summary);
    EXPECT_EQ(p.status->text(), QStringLiteral("before"));
    // Without an old price the plan's own (lowered) price is the previous one.
    p._choose(fifty);
    EXPECT_TRUE(p.summary->text().contains(QStringLiteral("99000 toman")));
    // No old_toman this time, and the plan already stands at 99000 from the first reply, so 99000
    // and not the original 120000 is the previous price.
    p._code_ok(fifty, Reply{200, Json{{"ok", true}, {"final_toman", 90000}}});
    EXPECT_EQ(p.summary->text(), QStringLiteral("Previous price: 99000 toman\nServer price: 90000 toman"));
}

// The agent list replaces the shop's plans, whose ids differ, so the choice is carried over by
// volume and term. The chosen 50 GB for 30 days finds A-50 although it is second in the list and
// has another title.
TEST_F(ShopPageTest, AgentCodeListReplacesThePlans) {
    ShopPage& p = make();
    p._loaded(pack_with(offer()));
    p._choose(p._plans[0]);  // 50 GB, 30 days
    const Json agent = {{"plans",
                         {{{"quote", "A-20"}, {"gb", 20}, {"days", 30}, {"toman", 50000}},
                          {{"quote", "A-50"}, {"title", "Agent fifty"}, {"gb", 50}, {"days", 30}, {"toman", 100000}}}}};
    p._legacy_ok(Reply{200, agent});
    ASSERT_EQ(p._plans.size(), 2);
    EXPECT_EQ(p._selected->id, QStringLiteral("A-50"));
    EXPECT_EQ(p.summary->text(), QStringLiteral("Summary: Agent fifty\nServer price: 100000 toman"));
    // No plan of the same volume and term: the list shows, nothing of it is chosen.
    p._choose(p._plans[0]);
    // With A-20 chosen, a list holding just a 7 GB plan has no match. The new list is shown, but
    // _selected keeps the plan from the previous list, which is no longer in _plans.
    p._legacy_ok(Reply{200, Json{{"plans", {{{"quote", "B"}, {"gb", 7}, {"days", 30}}}}}});
    EXPECT_EQ(p.status->text(), QStringLiteral("Pick a plan. The server calculates the final price."));
    EXPECT_EQ(p._plans.size(), 1);
    EXPECT_EQ(p._selected->id, QStringLiteral("A-20"));
    // An empty or refused list changes nothing.
    p._legacy_ok(Reply{404, Json{{"detail", "No such code."}}});
    EXPECT_EQ(p.status->text(), QStringLiteral("No such code."));
    p._legacy_ok(Reply{200, Json{{"plans", Json::array()}}});
    EXPECT_EQ(p.status->text(), QStringLiteral("Code not accepted"));
    EXPECT_EQ(p._plans.size(), 1);
}

// Each press must stop at the first thing missing and say so. The code is checked before the plan:
// blank spaces ask for a code, and only with "X" typed does the missing plan come up.
TEST_F(ShopPageTest, ApplyingAndPayingNeedACodeAndAPlan) {
    ShopPage& p = make();
    p._loaded(pack_with(offer()));
    p.code->setText(QStringLiteral("   "));
    p.apply_btn->click();
    EXPECT_EQ(p.status->text(), QStringLiteral("Type a discount code"));
    p.code->setText(QStringLiteral("X"));
    p.apply_btn->click();
    EXPECT_EQ(p.status->text(), QStringLiteral("Pick a plan first"));
    for (QPushButton* b : {p.pay_card, p.pay_balance}) {
        // The line already holds the text expected below, left by the step before, so it is
        // cleared to make sure this press wrote it.
        p.status->clear();
        b->click();
        EXPECT_EQ(p.status->text(), QStringLiteral("Pick a plan first"));
    }
    p.pay_coins->click();
    // Without a chosen plan the coin button gives the same text as for a plan that has no quote,
    // because in both cases there is no quote to send.
    EXPECT_EQ(p.status->text(), QStringLiteral("This plan has no coin price from the server"));
    p._choose(p._plans[1]);  // no quote
    p.pay_coins->click();
    EXPECT_EQ(p.status->text(), QStringLiteral("This plan has no coin price from the server"));
    p.receipt_btn->click();
    EXPECT_EQ(p.status->text(), QStringLiteral("Place a card order first"));
    // Nothing was started in the background by any of the presses above.
    EXPECT_EQ(desk->started, 0);
}

// Gives _bought() one reply per case on a fresh page and checks all its effects together: status
// line, followed and stored order, price line, message box, browser and polling. A refused order
// must leave no trace in the last five.
TEST_F(ShopPageTest, OrderReplies) {
    UrlSink urls;
    struct Case {
        const char* what;
        const char* pay;
        int code;
        std::optional<Json> res;
        const char* status;
        const char* order;      // order id after
        const char* price;      // the added summary line, or nullptr
        bool box;
        bool bot;
    };
    // The id is trimmed and put in capitals, so " ab12 " becomes AB12. A 409 means an offline card
    // only when paying by card, while a low balance is recognised by status 402 or by its reason,
    // whatever the way of paying. These reasons win over a 200 that carries an id: no order is
    // kept then. As with discounts, a null payable does not give way to final_toman; a missing one
    // does.
    const Case cases[] = {
        {"card order", "card", 200, Json{{"id", " ab12 "}, {"status", "pending"}, {"payable", 108000}},
         "Send receipt photo", "AB12", "Server price: 108000 toman", false, false},
        {"card offline by status", "card", 409, Json{{"detail", "x"}}, "Card pay is offline. Use the Telegram bot\n@VelkVBot",
         "", nullptr, false, true},
        {"card offline by reason", "card", 200, Json{{"id", "X1"}, {"reason", "card_offline"}},
         "Card pay is offline. Use the Telegram bot\n@VelkVBot", "", nullptr, false, true},
        {"balance 409 is a plain refusal", "balance", 409, Json{{"detail", "Busy."}}, "Busy.", "", nullptr, false, false},
        {"balance 409 without message", "balance", 409, std::nullopt, "The order was not placed.", "", nullptr, false,
         false},
        {"low balance by status", "balance", 402, std::nullopt, "Placing the order…", "", nullptr, true, false},
        {"low balance by reason", "card", 200, Json{{"id", "X"}, {"reason", "low_balance"}}, "Placing the order…", "",
         nullptr, true, false},
        {"session ended", "card", 401, Json::object(), "Your session ended. Please sign in again.", "", nullptr, false,
         false},
        {"payable null beside final", "balance", 200, Json{{"id", "B1"}, {"payable", nullptr}, {"final_toman", 90000}},
         "Placing the order…", "B1", nullptr, false, false},
        {"payable -1 as text", "balance", 200, Json{{"id", "B2"}, {"payable", "-1"}}, "Placing the order…", "B2", nullptr,
         false, false},
        {"payable 0", "balance", 200, Json{{"id", "B3"}, {"payable", 0}}, "Placing the order…", "B3",
         "Server price: 0 toman", false, false},
        // Amounts are shown whole, in whatever form the service wrote them; a value that is
        // no amount gets no price line at all.
        {"fraction cut off", "balance", 200, Json{{"id", "B4"}, {"final_toman", 99.5}}, "Placing the order…", "B4",
         "Server price: 99 toman", false, false},
        {"whole real", "balance", 200, Json{{"id", "B5"}, {"payable", "120000.0"}}, "Placing the order…", "B5",
         "Server price: 120000 toman", false, false},
        {"exponent", "balance", 200, Json{{"id", "B6"}, {"payable", "12e3"}}, "Placing the order…", "B6",
         "Server price: 12000 toman", false, false},
        {"Persian digits and separator", "balance", 200, Json{{"id", "B7"}, {"payable", u8"۱۲۰٬۰۰۰"}},
         "Placing the order…", "B7", "Server price: 120000 toman", false, false},
        {"grouped", "balance", 200, Json{{"id", "B8"}, {"payable", "120,000"}}, "Placing the order…", "B8",
         "Server price: 120000 toman", false, false},
        {"huge", "balance", 200, Json{{"id", "B9"}, {"payable", 1e30}}, "Placing the order…", "B9", nullptr, false,
         false},
        {"a word", "balance", 200, Json{{"id", "B10"}, {"payable", "free"}}, "Placing the order…", "B10", nullptr, false,
         false},
        // A 200 that says the order failed is a failure with the service's reason.
        {"ok false with detail", "balance", 200, Json{{"ok", false}, {"detail", "Plan sold out."}, {"id", "X2"}},
         "Plan sold out.", "", nullptr, false, false},
        {"ok false without detail", "card", 200, Json{{"ok", false}}, "The order was not placed.", "", nullptr, false,
         false},
    };
    for (const Case& c : cases) {
        // The page reads the stored order on construction, so the order kept by the previous case
        // has to go before make().
        desk->api().session_remove("shop_order");
        urls.opened.clear();
        ShopPage& p = make();
        p._loaded(pack_with(offer()));
        p._choose(p._plans[0]);
        // Stands in for the press that normally writes this line, as _bought() is called directly.
        // Cases that expect the same text afterwards show that the reply left the line alone.
        p.status->setText(QStringLiteral("Placing the order…"));
        const QString summary = p.summary->text();
        QString box_text;
        // Queued first, because _bought() does not return until the box is closed, and by then the
        // text has been noted.
        if (c.box) answer_box(QStringLiteral("Close"), &box_text);
        p._bought(QString::fromLatin1(c.pay), Reply{c.code, c.res});
        SCOPED_TRACE(c.what);
        EXPECT_EQ(p.status->text(), QString::fromUtf8(c.status));
        EXPECT_EQ(p.order_id, QString::fromLatin1(c.order));
        // The session must agree with order_id: the same text for a kept order and null, meaning
        // no such key, for a refused one.
        EXPECT_EQ(desk->api().session_get("shop_order"),
                  *c.order ? Json(std::string(c.order)) : Json());
        // The price is added as a new last line and the chosen plan's summary before it stays;
        // without a usable amount the summary is unchanged.
        EXPECT_EQ(p.summary->text(), c.price ? summary + QLatin1Char('\n') + QString::fromLatin1(c.price) : summary);
        EXPECT_EQ(box_text, c.box ? QStringLiteral("Not enough coins") : QString());
        EXPECT_EQ(urls.opened, c.bot ? QStringList{BOT_URL()} : QStringList{});
        // Polling runs exactly when an order id was kept; none of these replies has a status that
        // would end it.
        EXPECT_EQ(p._poll->isActive(), *c.order != 0);
    }
}

// The payment address comes from the reply, so its scheme is checked before it goes to the
// browser. When nothing is opened the order is still followed and the note still asks for the
// payment.
TEST_F(ShopPageTest, OnlineOrderOpensOnlyWebAddresses) {
    UrlSink urls;
    for (const char* url : {"https://pay.example/abc", "javascript:alert(1)", ""}) {
        urls.opened.clear();
        ShopPage& p = make();
        Json res = {{"id", "Z1"}, {"status", "awaiting_payment"}};
        // The empty case leaves the key out altogether, so it covers a reply without an address.
        if (*url) res["zarinpal_url"] = url;
        p._bought(QStringLiteral("zarinpal"), Reply{200, res});
        // The first letter picks the expectation: the https address must be opened, the javascript
        // one and the missing one must not.
        EXPECT_EQ(urls.opened, *url == 'h' ? QStringList{QString::fromLatin1(url)} : QStringList{}) << url;
        EXPECT_EQ(p.order_note->text(), QStringLiteral("Finish the online payment. It activates after that."));
        EXPECT_TRUE(p._poll->isActive());
    }
}

// Approved and rejected end the polling; any other word keeps it going. Approval also starts one
// sync, which rejection does not.
TEST_F(ShopPageTest, OrderBlockByStatus) {
    // The Persian word the service sends in place of a text, with spaces around it to show that
    // the wording is trimmed before it is compared. A status_fa holding it counts as no wording.
    const QString none = QString::fromUtf8(u8" نیست ");
    struct Case {
        const char* what;
        Json res;
        QString status;
        QString note;
        bool stops;
        int syncs;
    };
    // Status words are matched with their case: "Approved" is not "approved", so it shows the
    // service's wording and neither stops nor syncs. For "processing" the page's own text is used
    // and status_fa is ignored. A blank reject_reason gives way to the word for rejected, hence
    // "Rejected: Rejected".
    const Case cases[] = {
        {"approved", Json{{"status", "approved"}}, "Approved", "After approval, the links refresh.", true, 1},
        {"rejected with reason", Json{{"status", "rejected"}, {"reject_reason", " blurry "}}, "Rejected",
         "Rejected: blurry", true, 0},
        {"rejected, blank reason", Json{{"status", "rejected"}, {"reject_reason", "   "}}, "Rejected",
         "Rejected: Rejected", true, 0},
        {"processing ignores the wording", Json{{"status", "processing"}, {"status_fa", "x"}}, "Waiting for approval",
         "After an admin approves it, the links refresh.", false, 0},
        {"capital Approved is another word", Json{{"status", "Approved"}, {"status_fa", "Checked"}}, "Checked",
         "Checked", false, 0},
        {"unknown word with the none word", Json{{"status", "odd"}, {"status_fa", ss(none)}}, "Waiting for approval",
         "Waiting for approval", false, 0},
    };
    for (const Case& c : cases) {
        desk->syncs = 0;
        // An id taken from the session is shown as stored, here in small letters; the capitals
        // seen in the order replies are made when an order is placed.
        desk->api().session_set("shop_order", Json("ab12"));
        ShopPage& p = make();
        // Started by hand, so that a stop can be told from a timer that had not been running.
        p._poll->start();
        p._show_order(c.res);
        EXPECT_EQ(p.order_title->text(), QStringLiteral("Order #ab12")) << c.what;
        EXPECT_EQ(p.order_status->text(), c.status) << c.what;
        EXPECT_EQ(p.order_note->text(), c.note) << c.what;
        EXPECT_EQ(p._poll->isActive(), !c.stops) << c.what;
        EXPECT_EQ(desk->syncs, c.syncs) << c.what;
    }
    set_lang(QStringLiteral("fa"));
    desk->api().session_set("shop_order", Json("AB12"));
    ShopPage& p = make();
    p._show_order(Json{{"status", "pending"}});
    // The id keeps its own digits, left to right inside the Persian line.
    EXPECT_EQ(p.order_title->text(), QString::fromUtf8(u8"سفارش #") + QStringLiteral("\u200EAB12\u200E\u200F"));
}

// A failed poll may change the note but not the status, since a missing answer says nothing about
// the order itself.
TEST_F(ShopPageTest, PollAndRenewReplies) {
    desk->api().session_set("shop_order", Json("AB12"));
    ShopPage& p = make();
    p._show_order(Json{{"status", "pending"}});
    const QString id = QStringLiteral("AB12");
    p._order_ok(id, Reply{500, std::nullopt});
    EXPECT_EQ(p.order_note->text(), QStringLiteral("The server did not answer"));
    EXPECT_EQ(p.order_status->text(), QStringLiteral("Waiting for approval"));
    p._order_ok(id, Reply{422, Json{{"detail", "No such order."}}});
    EXPECT_EQ(p.order_note->text(), QStringLiteral("No such order."));
    // A good status without a payload brings no news, so the note from the failed poll before it
    // stays.
    p._order_ok(id, Reply{200, std::nullopt});
    EXPECT_EQ(p.order_note->text(), QStringLiteral("No such order."));
    // An answer about another order, approved or failed, is not this order's.
    desk->syncs = 0;
    p._poll->start();
    // The first argument is the id the question was about. It differs from the followed AB12, so
    // neither the approval nor the failure that comes next may touch the order block, the timer or
    // the sync count.
    p._order_ok(QStringLiteral("OLD1"), Reply{200, Json{{"status", "approved"}}});
    p._order_ok(QStringLiteral("OLD1"), Reply{500, std::nullopt});
    EXPECT_EQ(p.order_status->text(), QStringLiteral("Waiting for approval"));
    EXPECT_EQ(p.order_note->text(), QStringLiteral("No such order."));
    EXPECT_TRUE(p._poll->isActive());
    EXPECT_EQ(desk->syncs, 0);

    struct Case {
        int code;
        std::optional<Json> res;
        const char* status;
        int syncs;
    };
    // A 404 means that renewal is not offered yet. After a good status a sync is started and the
    // service's text is shown, unless it is the Persian word for no text, which gives way to
    // "Saved". A refusal shows its detail without a sync.
    const Case cases[] = {
        {404, std::nullopt, "Soon", 0},
        {200, Json{{"detail", ss(QString::fromUtf8(u8"نیست"))}}, "Saved", 1},
        {200, Json{{"reward", "Thirty days more"}}, "Thirty days more", 1},
        {409, Json{{"detail", "There is no plan to renew."}}, "There is no plan to renew.", 0},
    };
    for (const Case& c : cases) {
        desk->syncs = 0;
        p._renew_ok(Reply{c.code, c.res});
        EXPECT_EQ(p.status->text(), QString::fromLatin1(c.status)) << c.code;
        EXPECT_EQ(desk->syncs, c.syncs) << c.code;
    }
}

// The order of the checks decides these cases: an ended session comes before any reason, a reason
// comes before ok, and ok has to be the boolean true. Only the plain success starts a sync.
TEST_F(ShopPageTest, CoinReplies) {
    struct Case {
        const char* what;
        int code;
        std::optional<Json> res;
        const char* status;
        int syncs;
        bool box;
    };
    // The two rows with "ok": 1 are refusals although the status is 200; they differ in whether a
    // detail is there to be shown. "plan_active" beats ok true, so no activation is reported. The
    // low balance rows leave the status line as it was, because the box takes its place.
    const Case cases[] = {
        {"activated", 200, Json{{"ok", true}}, "The server activated the plan with coins", 1, false},
        {"plan active even with ok", 200, Json{{"ok", true}, {"reason", "plan_active"}},
         "A plan or trial is already active. No coins were taken.", 0, false},
        {"insufficient on 409", 409, Json{{"reason", "insufficient"}}, "Not enough gold coins.", 0, false},
        {"ok as 1", 200, Json{{"ok", 1}}, "Coin payment did not go through", 0, false},
        {"ok as 1 with detail", 200, Json{{"ok", 1}, {"detail", "Hmm."}}, "Hmm.", 0, false},
        {"server error", 500, Json{{"detail", "Broken."}}, "Broken.", 0, false},
        {"session ended beats a reason", 401, Json{{"reason", "insufficient"}},
         "Your session ended. Please sign in again.", 0, false},
        {"402", 402, std::nullopt, "Placing the order…", 0, true},
        {"low balance reason", 200, Json{{"reason", "low_balance"}}, "Placing the order…", 0, true},
    };
    for (const Case& c : cases) {
        desk->syncs = 0;
        ShopPage& p = make();
        p.status->setText(QStringLiteral("Placing the order…"));
        QString box_text;
        // The button "Buy coins" must lead to the wallet page, which is checked through
        // desk->pages. As before, the answer is queued ahead of the call that opens the box.
        if (c.box) answer_box(QStringLiteral("Buy coins"), &box_text);
        desk->pages.clear();
        p._coins_ok(Reply{c.code, c.res});
        EXPECT_EQ(p.status->text(), QString::fromUtf8(c.status)) << c.what;
        EXPECT_EQ(desk->syncs, c.syncs) << c.what;
        EXPECT_EQ(desk->pages, c.box ? QStringList{QStringLiteral("wallet")} : QStringList{}) << c.what;
    }
}

// A refused receipt leaves polling off and shows the service's text, or the general one if no text
// came. An accepted receipt paints the returned order and starts the polling.
TEST_F(ShopPageTest, ReceiptReplies) {
    desk->api().session_set("shop_order", Json("AB12"));
    ShopPage& p = make();
    const QString id = QStringLiteral("AB12");
    p._receipt_ok(id, Reply{413, Json{{"detail", "Too big for us."}}});
    EXPECT_EQ(p.status->text(), QStringLiteral("Too big for us."));
    EXPECT_FALSE(p._poll->isActive());
    p._receipt_ok(id, Reply{502, std::nullopt});
    EXPECT_EQ(p.status->text(), QStringLiteral("The order was not placed."));
    // The receipt of an order no longer followed changes nothing.
    p._receipt_ok(QStringLiteral("OLD1"), Reply{200, Json{{"status", "approved"}}});
    EXPECT_EQ(p.status->text(), QStringLiteral("The order was not placed."));
    // Nothing has been painted in the order block so far: the failures wrote to the status line,
    // and the foreign approval was dropped.
    EXPECT_TRUE(p.order_status->text().isEmpty());
    p._receipt_ok(id, Reply{200, Json{{"status", "pending"}}});
    EXPECT_EQ(p.status->text(), QStringLiteral("Receipt sent. Wait for approval."));
    EXPECT_EQ(p.order_status->text(), QStringLiteral("Waiting for approval"));
    EXPECT_TRUE(p._poll->isActive());
    // Already approved: painting stops the timer, then it starts again.
    desk->syncs = 0;
    p._receipt_ok(id, Reply{200, Json{{"status", "approved"}}});
    // The approval is acted on here just as in a poll reply, with one sync.
    EXPECT_EQ(desk->syncs, 1);
    EXPECT_TRUE(p._poll->isActive());
}

// Before a load there is no card number, so copying must do nothing, not even change the status
// line.
TEST_F(ShopPageTest, CopyCard) {
    ShopPage& p = make();
    p.status->setText(QStringLiteral("x"));
    p._copy_card();
    EXPECT_EQ(p.status->text(), QStringLiteral("x"));
    p._loaded(pack_with(offer()));
    p._copy_card();
    EXPECT_EQ(p.status->text(), QStringLiteral("Copied"));
    // The plain digits go to the clipboard, not the grouped form that the label shows.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("6037000011112222"));
    // A formatted number alone is shown but not offered for copying.
    p._loaded(pack_with(Json{{"card", {{"number_fmt", "6037-1"}}}}));
    EXPECT_EQ(p.card_lbl->text(), QStringLiteral("Card: 6037-1"));
    EXPECT_TRUE(p.copy_card->isHidden());
}

#include "shop_page_test.moc"

// Looks at the far end of both columns, where a limit on rows would show first: all 250 entries
// must be there, and the last one must react to a click like the others.
TEST_F(ShopPageTest, EveryPlanOfALongOfferIsOnThePageAndChosen) {
    // 250 packs of each kind: past the old row limit of 200.
    Json packs = Json::array();
    Json unlimited = Json::array();
    for (int i = 0; i < 250; ++i) {
        packs.push_back({{"id", "p" + std::to_string(i)}, {"title", "Pack " + std::to_string(i)}, {"gb", 10}, {"price", 1000}});
        // These entries have no gb, coins or server, so a long list is also painted from sparse
        // data. The titles carry the index, which makes the last one recognisable.
        unlimited.push_back({{"id", "u" + std::to_string(i)}, {"title", "Month " + std::to_string(i)}, {"price", 2000}});
    }
    ShopPage& p = make();
    p._loaded(pack_with(Json{{"packs", packs}, {"unlimited", unlimited}}));
    for (QVBoxLayout* column : {p.gb_lay, p.unl_lay}) {
        const QStringList shown = captions(column);
        ASSERT_EQ(shown.size(), 250);
        const QString last = column == p.gb_lay ? QStringLiteral("Pack 249") : QStringLiteral("Month 249");
        EXPECT_TRUE(shown.last().startsWith(QStringLiteral("ghost|") + last + QLatin1Char('\n'))) << shown.last().toStdString();
        // The last plan is chosen like any other.
        qobject_cast<QPushButton*>(column->itemAt(249)->widget())->click();
        // Stops the test before a missing choice would be read through a null pointer on the next
        // line.
        ASSERT_TRUE(p._selected);
        EXPECT_EQ(p._selected->title, last);
        // Read again after the click, because the mark is part of the new captions; the list taken
        // earlier still says "ghost".
        EXPECT_TRUE(captions(column).last().startsWith(QStringLiteral("go|") + last));
    }
}

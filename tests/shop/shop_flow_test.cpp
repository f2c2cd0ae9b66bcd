// The shop page against the local stand-in: loading, ordering, receipts, approval, coins,
// and the guards against double payments and late answers.
#include "shop/shop_page.h"

#include "fake_window.h"
#include "lang/i18n.h"
#include "standin.h"
#include "test_env.h"
#include "service/ops_table.h"
#include "transport/data_dir.h"
#include "transport/http.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

using namespace daza;
using standin::Answer;
using standin::StandIn;

namespace {

class UrlSink : public QObject {
    Q_OBJECT
public:
    UrlSink() {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    }
    ~UrlSink() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened << url.toString(); }
};

class ShopFlow : public ::testing::Test {
protected:
    void SetUp() override {
        set_lang(QStringLiteral("en"));
        data = test::fresh_appdata();
        ASSERT_TRUE(server.start());
        setenv("DAZA_BASE_OVERRIDE", server.origin().c_str(), 1);
        {
            std::lock_guard<std::mutex> lock(server.state().mutex);
            Json& x = server.state().account_by_name("ali")->extra;
            x["gold"] = 120;
            x["balance"] = 350000;
        }
        desk = std::make_unique<test::FakeWindow>();
        desk->api().session_set("key", Json("tok_ali_7f3c9a1e"));
        desk->api().session_set("username", Json("ali"));
        page = std::make_unique<ShopPage>(desk.get());
    }
    void TearDown() override {
        ShopPage::set_file_picker(nullptr);
        if (desk) desk->settle();
        page.reset();
        desk.reset();
        server.stop();
        unsetenv("DAZA_BASE_OVERRIDE");
        set_lang(QStringLiteral("fa"));
    }
    void settle() { ASSERT_TRUE(desk->settle(15000)); }
    void control(const std::string& path, const Json& body = Json::object()) {
        const Reply r = request_json(QStringLiteral("POST"), server.url(path), body);
        ASSERT_EQ(r.status, 200) << path;
    }
    int requests_to(const std::string& path) const {
        int n = 0;
        for (const auto& r : server.received()) n += r.path == path;
        return n;
    }
    Json last_body(const std::string& path) const {
        auto r = server.last(path);
        return r && r->json() ? *r->json() : Json();
    }
    void show_and_load() {
        page->on_show();
        settle();
    }
    QPushButton* plan_button(const QString& first_line) {
        for (QPushButton* b : page->findChildren<QPushButton*>())
            if (b->text().section(QLatin1Char('\n'), 0, 0) == first_line) return b;
        return nullptr;
    }
    PlanRef plan(const QString& id) {
        for (const PlanRef& p : page->_plans)
            if (p->id == id) return p;
        return nullptr;
    }
    std::int64_t gold_of(const char* who) {
        std::lock_guard<std::mutex> lock(server.state().mutex);
        return server.state().account_by_name(who)->extra["gold"].get<std::int64_t>();
    }
    Json session_file() {
        QFile f(session_path());
        if (!f.open(QIODevice::ReadOnly)) return Json();
        auto j = parse_strict(f.readAll().toStdString());
        return j ? *j : Json();
    }

    QString data;
    StandIn server;
    std::unique_ptr<test::FakeWindow> desk;
    std::unique_ptr<ShopPage> page;
};

}  // namespace

TEST_F(ShopFlow, LoadsTheOfferAndChoosesAPlan) {
    show_and_load();
    EXPECT_EQ(page->money->text(), QStringLiteral("Coins: 120    Toman: 350000"));
    EXPECT_EQ(page->gb_lay->count(), 2);
    EXPECT_EQ(page->unl_lay->count(), 1);
    EXPECT_TRUE(page->card_lbl->text().startsWith(QStringLiteral("Card: 6037-0000-1111-2222")));
    EXPECT_FALSE(page->pay_online->isHidden());
    EXPECT_EQ(page->status->text(), QStringLiteral("Pick a plan. The server calculates the final price."));
    EXPECT_EQ(requests_to("/api/agent/plans"), 0);
    EXPECT_EQ(last_body("/api/phone/wallet")["since"], 0);
    EXPECT_FALSE(page->_poll->isActive());

    QPushButton* fifty = plan_button(QStringLiteral("50 GB  \u00B7 Popular"));
    ASSERT_NE(fifty, nullptr);
    fifty->click();
    EXPECT_EQ(page->summary->text().split(QLatin1Char('\n')).size(), 4);
    EXPECT_TRUE(page->summary->text().startsWith(QStringLiteral("Summary: 50 GB\n50 GB \u00B7 30 days \u00B7 Demo")));
}

TEST_F(ShopFlow, AFailedPlanListFallsBackToTheAgentPlans) {
    server.script("/api/shop/plans", Answer::json(500, Json{{"detail", "down"}}));
    show_and_load();
    EXPECT_EQ(requests_to("/api/agent/plans"), 1);
    EXPECT_EQ(last_body("/api/agent/plans")["code"], "");
    EXPECT_EQ(page->_plans.size(), 3);
    EXPECT_EQ(page->_plans[0]->id, QStringLiteral("Q-50-30"));
    EXPECT_EQ(page->status->text(), QStringLiteral("Pick a plan. The server calculates the final price."));
    // The agent reply's gold is the one shown.
    EXPECT_EQ(page->money->text(), QStringLiteral("Coins: 120    Toman: 350000"));
}

TEST_F(ShopFlow, CardOrderReceiptApprovalAndRestart) {
    control("/_standin/shop/next-order", {{"id", "AB12"}});
    show_and_load();
    plan_button(QStringLiteral("50 GB  \u00B7 Popular"))->click();
    page->code->setText(QStringLiteral(" SAVE10 "));
    page->pay_card->click();
    settle();
    const Json buy = last_body("/api/shop/buy");
    EXPECT_EQ(buy["pay"], "card");
    EXPECT_EQ(buy["discount"], "SAVE10");
    EXPECT_EQ(buy["plan"], "p50");
    EXPECT_EQ(page->order_title->text(), QStringLiteral("Order #AB12"));
    EXPECT_EQ(page->order_status->text(), QStringLiteral("Waiting for approval"));
    EXPECT_EQ(page->order_note->text(), QStringLiteral("After an admin approves it, the links refresh."));
    EXPECT_EQ(page->status->text(), QStringLiteral("Send receipt photo"));
    EXPECT_TRUE(page->summary->text().endsWith(QStringLiteral("\nServer price: 108000 toman")));
    EXPECT_EQ(session_file()["shop_order"], "AB12");
    EXPECT_TRUE(page->_poll->isActive());

    // A 200 KB JPEG goes up as it is.
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("receipt.png"));
    {
        QFile f(photo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray bytes(200 * 1024, '\x11');
        bytes[0] = '\xFF';
        bytes[1] = '\xD8';
        f.write(bytes);
    }
    QString caption;
    ShopPage::set_file_picker([&](QWidget*, const QString& c, const QString&) {
        caption = c;
        return photo;
    });
    page->receipt_btn->click();
    settle();
    EXPECT_EQ(caption, QStringLiteral("Send receipt photo"));
    const Json receipt = last_body("/api/shop/receipt");
    EXPECT_EQ(receipt["id"], "AB12");
    EXPECT_EQ(receipt["mime"], "image/jpeg");
    EXPECT_EQ(receipt["image"].get<std::string>().size(), std::size_t{(200 * 1024 + 2) / 3 * 4});
    EXPECT_EQ(page->status->text(), QStringLiteral("Receipt sent. Wait for approval."));

    // The operator approves: the next tick paints it, stops polling and syncs once.
    control("/_standin/order/AB12/approve");
    desk->syncs = 0;
    page->_poll->setInterval(200);
    page->_poll->start();
    ASSERT_TRUE(QTest::qWaitFor([this] { return page->order_status->text() == QLatin1String("Approved"); }, 30000));
    settle();
    EXPECT_FALSE(page->_poll->isActive());
    EXPECT_EQ(page->order_note->text(), QStringLiteral("After approval, the links refresh."));
    EXPECT_EQ(desk->syncs, 1);
    const int polls = requests_to("/api/shop/order");
    QTest::qWait(600);
    EXPECT_EQ(requests_to("/api/shop/order"), polls);

    // A new start follows the same order again.
    page.reset();
    desk.reset();
    desk = std::make_unique<test::FakeWindow>();
    desk->api().session_set("key", Json("tok_ali_7f3c9a1e"));
    desk->api().session_set("username", Json("ali"));
    page = std::make_unique<ShopPage>(desk.get());
    EXPECT_EQ(page->order_id, QStringLiteral("AB12"));
    show_and_load();
    EXPECT_EQ(last_body("/api/shop/order")["id"], "AB12");
    EXPECT_EQ(page->order_status->text(), QStringLiteral("Approved"));
    page->on_hide();
    EXPECT_FALSE(page->_poll->isActive());
}

TEST_F(ShopFlow, OfflineCardTransferSendsTheUserToTheBot) {
    UrlSink urls;
    control("/_standin/card/offline");
    show_and_load();
    plan_button(QStringLiteral("50 GB  \u00B7 Popular"))->click();
    page->pay_card->click();
    settle();
    EXPECT_EQ(urls.opened, QStringList{BOT_URL()});
    EXPECT_EQ(page->status->text(), QStringLiteral("Card pay is offline. Use the Telegram bot\n@VelkVBot"));
    EXPECT_TRUE(page->order_id.isEmpty());
    EXPECT_FALSE(session_file().contains("shop_order"));
}

TEST_F(ShopFlow, ALowBalanceOffersTheWallet) {
    {
        std::lock_guard<std::mutex> lock(server.state().mutex);
        server.state().account_by_name("ali")->extra["balance"] = 100;
    }
    show_and_load();
    plan_button(QStringLiteral("50 GB  \u00B7 Popular"))->click();
    QString text;
    QTimer::singleShot(0, [&text] {
        // The box opens once the reply is in; look for it until it is there.
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [poll, &text] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            text = box->text();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QLatin1String("Buy coins")) b->click();
            poll->deleteLater();
        });
        poll->start(20);
    });
    page->pay_balance->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !desk->pages.isEmpty(); }, 30000));
    EXPECT_EQ(text, QStringLiteral("Not enough coins"));
    EXPECT_EQ(desk->pages, QStringList{QStringLiteral("wallet")});
    EXPECT_TRUE(page->order_id.isEmpty());
}

TEST_F(ShopFlow, OnePaymentAtATime) {
    show_and_load();
    plan_button(QStringLiteral("50 GB  \u00B7 Popular"))->click();
    control("/_standin/shop/delay", {{"path", "/api/shop/buy"}, {"ms", 800}});
    page->pay_balance->click();
    page->pay_balance->click();
    EXPECT_TRUE(page->paying());
    page->pay_card->click();
    page->pay_coins->click();
    page->renew_btn->click();
    settle();
    EXPECT_FALSE(page->paying());
    EXPECT_EQ(requests_to("/api/shop/buy"), 1);
    EXPECT_EQ(requests_to("/api/agent/buy"), 0);
    EXPECT_EQ(requests_to("/api/shop/renew"), 0);
    // Once answered, the next press goes out.
    control("/_standin/shop/delay", {{"path", "/api/shop/buy"}, {"ms", 0}});
    page->pay_balance->click();
    settle();
    EXPECT_EQ(requests_to("/api/shop/buy"), 2);
}

TEST_F(ShopFlow, AFailedPaymentFreesTheButtons) {
    show_and_load();
    plan_button(QStringLiteral("50 GB  \u00B7 Popular"))->click();
    setenv("DAZA_BASE_OVERRIDE", ("http://127.0.0.1:" + std::to_string(standin::closed_port())).c_str(), 1);
    page->pay_balance->click();
    settle();
    EXPECT_FALSE(page->paying());
    EXPECT_EQ(page->status->text(), t("net_down"));
}

TEST_F(ShopFlow, PayingWithCoins) {
    show_and_load();
    plan_button(QStringLiteral("50 GB  \u00B7 Popular"))->click();
    page->pay_coins->click();
    settle();
    const Json first = last_body("/api/agent/buy");
    EXPECT_EQ(first["quote"], "Q-50-30");
    EXPECT_EQ(first["idem"], coin_idem(QStringLiteral("Q-50-30")).toStdString());
    EXPECT_EQ(page->status->text(), QStringLiteral("The server activated the plan with coins"));
    EXPECT_EQ(gold_of("ali"), 80);
    EXPECT_EQ(desk->syncs, 1);

    page->pay_coins->click();
    settle();
    EXPECT_EQ(last_body("/api/agent/buy")["idem"], first["idem"]);
    EXPECT_EQ(page->status->text(), QStringLiteral("A plan or trial is already active. No coins were taken."));
    EXPECT_EQ(gold_of("ali"), 80);
    EXPECT_EQ(desk->syncs, 1);
}

TEST_F(ShopFlow, ADiscountAnswerAfterAnotherChoiceLeavesTheNewPlanAlone) {
    show_and_load();
    plan_button(QStringLiteral("50 GB  \u00B7 Popular"))->click();
    page->code->setText(QStringLiteral("SAVE10"));
    control("/_standin/shop/delay", {{"path", "/api/shop/discount/check"}, {"ms", 600}});
    page->apply_btn->click();
    plan_button(QStringLiteral("20 GB"))->click();
    const QString summary = page->summary->text();
    settle();
    EXPECT_EQ(last_body("/api/shop/discount/check")["plan"], "p50");
    EXPECT_EQ(plan(QStringLiteral("p20"))->toman, 60000);
    EXPECT_EQ(plan(QStringLiteral("p50"))->toman, 108000);
    EXPECT_EQ(page->summary->text(), summary);
    // The question is answered: the "asking" line does not stay.
    EXPECT_TRUE(page->status->text().isEmpty());

    // Asked and answered on the chosen plan, it shows.
    page->apply_btn->click();
    settle();
    EXPECT_EQ(page->status->text(), QStringLiteral("Server price: 54000 toman"));
    EXPECT_EQ(page->summary->text(), QStringLiteral("Previous price: 60000 toman\nServer price: 54000 toman"));
}

TEST_F(ShopFlow, PriceCheckNotOfferedUsesTheAgentCodePath) {
    show_and_load();
    plan_button(QStringLiteral("50 GB  \u00B7 Popular"))->click();
    server.script("/api/shop/discount/check", Answer::json(404, Json::object()));
    page->code->setText(QStringLiteral("VELK20"));
    page->apply_btn->click();
    settle();
    EXPECT_EQ(last_body("/api/agent/plans")["code"], "VELK20");
    EXPECT_EQ(page->_selected->id, QStringLiteral("Q-50-30"));
    EXPECT_EQ(page->summary->text(), QStringLiteral("Summary: 50 GB\nServer price: 96000 toman"));
}

TEST_F(ShopFlow, RenewalAndPolling) {
    server.script("/api/shop/renew", Answer::json(404, Json::object()));
    show_and_load();
    page->renew_btn->click();
    settle();
    EXPECT_EQ(page->status->text(), QStringLiteral("Soon"));
    EXPECT_EQ(desk->syncs, 0);

    // A poll still out makes the next tick a no-op.
    control("/_standin/shop/next-order", {{"id", "SLOW1"}});
    plan_button(QStringLiteral("20 GB"))->click();
    page->pay_card->click();
    settle();
    control("/_standin/shop/delay", {{"path", "/api/shop/order"}, {"ms", 700}});
    const int before = requests_to("/api/shop/order");
    page->_poll_order();
    EXPECT_TRUE(page->polling());
    page->_poll_order();
    page->_poll_order();
    settle();
    EXPECT_FALSE(page->polling());
    EXPECT_EQ(requests_to("/api/shop/order"), before + 1);
    EXPECT_EQ(last_body("/api/shop/order")["id"], "SLOW1");
}

// A slow service answers the poll about the previous order ("approved") after a new card
// order was placed: the answer is about another order and must not paint the new one
// approved, stop following it or start a sync. The poll is held at the stand-in until the
// new order is in, so the late answer always comes last.
TEST_F(ShopFlow, ALateAnswerAboutTheOldOrderLeavesTheNewOneAlone) {
    control("/_standin/shop/next-order", {{"id", "OLD1"}});
    show_and_load();
    plan_button(QStringLiteral("20 GB"))->click();
    page->pay_card->click();
    settle();
    ASSERT_EQ(page->order_id, QStringLiteral("OLD1"));
    control("/_standin/order/OLD1/approve");

    control("/_standin/shop/hold", {{"path", "/api/shop/order"}});
    page->_poll_order();
    ASSERT_TRUE(page->polling());
    ASSERT_TRUE(QTest::qWaitFor([this] { return requests_to("/api/shop/order") > 0; }, 30000));
    EXPECT_EQ(last_body("/api/shop/order")["id"], "OLD1");

    control("/_standin/shop/next-order", {{"id", "NEW2"}});
    page->pay_card->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return page->order_id == QLatin1String("NEW2") && !page->paying(); }, 30000));
    EXPECT_EQ(page->order_status->text(), QStringLiteral("Waiting for approval"));
    desk->syncs = 0;

    control("/_standin/shop/release", {{"path", "/api/shop/order"}});
    // The late answer lands; the page then asks about the order it follows now.
    ASSERT_TRUE(QTest::qWaitFor([this] { return last_body("/api/shop/order")["id"] == "NEW2"; }, 30000));
    settle();
    EXPECT_EQ(page->order_title->text(), QStringLiteral("Order #NEW2"));
    EXPECT_EQ(page->order_status->text(), QStringLiteral("Waiting for approval"));
    EXPECT_EQ(page->order_note->text(), QStringLiteral("After an admin approves it, the links refresh."));
    EXPECT_TRUE(page->_poll->isActive());
    EXPECT_EQ(desk->syncs, 0);
    EXPECT_EQ(session_file()["shop_order"], "NEW2");
}

// Paid from the balance, the order comes back approved at once: "Placing the order…" gives
// way to the outcome.
TEST_F(ShopFlow, AnOrderApprovedAtOnceEndsThePlacingLine) {
    show_and_load();
    plan_button(QStringLiteral("20 GB"))->click();
    page->pay_balance->click();
    EXPECT_EQ(page->status->text(), QStringLiteral("Placing the order…"));
    settle();
    EXPECT_EQ(page->order_status->text(), QStringLiteral("Approved"));
    EXPECT_NE(page->status->text(), QStringLiteral("Placing the order…"));
    EXPECT_EQ(page->status->text(), QStringLiteral("Approved"));
}

// In Persian the card line, a plan's "50 GB" and its prices keep their left-to-right values
// in order, with the page's digits.
TEST_F(ShopFlow, PersianOfferKeepsLeftToRightValuesInOrder) {
    set_lang(QStringLiteral("fa"));
    show_and_load();
    EXPECT_TRUE(page->card_lbl->text().contains(QStringLiteral("\u200E6037-0000-1111-2222\u200E\u200F")));
    bool fifty = false;
    for (QPushButton* b : page->findChildren<QPushButton*>())
        fifty = fifty || b->text().startsWith(QStringLiteral("\u200E50 GB\u200E\u200F"));
    EXPECT_TRUE(fifty);
    EXPECT_TRUE(page->money->text().contains(QString::fromUtf8(u8"۱۲۰")));
}

// The service charged for a balance order but its reply never came back whole: the page says
// the outcome is unknown and reloads the balance and the followed order; presses meanwhile send
// nothing, and only a press after the reload places another order.
TEST_F(ShopFlow, ALostBalanceOrderReplyReloadsBeforeAnotherOrder) {
    for (const char* how : {"drop", "cut"}) {
        SCOPED_TRACE(how);
        {
            std::lock_guard<std::mutex> lock(server.state().mutex);
            server.state().account_by_name("ali")->extra["balance"] = 350000;
        }
        show_and_load();
        EXPECT_EQ(page->money->text(), QStringLiteral("Coins: 120    Toman: 350000"));
        plan_button(QStringLiteral("20 GB"))->click();
        const int buys = requests_to("/api/shop/buy");
        const int wallets = requests_to("/api/phone/wallet");
        control("/_standin/shop/lose", {{"path", "/api/shop/buy"}, {"how", how}});
        // The reload waits until the test has pressed during it.
        control("/_standin/shop/hold", {{"path", "/api/shop/plans"}});
        page->pay_balance->click();
        ASSERT_TRUE(QTest::qWaitFor([this] { return page->status->text() == t("shop_buy_unknown"); }, 30000));
        EXPECT_EQ(requests_to("/api/shop/buy"), buys + 1);
        for (QPushButton* b : {page->pay_balance, page->pay_card, page->pay_online}) b->click();
        control("/_standin/shop/release", {{"path", "/api/shop/plans"}});
        settle();
        // Charged once, and the page shows it.
        EXPECT_EQ(requests_to("/api/shop/buy"), buys + 1);
        EXPECT_GT(requests_to("/api/phone/wallet"), wallets);
        EXPECT_EQ(page->money->text(), QStringLiteral("Coins: 120    Toman: 290000"));
        EXPECT_EQ(page->status->text(), t("shop_buy_checked"));
        EXPECT_FALSE(page->paying());
        // A new press after the reload is an order of its own.
        page->pay_balance->click();
        settle();
        EXPECT_EQ(requests_to("/api/shop/buy"), buys + 2);
        EXPECT_EQ(page->money->text(), QStringLiteral("Coins: 120    Toman: 230000"));
    }
}

// Every way a balance order can end, against a service that charges when it takes the order.
// The press charges at most once; an outcome the reply cannot tell (lost, cut short, no answer
// in time, a gateway's own error page) is said to be unknown and no other order goes until the
// balance has been read again; the text then fits what happened.
TEST_F(ShopFlow, EveryOutcomeOfABalanceOrderChargesAtMostOncePerPress) {
    enum class Ends { Placed, Refused, Unknown };
    struct Case {
        const char* what;
        std::string lose;                  // how the reply of the order carried out is lost ("": not)
        std::optional<Answer> refusal;     // the service's refusal instead of the order
        Ends ends;
        const char* line;                  // the status line at the end
    };
    const Case cases[] = {
        {"placed", "", std::nullopt, Ends::Placed, "Approved"},
        {"refused", "", Answer::json(409, {{"detail", "This plan is not sold now."}}), Ends::Refused,
         "This plan is not sold now."},
        {"refused by the service with 503", "", Answer::json(503, {{"detail", "The shop is closed for a minute."}}),
         Ends::Refused, "The shop is closed for a minute."},
        {"lost", "drop", std::nullopt, Ends::Unknown, nullptr},
        {"cut", "cut", std::nullopt, Ends::Unknown, nullptr},
        {"time-out", "stall", std::nullopt, Ends::Unknown, nullptr},
        {"gateway 502", "502", std::nullopt, Ends::Unknown, nullptr},
        {"gateway 503", "503", std::nullopt, Ends::Unknown, nullptr},
        {"gateway 504", "504", std::nullopt, Ends::Unknown, nullptr},
    };
    auto toman = [this] {
        std::lock_guard<std::mutex> lock(server.state().mutex);
        return server.state().account_by_name("ali")->extra["balance"].get<std::int64_t>();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard<std::mutex> lock(server.state().mutex);
            server.state().account_by_name("ali")->extra["balance"] = 350000;
        }
        show_and_load();
        ASSERT_EQ(page->money->text(), QStringLiteral("Coins: 120    Toman: 350000"));
        plan_button(QStringLiteral("20 GB"))->click();
        const int buys = requests_to("/api/shop/buy");
        const QString earlier = page->order_id;
        if (!c.lose.empty()) {
            control("/_standin/shop/lose", {{"path", "/api/shop/buy"}, {"how", c.lose}});
            // The reload waits until the case has pressed during it.
            control("/_standin/shop/hold", {{"path", "/api/shop/plans"}});
        }
        if (c.refusal) server.script_once("/api/shop/buy", *c.refusal);
        // No answer in time: the order is given up on in seconds, the reload after it is not.
        if (c.lose == "stall") set_timeout_cap_for_tests(2);
        page->pay_balance->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return requests_to("/api/shop/buy") == buys + 1; }, 30000));
        set_timeout_cap_for_tests(0);

        if (c.ends == Ends::Unknown) {
            ASSERT_TRUE(QTest::qWaitFor([this] { return page->status->text() == t("shop_buy_unknown"); }, 30000));
            // Presses while the balance is read again send nothing.
            for (QPushButton* b : {page->pay_balance, page->pay_card, page->pay_online}) b->click();
            control("/_standin/shop/release", {{"path", "/api/shop/plans"}});
        }
        settle();
        server.release_stalls();
        const std::int64_t charged = 350000 - toman();
        EXPECT_EQ(requests_to("/api/shop/buy"), buys + 1);
        EXPECT_FALSE(page->paying());
        EXPECT_FALSE(page->checking());
        switch (c.ends) {
            case Ends::Placed:
                EXPECT_EQ(charged, 60000);
                EXPECT_EQ(page->order_status->text(), QStringLiteral("Approved"));
                EXPECT_EQ(page->status->text(), QString::fromUtf8(c.line));
                break;
            case Ends::Refused:
                EXPECT_EQ(charged, 0);
                EXPECT_EQ(page->status->text(), QString::fromUtf8(c.line));
                break;
            case Ends::Unknown:
                // The service took it: the balance read again shows the charge, once.
                EXPECT_EQ(charged, 60000);
                EXPECT_EQ(page->status->text(), t("shop_buy_checked"));
                // The order this press made has no id on the page: the earlier, decided order
                // is not shown as if it were the last one.
                if (!earlier.isEmpty()) {
                    EXPECT_FALSE(page->order_title->text().contains(earlier));
                }
                break;
        }
        EXPECT_EQ(page->money->text(), QStringLiteral("Coins: 120    Toman: ") + QString::number(350000 - charged));

        // A new press is an order of its own, held back by nothing.
        page->pay_balance->click();
        settle();
        EXPECT_EQ(requests_to("/api/shop/buy"), buys + 2);
        EXPECT_EQ(350000 - toman(), charged + 60000);
        EXPECT_EQ(page->status->text(), QStringLiteral("Approved"));
    }
}

// A refused connection sent nothing: its text is shown and nothing is reloaded or held back.
TEST_F(ShopFlow, ARefusedBalanceOrderIsNoLostOne) {
    show_and_load();
    plan_button(QStringLiteral("20 GB"))->click();
    setenv("DAZA_BASE_OVERRIDE", ("http://127.0.0.1:" + std::to_string(standin::closed_port())).c_str(), 1);
    const int wallets = requests_to("/api/phone/wallet");
    page->pay_balance->click();
    settle();
    EXPECT_EQ(page->status->text(), t("net_down"));
    EXPECT_EQ(requests_to("/api/phone/wallet"), wallets);
    setenv("DAZA_BASE_OVERRIDE", server.origin().c_str(), 1);
    page->pay_balance->click();
    settle();
    EXPECT_EQ(requests_to("/api/shop/buy"), 1);
    EXPECT_EQ(page->order_status->text(), QStringLiteral("Approved"));
}

// The money slips: one price line however many orders, the balance card after a balance
// order, order ids in their own digits, and an approved card order's status line.
TEST_F(ShopFlow, TheSummaryKeepsOnePriceLineAndTheBalanceCardFollowsOrders) {
    show_and_load();
    plan_button(QStringLiteral("20 GB"))->click();
    page->code->setText(QStringLiteral("SAVE10"));
    page->apply_btn->click();
    settle();
    for (int i = 0; i < 3; ++i) {
        page->pay_card->click();
        settle();
    }
    page->pay_balance->click();
    settle();
    EXPECT_EQ(page->summary->text().count(QStringLiteral("Server price")), 1) << page->summary->text().toStdString();
    EXPECT_TRUE(page->summary->text().endsWith(QStringLiteral("Server price: 54000 toman")));
    EXPECT_EQ(page->money->text(), QStringLiteral("Coins: 120    Toman: 296000"));
}

TEST_F(ShopFlow, AnApprovedCardOrderNoLongerAsksForTheReceipt) {
    set_lang(QStringLiteral("fa"));
    control("/_standin/shop/next-order", {{"id", "OLD1"}});
    show_and_load();
    plan_button(QStringLiteral("\u200E50 GB\u200E\u200F  \u00B7 ") + t("shop_popular"))->click();
    page->pay_card->click();
    settle();
    // An id keeps its own digits.
    EXPECT_TRUE(page->order_title->text().contains(QStringLiteral("OLD1"))) << page->order_title->text().toStdString();
    EXPECT_EQ(page->status->text(), t("shop_receipt"));
    control("/_standin/order/OLD1/approve");
    page->_poll->setInterval(200);
    page->_poll->start();
    ASSERT_TRUE(QTest::qWaitFor([this] { return page->order_status->text() == t("shop_approved"); }, 30000));
    settle();
    EXPECT_EQ(page->status->text(), t("shop_approved"));
}

#include "shop_flow_test.moc"

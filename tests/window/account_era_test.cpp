// One computer, two accounts, and replies that come late: requests ali made are answered
// only after he has gone and sara has come in, by a sign-out and a sign-in or by signing in
// from the account card. The main window with the program's own pages against the stand-in,
// which makes each reply when the request arrives and holds it back until told.
#include "account/profile_page.h"
#include "account/support_page.h"
#include "assistant/assistant_page.h"
#include "assistant/vuzor_page.h"
#include "chat/chat_page.h"
#include "pages/page_maker.h"
#include "shop/shop_page.h"
#include "shop/wallet_page.h"

#include "base/text.h"
#include "lang/i18n.h"
#include "routes.h"
#include "routes_areas.h"
#include "service/daza_api.h"
#include "standin.h"
#include "test_env.h"
#include "transport/http.h"
#include "window/daza_window.h"
#include "window/gate.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

using namespace daza;
using standin::Answer;
using standin::StandIn;

namespace {

constexpr int WAIT_MS = 30000;

class LateReplies : public ::testing::Test {
public:
    void SetUp() override {
        set_lang(QStringLiteral("en"));
        test::fresh_appdata();
        ASSERT_TRUE(server.start());
        setenv("DAZA_BASE_OVERRIDE", server.origin().c_str(), 1);
        standin::seed_demo_chat(server.state());
        w = std::make_unique<DazaWindow>(page_maker());
        w->show();
        settle();
    }
    void TearDown() override {
        server.release_held(held_path);
        if (w) settle();
        w.reset();
        // page_maker() gave every later window of the process the quiet version check: windows
        // of the tests after this one start without it.
        quiet_update_check() = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        server.stop();
        unsetenv("DAZA_BASE_OVERRIDE");
        set_lang(QStringLiteral("fa"));
        // The program's pages bring the quiet version check with them; windows of later tests
        // in this process are built without it and send nothing while signed out.
        quiet_update_check() = {};
    }
    void settle() { ASSERT_TRUE(QTest::qWaitFor([this] { return w->_busy == 0; }, WAIT_MS)); }
    void wait_for(const std::function<bool()>& done, const char* what) {
        ASSERT_TRUE(QTest::qWaitFor(done, WAIT_MS)) << what;
    }
    void control(const std::string& path, const Json& body) {
        ASSERT_EQ(request_json(QStringLiteral("POST"), server.url(path), body).status, 200) << path;
    }
    std::string token_of(const char* name) {
        std::lock_guard<std::mutex> lock(server.state().mutex);
        return server.state().account_by_name(name)->key;
    }
    // The card's sign-in, from the account button (signed in or not); returns once the
    // window has taken the account and its first sync is painted. No settle: a held reply
    // keeps a job running.
    void card_sign_in(const QString& who, const QString& password) {
        w->account->click();
        ASSERT_TRUE(w->gate->isVisible());
        w->gate->who->setText(who);
        w->gate->secret->setText(password);
        w->gate->go->click();
        wait_for([&] { return w->api().signed_in() && w->api().username() == who && !w->gate->isVisible(); },
                 "signed in");
        wait_for([&] { return !w->meter->text().isEmpty(); }, "first sync painted");
    }
    void sign_out() {
        w->_logout();
        wait_for([&] { return !w->api().signed_in() && w->account->text() == t("enter"); }, "signed out");
    }
    template <class Page>
    Page* page(const char* key) {
        w->open_page(QString::fromLatin1(key));
        return static_cast<Page*>(w->findChild<Page*>());
    }
    // Every text a widget shows now: labels, buttons and fields.
    static QString shown(QWidget* root) {
        QStringList all;
        for (QLabel* l : root->findChildren<QLabel*>())
            if (!l->isHidden()) all << l->text();
        for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
            if (!b->isHidden()) all << b->text();
        for (QLineEdit* e : root->findChildren<QLineEdit*>()) all << e->text();
        return all.join(QLatin1Char('\n'));
    }

    // Replies to `path` wait from now on until the case releases them; with refused, the
    // first of them is a 401 (the service no longer takes ali's token). With a failure set
    // for the case (fail_with), that is the reply instead of the service's own.
    void hold(const std::string& path, bool refused = false) {
        held_path = path;
        if (refused) server.script_once(path, Answer::json(401, {{"detail", "Token expired."}}));
        else if (fail_with) server.script_once(path, *fail_with);
        // Only ali's request: sara's own ones to the same path go through.
        server.hold(path, 1);
    }

    StandIn server;
    std::unique_ptr<DazaWindow> w;
    std::string held_path;
    std::optional<Answer> fail_with;
};

// One late reply: what ali asks and the page it would paint.
struct Late {
    const char* name;
    // Runs as ali: makes what the request needs, holds the path it goes to (with
    // LateReplies::hold) and starts it.
    std::function<void(LateReplies&, DazaWindow&)> ask;
    // The page that shows the answer.
    std::function<QWidget*(DazaWindow&)> page;
    // Texts that only ali's answer brings.
    QStringList marks;
};

enum class Switch { SignOutAndIn, Card };

class LateReplyCase : public LateReplies {
public:
    virtual Switch how() const = 0;

protected:
    void run_case(const Late& c) {
        card_sign_in(QStringLiteral("ali"), QStringLiteral("ali-demo-pass"));
        settle();
        c.ask(*this, *w);
        if (HasFatalFailure()) return;
        wait_for([&] { return server.held(held_path) >= 1; }, c.name);

        if (how() == Switch::SignOutAndIn) sign_out();
        card_sign_in(QStringLiteral("sara"), QStringLiteral("sara-demo-pass"));
        const std::string sara = token_of("sara");
        ASSERT_FALSE(sara.empty());
        // Whatever sara's own first load brought is in place before ali's answer comes.
        wait_for([&] { return w->_busy == 1; }, "only the held job is left");
        QWidget* shows = c.page(*w);
        const QString before = shown(shows);
        for (const QString& mark : c.marks) EXPECT_FALSE(before.contains(mark)) << c.name << ": " << mark.toStdString();

        server.release_held(held_path);
        settle();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // sara is still in, with her own token, and her page is as it was.
        EXPECT_TRUE(w->api().signed_in()) << c.name;
        EXPECT_EQ(w->api().username(), QStringLiteral("sara")) << c.name;
        EXPECT_EQ(ss(w->api().key()), sara) << c.name;
        EXPECT_FALSE(w->gate->isVisible()) << c.name;
        EXPECT_NE(w->gate->err->text(), t("session_ended")) << c.name;
        EXPECT_EQ(shown(shows), before) << c.name;
        for (const QString& mark : c.marks)
            EXPECT_FALSE(shown(shows).contains(mark)) << c.name << ": " << mark.toStdString();
    }
    void run_table(const std::vector<Late>& table) {
        for (const Late& c : table) {
            SCOPED_TRACE(c.name);
            run_case(c);
            if (HasFatalFailure()) return;
            // The next case starts from a signed-out window.
            sign_out();
            settle();
            server.clear_scripts();
            held_path.clear();
        }
    }
};

std::vector<Late> cases() {
    return {
        {"a 401 to ali's ticket list",
         [](LateReplies& t, DazaWindow& w) {
             t.hold("/api/support/tickets", true);
             w.open_page(QStringLiteral("support"));  // loads the list
         },
         [](DazaWindow& w) { return w.support; }, {}},
        {"ali's friends",
         [](LateReplies& t, DazaWindow& w) {
             t.hold("/api/phone/friends");
             static_cast<ChatPage*>(w.chat)->refresh_friends();
         },
         [](DazaWindow& w) { return w.chat; },
         // ali's list names sara; sara's own does not.
         {QStringLiteral("@sara")}},
        {"ali's order poll",
         [](LateReplies& t, DazaWindow& w) {
             t.control("/_standin/shop/next-order", {{"id", "ALI1"}});
             w.open_page(QStringLiteral("shop"));
             auto* shop = static_cast<ShopPage*>(w.shop);
             ASSERT_TRUE(QTest::qWaitFor([&] { return !shop->_plans.isEmpty() && w._busy == 0; }, WAIT_MS));
             shop->_choose(shop->_plans[0]);
             shop->pay_card->click();
             ASSERT_TRUE(QTest::qWaitFor([&] { return shop->order_id == QStringLiteral("ALI1") && w._busy == 0; },
                                         WAIT_MS));
             t.hold("/api/shop/order");
             shop->_poll_order();
         },
         [](DazaWindow& w) { return w.shop; }, {QStringLiteral("ALI1")}},
        {"ali's question on the Ask page",
         [](LateReplies& t, DazaWindow& w) {
             t.hold("/api/assistant/ask");
             auto* ask = static_cast<AssistantPage*>(w.assistant);
             if (!ask->_open) ask->_toggle_fold();  // the conversation in view
             ask->box->setText(QStringLiteral("what is ali's plan"));
             ask->_ask();
         },
         [](DazaWindow& w) { return w.assistant; }, {QStringLiteral("what is ali's plan")}},
        {"ali's question to Vuzor",
         [](LateReplies& t, DazaWindow& w) {
             t.hold("/api/agent/chat");
             w._ask(QStringLiteral("vuzor, ali asks"));
         },
         [](DazaWindow& w) { return w.vuzor; }, {QStringLiteral("vuzor, ali asks")}},
        {"ali's ticket thread",
         [](LateReplies& t, DazaWindow& w) {
             auto* support = static_cast<SupportPage*>(w.support);
             support->text->setText(QStringLiteral("ali's own trouble"));
             support->_create();
             ASSERT_TRUE(QTest::qWaitFor([&] { return w._busy == 0; }, WAIT_MS));
             std::string id;
             {
                 std::lock_guard<std::mutex> lock(t.server.state().mutex);
                 for (const Json& ticket : t.server.state().areas["support"]["tickets"])
                     if (ticket["user"] == "ali") id = ticket["id"].get<std::string>();
             }
             ASSERT_FALSE(id.empty());
             t.hold("/api/support/ticket/" + id);
             support->_open(QString::fromStdString(id));
         },
         [](DazaWindow& w) { return w.support; }, {QStringLiteral("ali's own trouble")}},
        {"ali's gold gift",
         [](LateReplies& t, DazaWindow& w) {
             w.open_page(QStringLiteral("wallet"));
             auto* wallet = static_cast<WalletPage*>(w.wallet);
             ASSERT_TRUE(QTest::qWaitFor([&] { return w._busy == 0; }, WAIT_MS));
             wallet->gift_to->setText(QStringLiteral("team.blue"));
             wallet->gift_n->setText(QStringLiteral("1"));
             t.hold("/api/phone/gold/gift");
             wallet->gift_btn->click();
         },
         [](DazaWindow& w) { return w.wallet; }, {QStringLiteral("Sent 1 gold")}},
    };
}

// The requests whose failures must stay with ali too.
std::vector<Late> failing_cases() {
    std::vector<Late> out;
    for (Late& c : cases()) {
        const std::string name = c.name;
        if (name != "ali's friends" && name != "a 401 to ali's ticket list") out.push_back(std::move(c));
    }
    return out;
}

// How ali's late request fails.
enum class Failure { Refused401, ServerError, Lost };

Answer failure_answer(Failure f) {
    switch (f) {
        case Failure::Refused401:
            return Answer::json(401, {{"detail", "Token expired."}});
        case Failure::ServerError:
            return Answer::json(500, {{"detail", "ali's request broke the desk"}});
        case Failure::Lost:
            break;
    }
    return Answer::dropped();
}

class LateReplyTable : public LateReplyCase, public ::testing::WithParamInterface<Switch> {
public:
    Switch how() const override { return GetParam(); }
};

class LateFailureTable : public LateReplyCase,
                         public ::testing::WithParamInterface<std::tuple<Switch, Failure>> {
public:
    Switch how() const override { return std::get<0>(GetParam()); }
};

}  // namespace

TEST_P(LateReplyTable, NoLateReplyForAliChangesSarasPagesOrSignsHerOut) { run_table(cases()); }

INSTANTIATE_TEST_SUITE_P(BothWays, LateReplyTable, ::testing::Values(Switch::SignOutAndIn, Switch::Card),
                         [](const ::testing::TestParamInfo<Switch>& info) {
                             return info.param == Switch::Card ? std::string("ByTheCard") : std::string("BySignOut");
                         });

// The same requests of ali's failing late: a refusal of his token, the service's error, a
// reply that never comes. None of them is told on sara's pages, opens the sign-in card over
// her or reads as the answer to her own question.
TEST_P(LateFailureTable, NoLateFailureForAliIsToldToSara) {
    fail_with = failure_answer(std::get<1>(GetParam()));
    run_table(failing_cases());
}

INSTANTIATE_TEST_SUITE_P(
    EveryFailure, LateFailureTable,
    ::testing::Combine(::testing::Values(Switch::SignOutAndIn, Switch::Card),
                       ::testing::Values(Failure::Refused401, Failure::ServerError, Failure::Lost)),
    [](const ::testing::TestParamInfo<std::tuple<Switch, Failure>>& info) {
        const std::string way = std::get<0>(info.param) == Switch::Card ? "ByTheCard" : "BySignOut";
        switch (std::get<1>(info.param)) {
            case Failure::Refused401:
                return way + "_Refused401";
            case Failure::ServerError:
                return way + "_ServerError";
            case Failure::Lost:
                break;
        }
        return way + "_Lost";
    });

TEST_F(LateReplies, SignInFromTheCardLeavesNothingOfTheFirstAccount) {
    card_sign_in(QStringLiteral("ali"), QStringLiteral("ali-demo-pass"));
    settle();
    control("/_standin/shop/next-order", {{"id", "ALI1"}});
    w->open_page(QStringLiteral("shop"));
    settle();
    auto* shop = static_cast<ShopPage*>(w->shop);
    ASSERT_FALSE(shop->_plans.isEmpty());
    shop->_choose(shop->_plans[0]);
    shop->code->setText(QStringLiteral("SAVE10"));
    shop->pay_card->click();
    settle();
    ASSERT_EQ(shop->order_id, QStringLiteral("ALI1"));
    auto* chat = static_cast<ChatPage*>(w->chat);
    chat->_open(QStringLiteral("reza"));
    chat->box->setText(QStringLiteral("ali's unsent words"));
    auto* ask = static_cast<AssistantPage*>(w->assistant);
    ask->_toggle_fold();  // the conversation in view
    ask->box->setText(QStringLiteral("ali asks the Ask page"));
    ask->_ask();
    settle();
    ASSERT_TRUE(shown(w->assistant).contains(QStringLiteral("ali asks the Ask page")));
    const std::string ali_token = token_of("ali");

    server.clear_received();
    card_sign_in(QStringLiteral("sara"), QStringLiteral("sara-demo-pass"));
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // ali was signed out at the service, and nothing of his is left in the window or the file.
    EXPECT_TRUE(token_of("ali").empty());
    EXPECT_NE(ali_token, ss(w->api().key()));
    EXPECT_TRUE(shop->order_id.isEmpty());
    EXPECT_TRUE(shop->code->text().isEmpty());
    EXPECT_FALSE(shop->_poll->isActive());
    EXPECT_TRUE(chat->box->text().isEmpty());
    EXPECT_TRUE(chat->peer.isEmpty());
    const QString all = shown(w.get());
    for (const char* mark : {"ALI1", "SAVE10", "ali's unsent words", "ali asks the Ask page"})
        EXPECT_FALSE(all.contains(QString::fromUtf8(mark))) << mark;
    for (const auto& r : server.received())
        if (r.path == "/api/shop/order") ADD_FAILURE() << "an order poll went out for sara: " << r.body;
    const Json file = w->api().session_copy();
    EXPECT_EQ(file["username"], "sara");
    EXPECT_FALSE(file.contains("shop_order"));
}

namespace {

PlanRef plan_of(ShopPage* shop, const char* id) {
    for (const PlanRef& p : shop->_plans)
        if (p->id == QLatin1String(id)) return p;
    return nullptr;
}

}  // namespace

// ali's balance order is still out when sara comes in: her own orders go at once, and the
// late answer of his neither paints on her page nor frees a press of hers.
TEST_F(LateReplies, TheNextAccountPaysWhileTheLastOnesOrderIsOut) {
    card_sign_in(QStringLiteral("ali"), QStringLiteral("ali-demo-pass"));
    settle();
    auto* shop = static_cast<ShopPage*>(w->shop);
    w->open_page(QStringLiteral("shop"));
    settle();
    ASSERT_TRUE(plan_of(shop, "p20"));
    shop->_choose(plan_of(shop, "p20"));
    hold("/api/shop/buy");
    shop->pay_balance->click();
    wait_for([&] { return server.held("/api/shop/buy") >= 1; }, "ali's order is out");

    sign_out();
    card_sign_in(QStringLiteral("sara"), QStringLiteral("sara-demo-pass"));
    w->open_page(QStringLiteral("shop"));
    wait_for([&] { return !shop->_plans.isEmpty() && w->_busy == 1; }, "sara's shop loaded");
    control("/_standin/shop/next-order", {{"id", "SARA1"}});
    shop->_choose(plan_of(shop, "p20"));
    shop->pay_card->click();
    wait_for([&] { return shop->order_id == QStringLiteral("SARA1") && w->_busy == 1; }, "sara's order placed");
    EXPECT_TRUE(shop->order_title->text().contains(QStringLiteral("SARA1")));
    const QString line = shop->status->text();
    EXPECT_EQ(line, t("shop_receipt"));

    server.release_held(held_path);
    settle();
    EXPECT_EQ(shop->order_id, QStringLiteral("SARA1"));
    EXPECT_TRUE(shop->order_title->text().contains(QStringLiteral("SARA1")));
    EXPECT_EQ(shop->status->text(), line);
    EXPECT_FALSE(shop->paying());
    EXPECT_EQ(w->api().username(), QStringLiteral("sara"));
}

// After a balance order whose answer was lost, and after an ordinary one, the renewal card
// shows the volume of the plan just bought, as the header does: it follows the sync the
// order starts, not the sync before it.
TEST_F(LateReplies, TheRenewalCardFollowsTheSyncAfterAnOrder) {
    card_sign_in(QStringLiteral("ali"), QStringLiteral("ali-demo-pass"));
    settle();
    auto* shop = static_cast<ShopPage*>(w->shop);
    w->open_page(QStringLiteral("shop"));
    settle();
    // 50 GB with 12.3 GB used.
    ASSERT_TRUE(shop->renew_lbl->text().contains(QStringLiteral("37.7"))) << shop->renew_lbl->text().toStdString();

    shop->_choose(plan_of(shop, "p20"));
    control("/_standin/shop/lose", {{"path", "/api/shop/buy"}, {"how", "drop"}});
    shop->pay_balance->click();
    wait_for([&] { return shop->status->text() == t("shop_buy_checked"); }, "the lost order checked");
    settle();
    EXPECT_TRUE(shop->renew_lbl->text().contains(QStringLiteral("20.0"))) << shop->renew_lbl->text().toStdString();

    shop->_choose(plan_of(shop, "p50"));
    shop->pay_balance->click();
    wait_for([&] { return shop->order_status->text() == QStringLiteral("Approved"); }, "the order approved");
    settle();
    EXPECT_TRUE(shop->renew_lbl->text().contains(QStringLiteral("50.0"))) << shop->renew_lbl->text().toStdString();
}

// The name styles shown on the profile are the account's own: none is left to press once it
// has signed out.
TEST_F(LateReplies, TheProfileDropsTheNameStylesAtSignOut) {
    card_sign_in(QStringLiteral("ali"), QStringLiteral("ali-demo-pass"));
    settle();
    w->open_page(QStringLiteral("profile"));
    settle();
    auto* profile = static_cast<ProfilePage*>(w->profile);
    auto style_buttons = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList all;
        for (QPushButton* b : profile->styles_host->findChildren<QPushButton*>()) all << b->text();
        return all;
    };
    ASSERT_TRUE(style_buttons().contains(QString::fromUtf8(u8"ساده"))) << style_buttons().join(',').toStdString();
    sign_out();
    EXPECT_TRUE(style_buttons().isEmpty()) << style_buttons().join(',').toStdString();
    server.clear_received();
    EXPECT_FALSE(shown(profile).contains(QString::fromUtf8(u8"ساده")));
}

// ali's gift is answered only after he signed out: the answer ends its key all the same, so
// the same gift made after he is back is a new gift with a new key, and the gold moves again.
TEST_F(LateReplies, AGiftAnsweredAfterASignOutIsMadeAgainWithANewKey) {
    auto gold_of = [this](const char* who) {
        std::lock_guard<std::mutex> lock(server.state().mutex);
        return standin::areas::money(*server.state().account_by_name(who))["gold"].get<std::int64_t>();
    };
    auto* wallet = static_cast<WalletPage*>(w->wallet);
    auto gift_one = [&] {
        w->open_page(QStringLiteral("wallet"));
        wait_for([&] { return w->_busy == 0; }, "wallet loaded");
        wallet->gift_to->setText(QStringLiteral("sara"));
        wallet->gift_n->setText(QStringLiteral("1"));
        wallet->gift_btn->click();
    };
    card_sign_in(QStringLiteral("ali"), QStringLiteral("ali-demo-pass"));
    settle();
    const std::int64_t sara_had = gold_of("sara");
    hold("/api/phone/gold/gift");
    gift_one();
    wait_for([&] { return server.held("/api/phone/gold/gift") >= 1; }, "the gift is out");
    const std::string first = server.last("/api/phone/gold/gift")->json().value()["idem"].get<std::string>();
    sign_out();
    server.release_held(held_path);
    settle();
    EXPECT_EQ(gold_of("sara"), sara_had + 1);
    EXPECT_FALSE(shown(wallet).contains(QStringLiteral("Sent 1 gold")));

    card_sign_in(QStringLiteral("ali"), QStringLiteral("ali-demo-pass"));
    settle();
    gift_one();
    settle();
    const std::string again = server.last("/api/phone/gold/gift")->json().value()["idem"].get<std::string>();
    EXPECT_NE(again, first);
    EXPECT_EQ(gold_of("sara"), sara_had + 2);
    EXPECT_TRUE(wallet->status->text().startsWith(QStringLiteral("Sent 1 gold"))) << wallet->status->text().toStdString();
}

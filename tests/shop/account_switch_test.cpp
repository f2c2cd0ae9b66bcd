// One computer, two accounts: ali orders in the shop and looks at his wallet, signs out, and
// sara signs in. The main window with the real shop and wallet pages against the stand-in:
// after the sign-out nothing of ali's stays on the pages, in the header or in the session
// file, and sara sees only her own.
#include "pages_base/idem.h"
#include "shop/shop_page.h"
#include "shop/wallet_page.h"

#include "service/daza_api.h"
#include "lang/i18n.h"
#include "standin.h"
#include "test_env.h"
#include "transport/data_dir.h"
#include "transport/http.h"
#include "window/daza_window.h"
#include "window/gate.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

using namespace daza;
using standin::StandIn;

namespace {

class AccountSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        set_lang(QStringLiteral("en"));
        test::fresh_appdata();
        ASSERT_TRUE(server.start());
        setenv("DAZA_BASE_OVERRIDE", server.origin().c_str(), 1);
        {
            std::lock_guard<std::mutex> lock(server.state().mutex);
            Json& x = server.state().account_by_name("ali")->extra;
            x["gold"] = 4321;
            x["balance"] = 987650;
        }
        open_window();
    }
    void TearDown() override {
        close_window();
        server.stop();
        unsetenv("DAZA_BASE_OVERRIDE");
        set_lang(QStringLiteral("fa"));
    }
    void open_window() {
        w = std::make_unique<DazaWindow>([](const QString& key, DazaWindow& desk) -> QWidget* {
            if (key == QLatin1String("shop")) return new ShopPage(&desk);
            if (key == QLatin1String("wallet")) return new WalletPage(&desk);
            return nullptr;
        });
        w->show();
        settle();
    }
    void close_window() {
        if (w) settle();
        w.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void settle() { ASSERT_TRUE(QTest::qWaitFor([this] { return w->_busy == 0; }, 30000)); }
    void control(const std::string& path, const Json& body = Json::object()) {
        const Reply r = request_json(QStringLiteral("POST"), server.url(path), body);
        ASSERT_EQ(r.status, 200) << path;
    }
    void sign_in(const QString& who, const QString& password) {
        w->account->click();
        ASSERT_TRUE(w->gate->isVisible());
        w->gate->who->setText(who);
        w->gate->secret->setText(password);
        w->gate->go->click();
        settle();
        ASSERT_TRUE(w->api().signed_in());
    }
    ShopPage* shop() { return static_cast<ShopPage*>(w->shop); }
    WalletPage* wallet() { return static_cast<WalletPage*>(w->wallet); }
    void open(const char* key) {
        w->open_page(QString::fromLatin1(key));
        settle();
    }
    Json session_file() const {
        QFile f(session_path());
        if (!f.open(QIODevice::ReadOnly)) return Json();
        auto j = parse_strict(f.readAll().toStdString());
        return j ? *j : Json();
    }
    // Every text the window shows now: labels, buttons and fields, the header included.
    QString shown() const {
        QStringList all;
        for (QLabel* l : w->findChildren<QLabel*>()) all << l->text();
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) all << b->text();
        for (QLineEdit* e : w->findChildren<QLineEdit*>()) all << e->text();
        return all.join(QLatin1Char('\n'));
    }
    // What gives ali away: his order, his code, his coins and money.
    static QStringList ali_marks() {
        return {QStringLiteral("ALI1"), QStringLiteral("SAVE10"), QStringLiteral("4321"), QStringLiteral("987650")};
    }

    StandIn server;
    std::unique_ptr<DazaWindow> w;
};

}  // namespace

TEST_F(AccountSwitch, SignOutForgetsAliAndSaraSeesOnlyHerOwn) {
    sign_in(QStringLiteral("ali"), QStringLiteral("ali-demo-pass"));
    control("/_standin/shop/next-order", {{"id", "ALI1"}});
    open("shop");
    ASSERT_FALSE(shop()->_plans.isEmpty());
    shop()->_choose(shop()->_plans[0]);
    shop()->code->setText(QStringLiteral("SAVE10"));
    shop()->pay_card->click();
    settle();
    ASSERT_EQ(shop()->order_id, QStringLiteral("ALI1"));
    open("wallet");
    // A gift that got no answer keeps its key in the session, under ali's name.
    const QString pending = _idem_get(w->api(), QStringLiteral("gift_sara_5"));
    ASSERT_EQ(w->api().session_get("gold_idem"), (Json{{"ali:gift_sara_5", pending.toStdString()}}));
    w->api().save();
    w->sync_now();
    settle();
    for (const QString& mark : ali_marks()) EXPECT_TRUE(shown().contains(mark)) << mark.toStdString();
    ASSERT_FALSE(w->meter->text().isEmpty());
    const Json before = session_file();
    for (const char* key : {"shop_order", "gold_idem", "sync"}) ASSERT_TRUE(before.contains(key)) << key;

    // Signed out: at once nothing of ali's is on a page, in the header or in the file.
    w->_logout();
    settle();
    ASSERT_TRUE(QTest::qWaitFor([this] { return shop()->order_id.isEmpty(); }, 30000));
    EXPECT_FALSE(shop()->_poll->isActive());
    EXPECT_TRUE(w->meter->text().isEmpty());
    for (const QString& mark : ali_marks()) EXPECT_FALSE(shown().contains(mark)) << mark.toStdString();
    const Json after = session_file();
    for (const char* key : {"shop_order", "sync", "key", "email"}) EXPECT_FALSE(after.contains(key)) << key;
    // The pending gift key stays: its answer was lost, and a second try must not give twice.
    EXPECT_EQ(after["gold_idem"], (Json{{"ali:gift_sara_5", pending.toStdString()}}));

    // After a restart too.
    close_window();
    open_window();
    EXPECT_TRUE(shop()->order_id.isEmpty());
    EXPECT_TRUE(w->meter->text().isEmpty());
    for (const QString& mark : ali_marks()) EXPECT_FALSE(shown().contains(mark)) << mark.toStdString();

    // sara signs in: her own shop and wallet, and no question about ali's order.
    server.clear_received();
    sign_in(QStringLiteral("sara"), QStringLiteral("sara-demo-pass"));
    open("shop");
    open("wallet");
    settle();
    EXPECT_TRUE(shop()->order_id.isEmpty());
    EXPECT_TRUE(shop()->order_title->text().isEmpty());
    EXPECT_TRUE(shop()->code->text().isEmpty());
    EXPECT_FALSE(shop()->_selected);
    for (const QString& mark : ali_marks()) EXPECT_FALSE(shown().contains(mark)) << mark.toStdString();
    for (const auto& r : server.received())
        if (r.path == "/api/shop/order") ADD_FAILURE() << "an order poll went out for sara: " << r.body;
    const Json sara = session_file();
    EXPECT_EQ(sara["username"], "sara");
    EXPECT_FALSE(sara.contains("shop_order"));
    // ali's pending key is kept for him; sara neither sees nor reuses it.
    EXPECT_EQ(sara["gold_idem"], (Json{{"ali:gift_sara_5", pending.toStdString()}}));
    EXPECT_TRUE(_idem_held(w->api(), QStringLiteral("gift_sara_5")).isEmpty());
    const QString hers = _idem_get(w->api(), QStringLiteral("gift_sara_5"));
    EXPECT_NE(hers, pending);

    // ali back after a restart: his key is the one a repeat of his gift carries.
    _idem_drop(w->api(), QStringLiteral("gift_sara_5"));
    close_window();
    open_window();
    w->_logout();
    settle();
    sign_in(QStringLiteral("ali"), QStringLiteral("ali-demo-pass"));
    EXPECT_EQ(_idem_held(w->api(), QStringLiteral("gift_sara_5")), pending);
}

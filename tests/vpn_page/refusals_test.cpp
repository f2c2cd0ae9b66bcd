// What the VPN page tells the user when something refuses: a proxy step the registry
// refused, a proxy switch that fails, an import whose subscription cannot be fetched.
#include "fake_engine.h"
#include "fake_window.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "test_env.h"
#include "vpn_page/vpn_page.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace daza;
using daza::test::FakeEngine;
using daza::test::FakeWindow;

namespace {

const QString kLink = QStringLiteral("vless://a@one.example.org:443?type=ws&security=tls#One");

struct VpnPageRefusals : ::testing::Test {
    void SetUp() override {
        test::fresh_appdata();
        set_lang(QStringLiteral("en"));
        themes::use(QStringLiteral("tovrin"));
        desk = std::make_unique<FakeWindow>();
        engine = std::make_unique<FakeEngine>();
        page = std::make_unique<VpnPage>(desk.get(), engine.get());
    }
    void TearDown() override {
        engine->release();
        desk->settle();
        page.reset();
        desk.reset();
        set_lang(QStringLiteral("fa"));
    }
    QPair<QString, bool> last_status() const {
        return desk->statuses.isEmpty() ? QPair<QString, bool>() : desk->statuses.last();
    }
    void show_link() {
        Json list = Json::array();
        list.push_back(kLink.toStdString());
        page->show_plan(Json{{"links", list}, {"rows", Json::array()}, {"active", true}, {"note", ""}},
                        Json::object());
    }

    std::unique_ptr<FakeWindow> desk;
    std::unique_ptr<FakeEngine> engine;
    std::unique_ptr<VpnPage> page;
};

}  // namespace

TEST_F(VpnPageRefusals, AConnectWhoseProxyStepWasRefusedSaysSoWhetherOrNotARestoreIsOwed) {
    // Kept: the user's proxy stands and the engine owes nothing. Owed: what was written could
    // not be taken out, the engine counts the proxy as its own, and still the traffic does
    // not go through the tunnel as the user expects.
    for (const bool owed : {false, true}) {
        SCOPED_TRACE(owed ? "a restore is owed" : "the user's proxy stands");
        desk->statuses.clear();
        engine->state = CoreView{};
        engine->proxy_answer = owed ? t("proxy_refused_owed") : t("proxy_refused_kept");
        engine->proxy_owed = owed;
        show_link();
        page->connect_btn->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->connecting(); }, 30000));
        ASSERT_TRUE(desk->settle());
        EXPECT_EQ(last_status(), qMakePair(t("connected") + QStringLiteral(" \u00B7 ") + engine->lane +
                                               QStringLiteral(" \u00B7 ") + engine->proxy_answer,
                                           true));
    }
}

TEST_F(VpnPageRefusals, AProxySwitchThatThrowsIsAStatusLineNotACrash) {
    engine->state.running = true;
    engine->proxy_throws = t("proxy_restore_refused");
    page->proxy->click();  // an error escaping the click would end the test program
    EXPECT_EQ(last_status(), qMakePair(t("proxy_restore_refused"), true));
    EXPECT_EQ(engine->proxy_calls.size(), 1);
}

TEST_F(VpnPageRefusals, AFailedSubscriptionFetchKeepsTheTypedAddress) {
    // Nothing listens on port 1 of the loopback address: the fetch fails at once.
    const QString typed = QStringLiteral("https://127.0.0.1:1/sub/ali");
    page->import_box->setText(typed);
    page->import_btn->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desk->statuses.isEmpty(); }, 30000));
    ASSERT_TRUE(desk->settle());
    EXPECT_TRUE(last_status().second);
    EXPECT_EQ(page->import_box->text(), typed);

    // A link that is saved leaves the box empty for the next one.
    page->import_box->setText(kLink);
    page->import_btn->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->import_box->text().isEmpty(); }, 30000));
    ASSERT_TRUE(desk->settle());
}

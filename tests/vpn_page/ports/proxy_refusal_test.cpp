// The VPN page with the real engine and the fake core while the registry refuses writes:
// connect, the proxy switch and disconnect each say why on the status line, in the user's
// words, and once writes are taken again the user's proxy comes back exactly.
#include "fake_window.h"
#include "lang/i18n.h"
#include "platform/registry.h"
#include "standin/standin.h"
#include "test_env.h"
#include "vpn/core_package.h"
#include "vpn/engine_reset.h"
#include "vpn/local_checks.h"
#include "vpn/proxy_guard.h"
#include "vpn/vpn_core.h"
#include "vpn_page/vpn_page.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace daza;
using daza::test::FakeWindow;

namespace {

bool ports_free() {
    return QTest::qWaitFor([] { return !_port_open(PORT) && !_port_open(HTTP_PORT); }, 30000);
}

struct RefusingRegistry : ::testing::Test {
    void SetUp() override {
        test::fresh_appdata();
        test::clear_fake_switches();
        test::make_core_package();
        test::reset_engine();
        ASSERT_TRUE(ports_free()) << "127.0.0.1:10808/10809 are taken by another program";
        registry_standin::put("ProxyEnable", RegValue::of_dword(1));
        registry_standin::put("ProxyServer", RegValue::of_string("corp:8080"));
        registry_standin::put("ProxyOverride", RegValue::of_string("*.corp"));
        set_lang(QStringLiteral("en"));
        server = std::make_unique<standin::StandIn>();
        ASSERT_TRUE(server->start());
        setenv("DAZA_BASE_OVERRIDE", server->origin().c_str(), 1);
        desk = std::make_unique<FakeWindow>();
        page = std::make_unique<VpnPage>(desk.get());
    }
    void TearDown() override {
        desk->settle(30000);
        page.reset();
        desk.reset();
        server.reset();
        unsetenv("DAZA_BASE_OVERRIDE");
        registry_standin::fail_writes_from(0);
        try {
            core().stop(true);
        } catch (...) {
        }
        test::reset_engine();
        EXPECT_TRUE(ports_free());
        set_lang(QStringLiteral("fa"));
    }
    QPair<QString, bool> last_status() const {
        return desk->statuses.isEmpty() ? QPair<QString, bool>() : desk->statuses.last();
    }
    static void expect_user_proxy() {
        EXPECT_EQ(registry_standin::peek("ProxyEnable"), RegValue::of_dword(1));
        EXPECT_EQ(registry_standin::peek("ProxyServer"), RegValue::of_string("corp:8080"));
        EXPECT_EQ(registry_standin::peek("ProxyOverride"), RegValue::of_string("*.corp"));
    }

    std::unique_ptr<standin::StandIn> server;
    std::unique_ptr<FakeWindow> desk;
    std::unique_ptr<VpnPage> page;
};

}  // namespace

TEST_F(RefusingRegistry, ConnectToggleAndDisconnectSayWhyAndTheUsersProxyComesBackAfterwards) {
    desk->client->login(QStringLiteral("ali"), QStringLiteral("ali-demo-pass"));
    Json bundle = desk->client->sync_bundle(true);
    bundle.erase("book");
    page->show_plan(bundle["v2"], bundle);

    // Our server goes in, then every write is refused, the put-back too.
    registry_standin::fail_writes_from(2);
    page->connect_btn->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->connecting(); }, 60000));
    ASSERT_TRUE(desk->settle(30000));
    const QString lane = core().active_lane.get();
    ASSERT_FALSE(lane.isEmpty()) << last_status().first.toStdString();
    EXPECT_EQ(last_status(), qMakePair(t("connected") + QStringLiteral(" \u00B7 ") + lane + QStringLiteral(" \u00B7 ") +
                                           t("proxy_refused_owed"),
                                       true));

    // The proxy switch: a status line, never an error out of the click.
    page->proxy->click();
    EXPECT_EQ(last_status(), qMakePair(t("proxy_restore_refused"), true));

    page->disconnect_btn->click();
    ASSERT_TRUE(desk->settle(30000));
    EXPECT_EQ(last_status(), qMakePair(t("proxy_restore_refused"), true));
    EXPECT_FALSE(core().running());
    EXPECT_TRUE(read_backup());

    // Writes are taken again: the next disconnect gives the user's proxy back.
    registry_standin::fail_writes_from(0);
    page->disconnect_btn->click();
    ASSERT_TRUE(desk->settle(30000));
    EXPECT_EQ(last_status(), qMakePair(t("stopped"), false));
    expect_user_proxy();
    EXPECT_FALSE(read_backup());
}

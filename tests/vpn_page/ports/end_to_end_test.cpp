// The VPN page with the real engine, the fake core and the local stand-in: a demo account's
// plan, a scheme choice, a connect and a disconnect, as the user goes through them.
#include "base/text.h"
#include "fake_window.h"
#include "platform/registry.h"
#include "lang/i18n.h"
#include "standin/standin.h"
#include "test_env.h"
#include "transport/data_dir.h"
#include "vpn/core_package.h"
#include "vpn/engine_reset.h"
#include "vpn/lanes.h"
#include "vpn/local_checks.h"
#include "vpn/vpn_core.h"
#include "vpn_page/vpn_page.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include "vpn/qstring_print.h"
#include "window/row_pool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace daza;
using daza::test::FakeWindow;

namespace {

// A session file that cannot be opened and one that parse_strict rejects both come back as a
// default Json, so a caller cannot tell the two apart.
Json session_on_disk() {
    QFile f(session_path());
    if (!f.open(QIODevice::ReadOnly)) return Json();
    return parse_strict(f.readAll().toStdString()).value_or(Json());
}

// Both ports must be closed in the same poll. The wait of up to 30 seconds gives a core that is
// still shutting down time to let go of them.
bool core_ports_free() {
    return QTest::qWaitFor([] { return !_port_open(PORT) && !_port_open(HTTP_PORT); }, 30000);
}

struct EndToEnd : ::testing::Test {
    void SetUp() override {
        test::fresh_appdata();
        test::clear_fake_switches();
        test::make_core_package();
        test::reset_engine();
        ASSERT_TRUE(core_ports_free()) << "127.0.0.1:10808/10809 are taken by another program";
        registry_standin::put("ProxyEnable", RegValue::of_dword(1));
        registry_standin::put("ProxyServer", RegValue::of_string("corp:8080"));
        registry_standin::put("ProxyOverride", RegValue::of_string("*.corp"));
        set_lang(QStringLiteral("en"));
        server = std::make_unique<standin::StandIn>();
        ASSERT_TRUE(server->start());
        // This follows start(), which the origin depends on, and comes before the window and page
        // exist, so neither is built without the override.
        setenv("DAZA_BASE_OVERRIDE", server->origin().c_str(), 1);
        desk = std::make_unique<FakeWindow>();
        page = std::make_unique<VpnPage>(desk.get());
    }
    void TearDown() override {
        // Running jobs finish first, while the page and window they may report to are still alive.
        // The page then goes before the window, because it was built on the window's raw pointer.
        desk->settle(30000);
        page.reset();
        desk.reset();
        server.reset();
        unsetenv("DAZA_BASE_OVERRIDE");
        // A throw from stop() is swallowed so that the engine reset, the port check and the
        // language reset below still run.
        try {
            core().stop(true);
        } catch (...) {
        }
        test::reset_engine();
        EXPECT_TRUE(core_ports_free());
        set_lang(QStringLiteral("fa"));
    }
    QPushButton* scheme_button(const QString& caption) {
        // Widgets given to deleteLater() live on until this event is delivered. Flushing it first
        // keeps the search from returning a button of an earlier drawing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget* w : laid_out_rows(page->links))
            if (auto* b = qobject_cast<QPushButton*>(w))
                if (b->text() == caption) return b;
        return nullptr;
    }
    QPair<QString, bool> last_status() const {
        return desk->statuses.isEmpty() ? QPair<QString, bool>() : desk->statuses.last();
    }

    std::unique_ptr<standin::StandIn> server;
    std::unique_ptr<FakeWindow> desk;
    std::unique_ptr<VpnPage> page;
};

TEST_F(EndToEnd, DemoPlanConnectsThroughTheChosenSchemeAndDisconnects) {
    desk->client->login(QStringLiteral("ali"), QStringLiteral("ali-demo-pass"));
    Json bundle = desk->client->sync_bundle(true);
    // The plan is a copy, so changing the bundle afterwards leaves it as it was.
    const Json plan = bundle["v2"];
    bundle.erase("book");
    page->show_plan(plan, bundle);
    ASSERT_EQ(plan["links"].size(), 4u);

    for (const char* scheme : {"vless", "vmess", "trojan", "ss"})
        EXPECT_NE(scheme_button(QStringLiteral("Prefer ") + QLatin1String(scheme)), nullptr) << scheme;
    QPushButton* vmess = scheme_button(QStringLiteral("Prefer vmess"));
    ASSERT_NE(vmess, nullptr);
    vmess->click();
    // There is no wait here: the click itself must have written the choice to disk before it
    // returns.
    EXPECT_EQ(session_on_disk()["prefer_scheme"], "vmess");

    page->connect_btn->click();
    // connecting() also turns false after a failed attempt, so the lane check below is what proves
    // success, and it prints the last status if there is none.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->connecting(); }, 60000));
    const QString lane = core().active_lane.get();
    ASSERT_TRUE(lane.startsWith(QStringLiteral("vmess:"))) << last_status().first.toStdString();
    EXPECT_EQ(last_status(), qMakePair(QString::fromUtf8("Connected · ") + lane, false));
    QString vmess_link;
    // rfind with position 0 matches only at the start of the link, so this is a prefix test.
    for (const Json& l : plan["links"])
        if (l.get<std::string>().rfind("vmess://", 0) == 0) vmess_link = qs(l.get<std::string>());
    const Json saved = session_on_disk();
    EXPECT_EQ(saved["prefer_scheme"], "vmess");
    EXPECT_EQ(saved["prefer_cls"], ss(lane_of(vmess_link).cls));
    EXPECT_TRUE(page->log->text().startsWith(QStringLiteral("running\n"))) << page->log->text().toStdString();
    // ProxyEnable was 1 before the connect too, so only the changed ProxyServer shows that the
    // proxy was switched.
    EXPECT_EQ(registry_standin::peek("ProxyEnable"), RegValue::of_dword(1));
    EXPECT_FALSE(registry_standin::peek("ProxyServer") == RegValue::of_string("corp:8080"));

    page->disconnect_btn->click();
    ASSERT_TRUE(desk->settle(30000));
    EXPECT_EQ(last_status(), qMakePair(t("stopped"), false));
    EXPECT_TRUE(page->log->text().startsWith(QStringLiteral("stopped\n"))) << page->log->text().toStdString();
    EXPECT_EQ(registry_standin::peek("ProxyEnable"), RegValue::of_dword(1));
    EXPECT_EQ(registry_standin::peek("ProxyServer"), RegValue::of_string("corp:8080"));
    EXPECT_EQ(registry_standin::peek("ProxyOverride"), RegValue::of_string("*.corp"));
}

}  // namespace

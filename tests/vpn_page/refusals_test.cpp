// What the VPN page tells the user when something refuses: a proxy step the registry
// refused, a proxy switch that fails, an import whose subscription cannot be fetched.
#include "fake_engine.h"
#include "fake_window.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "test_env.h"
#include "vpn/qstring_print.h"
#include "vpn_page/vpn_page.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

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

// The core writes into the same log while the tunnel comes up: its lines may stand between
// the tunnel line and the proxy step's refusal, or push the tunnel line out of the lines
// kept. The connect result still names this run's refusal, never a line of the core.
TEST_F(VpnPageRefusals, AConnectNamesItsOwnProxyRefusalWhateverTheCoreWroteMeanwhile) {
    QStringList chatty;
    for (int i = 0; i < 20; ++i) chatty << QStringLiteral("2026/12/18 09:00:%1 [Info] transport: accepted").arg(i, 2, 10, QLatin1Char('0'));
    struct Case {
        const char* name;
        QStringList core_lines;
        QString proxy_answer;
        QPair<QString, bool> status;
    };
    const QString up = t("connected") + QStringLiteral(" \u00B7 vless:ws/tls");
    const std::vector<Case> cases = {
        {"a core line in between", {chatty.first()}, t("proxy_refused_kept"),
         {up + QStringLiteral(" \u00B7 ") + t("proxy_refused_kept"), true}},
        {"the tunnel line pushed out", chatty, t("proxy_refused_kept"),
         {up + QStringLiteral(" \u00B7 ") + t("proxy_refused_kept"), true}},
        {"a core line, and the proxy switched", {chatty.first()}, QString(), {up, false}},
        {"the tunnel line pushed out, and the proxy switched", chatty, QString(), {up, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desk->statuses.clear();
        engine->state = CoreView{};
        engine->core_lines = c.core_lines;
        engine->proxy_answer = c.proxy_answer;
        show_link();
        page->connect_btn->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->connecting(); }, 30000));
        ASSERT_TRUE(desk->settle());
        EXPECT_EQ(last_status(), c.status);
    }
}

// The import button is disabled while its job runs, and a disabled button hands the focus
// on to the next widget: the problem-report box, whose text goes to support. A link pasted
// right after an import must land in the import box again.
TEST_F(VpnPageRefusals, AfterAnImportTheFocusIsBackInTheImportBoxNotTheReportBox) {
    page->show();
    QApplication::setActiveWindow(page.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    struct Case {
        const char* name;
        QString typed;
    };
    const std::vector<Case> cases = {
        {"a link that is saved", kLink},
        {"text that holds no link", QStringLiteral("not a link")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page->import_box->setText(c.typed);
        page->import_btn->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(page->import_btn->hasFocus());
        QTest::mouseClick(page->import_btn, Qt::LeftButton);
        ASSERT_TRUE(desk->settle());
        ASSERT_TRUE(page->import_btn->isEnabled());
        EXPECT_FALSE(page->report_box->hasFocus());
        EXPECT_TRUE(page->import_box->hasFocus()) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        // What the user pastes next goes where it belongs.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("vless://x"));
        EXPECT_TRUE(page->report_box->text().isEmpty());
        page->import_box->clear();
    }
}

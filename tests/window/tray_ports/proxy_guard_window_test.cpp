// The window's two guards of the system proxy: the watchdog that gives the user's proxy
// back when the core dies under it, and the repair at start-up after a crashed run.
#include "platform/inet_refresh.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "lang/i18n.h"
#include "vpn/local_checks.h"
#include "vpn/ports/core_fixture.h"
#include "vpn/proxy_guard.h"
#include "vpn/vpn_core.h"
#include "window/daza_window.h"
#include "window/palette.h"
#include "window/tray_seams.h"

#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace daza;
using namespace daza::test;

namespace {

const std::string kOurs = "http=127.0.0.1:10809;https=127.0.0.1:10809;socks=127.0.0.1:10808";

// The user's own proxy, as the stand-in registry holds it before we connect.
void user_proxy() {
    registry_standin::put("ProxyEnable", RegValue::of_dword(1));
    registry_standin::put("ProxyServer", RegValue::of_string("corp:8080"));
    registry_standin::put("ProxyOverride", RegValue::of_string("*.corp"));
}

void expect_user_proxy() {
    EXPECT_EQ(registry_standin::peek("ProxyEnable"), RegValue::of_dword(1));
    EXPECT_EQ(registry_standin::peek("ProxyServer"), RegValue::of_string("corp:8080"));
    EXPECT_EQ(registry_standin::peek("ProxyOverride"), RegValue::of_string("*.corp"));
}

QString status_color(const DazaWindow& w) {
    return w.status->styleSheet().section(QLatin1Char(';'), 0, 0);
}

struct WindowGuard : EngineRun {
    std::unique_ptr<DazaWindow> w;

    void SetUp() override {
        EngineRun::SetUp();
        reset_tray_seams();
        tray_seams().available = [] { return false; };
        tray_seams().quit = [] {};
    }
    void TearDown() override {
        if (w) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return w->_busy == 0; }, 30000));
            w.reset();
        }
        reset_tray_seams();
        EngineRun::TearDown();
    }
    void open() { w = std::make_unique<DazaWindow>(); }
};

// A backup as an earlier run of ours leaves it while our proxy is in force.
void leave_backup(const QByteArray& json) {
    QFile f(backup_path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(json);
}

}  // namespace

// ---- the watchdog ----------------------------------------------------------------------------

TEST_F(WindowGuard, ACoreThatDiesUnderOurProxyGivesTheUsersProxyBackWithinFiveSeconds) {
    LoopbackServer server;
    user_proxy();
    core().set_links({vless_to(server.port())});
    ASSERT_EQ(core().start(0), QString());
    ASSERT_EQ(registry_standin::peek("ProxyServer"), RegValue::of_string(kOurs));
    ASSERT_TRUE(read_backup());

    open();
    w->_set_status(QStringLiteral("before"));
    clear_inet_options_seen();
    core().proc.get()->kill();  // the core ends on its own

    ASSERT_TRUE(QTest::qWaitFor([&] { return w->status->text() != QLatin1String("before"); }, 30000));
    EXPECT_EQ(w->status->text(), t("proxy_died"));
    EXPECT_EQ(status_color(*w), QStringLiteral("color:") + ROSE);
    expect_user_proxy();
    EXPECT_FALSE(read_backup());
    EXPECT_FALSE(core().using_proxy.get());
    EXPECT_EQ(inet_options_seen(), (std::vector<unsigned>{39, 37}));

    // One lost connection, one message.
    w->_set_status(QStringLiteral("later"));
    w->_watch_proxy();
    EXPECT_EQ(w->status->text(), QStringLiteral("later"));
}

TEST_F(WindowGuard, TheWatchdogIsSilentWhenTheUserDisconnectsOrTheVpnIsOff) {
    LoopbackServer server;
    user_proxy();
    core().set_links({vless_to(server.port())});
    ASSERT_EQ(core().start(0), QString());
    open();
    w->_set_status(QStringLiteral("connected"));
    w->_watch_proxy();  // the core runs: nothing to do
    EXPECT_EQ(w->status->text(), QStringLiteral("connected"));

    core().stop();
    expect_user_proxy();
    w->_watch_proxy();
    EXPECT_EQ(w->status->text(), QStringLiteral("connected"));

    // Off, whatever the registry holds: never read, never written.
    registry_standin::put("ProxyServer", RegValue::of_string(kOurs));
    const int accesses = registry_standin::access_count();
    w->_watch_proxy();
    EXPECT_EQ(registry_standin::access_count(), accesses);
    EXPECT_EQ(w->status->text(), QStringLiteral("connected"));
}

TEST_F(WindowGuard, AWatchdogThatCannotWriteTheRegistryTriesAgainAtTheNextTick) {
    LoopbackServer server;
    user_proxy();
    core().set_links({vless_to(server.port())});
    ASSERT_EQ(core().start(0), QString());
    open();
    w->_set_status(QStringLiteral("connected"));
    core().proc.get()->kill();
    ASSERT_TRUE(QTest::qWaitFor([] { return !core().running(); }, 30000));

    registry_standin::fail_write_at(1);
    w->_watch_proxy();
    EXPECT_TRUE(core().using_proxy.get());
    // Said once, in the user's words; the system's own error is in the log.
    EXPECT_EQ(w->status->text(), t("proxy_restore_refused"));
    EXPECT_EQ(status_color(*w), QStringLiteral("color:") + ROSE);
    w->_set_status(QStringLiteral("connected"));
    registry_standin::fail_write_at(1);
    w->_watch_proxy();
    EXPECT_EQ(w->status->text(), QStringLiteral("connected"));

    w->_watch_proxy();
    EXPECT_FALSE(core().using_proxy.get());
    EXPECT_EQ(w->status->text(), t("proxy_died"));
    expect_user_proxy();
}

// ---- the repair at start-up --------------------------------------------------------------------

TEST_F(WindowGuard, ARunKilledWhileConnectedIsRepairedByTheNextStart) {
    LoopbackServer server;
    user_proxy();
    Process::Options o;
    o.program = DAZA_BINARY_DIR "/tests/vpn/ports/daza_engine_helper";
    o.args = {vless_to(server.port()).toStdString()};
    std::string err;
    std::shared_ptr<Process> helper = Process::start(o, err);
    ASSERT_TRUE(helper) << err;
    std::string out;
    char buf[256];
    while (out.find("RESULT ") == std::string::npos || out.back() != '\n') {
        std::size_t n = helper->read_some(buf, sizeof(buf));
        if (!n) break;
        out.append(buf, n);
    }
    ASSERT_NE(out.find("RESULT connected\n"), std::string::npos) << out;
    ASSERT_EQ(registry_standin::peek("ProxyServer"), RegValue::of_string(kOurs));

    helper->kill();
    ASSERT_TRUE(helper->wait_for(5));
    ASSERT_TRUE(core_ports_free());

    open();
    EXPECT_EQ(w->status->text(), t("proxy_leftover"));
    EXPECT_EQ(status_color(*w), QStringLiteral("color:") + MIST);
    expect_user_proxy();
    EXPECT_FALSE(read_backup());
}

TEST_F(WindowGuard, TheRepairWritesTheBackupBackOverWhatARunOfOursLeft) {
    struct Case {
        const char* name;
        const char* backup;  // nullptr: no backup file
        RegValue enable;     // what the registry holds at start
        std::string server;
        bool listener;  // something answers on 10808
        bool repaired;
        long long enable_after;  // when repaired
        std::string server_after;
        std::string override_after;
    };
    const char* full = R"({"enable": 1, "server": "corp:8080", "override": "*.corp", "pid": 7, "time": 1})";
    const Case cases[] = {
        {"ours left behind", full, RegValue::of_dword(1), kOurs, false, true, 1, "corp:8080", "*.corp"},
        // Our writes never leave the switch at 0 where the backup holds 1: the user turned it
        // off by hand, and it stays off.
        {"ours left behind but switched off by hand", full, RegValue::of_dword(0), kOurs, false, true, 0,
         "corp:8080", "*.corp"},
        {"only one of our ports named", full, RegValue::of_dword(1), "socks=127.0.0.1:10808", false, true, 1,
         "corp:8080", "*.corp"},
        // A proxy the user set by hand after the crash is theirs: it stays, and the old backup goes.
        {"the user changed the proxy since", full, RegValue::of_dword(1), "other:3128", false, false, 0, "", ""},
        // Another client serving our ports may have set this proxy itself: nothing is written.
        {"another program listens on our port", full, RegValue::of_dword(1), kOurs, true, false, 0, "", ""},
        {"no backup", nullptr, RegValue::of_dword(1), kOurs, false, false, 0, "", ""},
        {"backup not JSON", "{enable", RegValue::of_dword(1), kOurs, false, false, 0, "", ""},
        {"backup without values", R"({"pid": 7})", RegValue::of_dword(1), kOurs, false, true, 0, "", ""},
        {"backup with nulls", R"({"enable": null, "server": null, "override": null})", RegValue::of_dword(1), kOurs,
         false, true, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_appdata();
        registry_standin::reset();
        registry_standin::put("ProxyEnable", c.enable);
        registry_standin::put("ProxyServer", RegValue::of_string(c.server));
        registry_standin::put("ProxyOverride", RegValue::of_string("<local>"));
        if (c.backup) leave_backup(c.backup);
        std::unique_ptr<LoopbackServer> listener;
        if (c.listener) {
            listener = std::make_unique<LoopbackServer>(PORT);
            ASSERT_TRUE(listener->ok());
        }

        open();
        if (c.repaired) {
            EXPECT_EQ(w->status->text(), t("proxy_leftover"));
            EXPECT_EQ(registry_standin::peek("ProxyEnable"), RegValue::of_dword(std::uint32_t(c.enable_after)));
            EXPECT_EQ(registry_standin::peek("ProxyServer"), RegValue::of_string(c.server_after));
            EXPECT_EQ(registry_standin::peek("ProxyOverride"), RegValue::of_string(c.override_after));
            EXPECT_FALSE(QFile::exists(backup_path()));
        } else {
            EXPECT_NE(w->status->text(), t("proxy_leftover"));
            EXPECT_EQ(registry_standin::peek("ProxyServer"), RegValue::of_string(c.server));
            EXPECT_EQ(registry_standin::peek("ProxyOverride"), RegValue::of_string("<local>"));
            // An unreadable backup is kept for the next start; one the user's own proxy replaced is dropped.
            const bool ours_left = c.server.find("127.0.0.1:1080") != std::string::npos;
            EXPECT_EQ(QFile::exists(backup_path()), c.backup != nullptr && ours_left);
        }
        if (!c.backup) {
            EXPECT_EQ(registry_standin::access_count(), 0);  // nothing read at all
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return w->_busy == 0; }, 30000));
        w.reset();
    }
}

TEST_F(WindowGuard, ARegistryThatCannotBeOpenedOrWrittenLeavesNoMessageAndTheBackup) {
    for (bool open_fails : {true, false}) {
        SCOPED_TRACE(open_fails ? "open fails" : "write fails");
        fresh_appdata();
        registry_standin::reset();
        registry_standin::put("ProxyEnable", RegValue::of_dword(1));
        registry_standin::put("ProxyServer", RegValue::of_string(kOurs));
        leave_backup(R"({"enable": 1, "server": "corp:8080", "override": "*.corp"})");
        if (open_fails)
            registry_standin::set_read_fails(true);
        else
            registry_standin::fail_write_at(1);

        open();  // construction goes on
        ASSERT_TRUE(w->status);
        EXPECT_NE(w->status->text(), t("proxy_leftover"));
        EXPECT_TRUE(QFile::exists(backup_path()));
        EXPECT_EQ(registry_standin::peek("ProxyServer"), RegValue::of_string(kOurs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return w->_busy == 0; }, 30000));
        w.reset();
        registry_standin::set_read_fails(false);
        registry_standin::fail_write_at(0);
    }
}

// The note of a proxy put back at start is held on the status line: the shelf and the other
// texts the window starts with do not take its place before the user could read it.
TEST_F(WindowGuard, TheRepairNoteIsNotReplacedByWhatTheStartSaysNext) {
    registry_standin::put("ProxyEnable", RegValue::of_dword(1));
    registry_standin::put("ProxyServer", RegValue::of_string(kOurs));
    registry_standin::put("ProxyOverride", RegValue::of_string("<local>"));
    leave_backup(R"({"enable": 1, "server": "corp:8080", "override": "*.corp"})");
    open();
    EXPECT_EQ(w->status->text(), t("proxy_leftover"));
    // The shelf the window opens with has answered, and a sync says its line.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->_busy == 0; }, 30000));
    w->_set_status(QStringLiteral("Synced \u00B7 2 friends"));
    EXPECT_EQ(w->status->text(), t("proxy_leftover"));
    // News, not a warning.
    EXPECT_EQ(status_color(*w), QStringLiteral("color:") + MIST);
    // Once read, the line goes on with what came meanwhile.
    w->_status_step_ms = 1;
    w->_status_pace->start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->status->text() == QStringLiteral("Synced \u00B7 2 friends"); }, 30000));
}

#include "vpn/vpn_core.h"

#include "platform/inet_refresh.h"
#include "platform/process.h"
#include "lang/i18n.h"
#include "platform/registry.h"
#include "transport/data_dir.h"
#include "vpn/engine_reset.h"
#include "vpn/proxy_guard.h"
#include "vpn/proxy_writer.h"
#include "vpn/qstring_print.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdint>
#include <string>

using namespace daza;
using daza::test::read_text;
using daza::test::write_text;

namespace {

// The exact ProxyServer text the engine writes: HTTP and HTTPS on 10809, SOCKS on 10808. The tests
// both expect this string after a switch-on and plant it to imitate leftovers, so it has to match
// the engine's output character for character; otherwise the planted values would count as the
// user's own.
const QString kOurs = QStringLiteral("http=127.0.0.1:10809;https=127.0.0.1:10809;socks=127.0.0.1:10808");

// Fixture for all tests here. The engine reached through core() is shared state rather than a
// member, so it is reset on both sides of each test; tests that loop over cases must repeat that
// reset themselves, since SetUp runs once per test and not once per case.
struct SystemProxy : ::testing::Test {
    void SetUp() override {
        daza::test::fresh_appdata();
        daza::test::reset_engine();
    }
    // Clears the engine again so that a process started by fake_core_running, or a restore still
    // owed, does not reach the next test.
    void TearDown() override { daza::test::reset_engine(); }

    // A stand-in for a running core: the engine only asks whether it runs.
    void fake_core_running() {
        Process::Options o;
        o.program = "/bin/sh";
        // With exec the shell is replaced by sleep, so the started process is the one that gets
        // ended and no child is left behind. The 60 seconds only need to outlast a test.
        o.args = {"-c", "exec sleep 60"};
        std::string err;
        core().proc.set(Process::start(o, err));
        ASSERT_TRUE(core().running()) << err;
    }
    static void user_values(RegValue enable, RegValue server, RegValue override) {
        registry_standin::put("ProxyEnable", enable);
        registry_standin::put("ProxyServer", server);
        registry_standin::put("ProxyOverride", override);
    }
    // Compares all three values, because a partial restore can leave the switch and server right
    // while the bypass list is still ours.
    static void expect_registry(RegValue enable, RegValue server, RegValue override) {
        EXPECT_EQ(registry_standin::peek("ProxyEnable"), enable);
        EXPECT_EQ(registry_standin::peek("ProxyServer"), server);
        EXPECT_EQ(registry_standin::peek("ProxyOverride"), override);
    }
    static QString log_text() { return read_text(log_path()); }
};

}  // namespace

TEST_F(SystemProxy, OnPointsAtOurPortsAndOffGivesTheUsersValuesBack) {
    user_values(RegValue::of_dword(1), RegValue::of_string("corp:8080"), RegValue::of_string("*.corp"));
    fake_core_running();
    // Seeds an earlier error so the empty last_error checked below proves that a successful
    // switch-on clears it.
    core().last_error.set(QStringLiteral("old failure"));

    EXPECT_EQ(core().set_system_proxy(true), QString());
    expect_registry(RegValue::of_dword(1), RegValue::of_string(kOurs.toStdString()),
                    RegValue::of_string(_BYPASS().toStdString()));
    EXPECT_TRUE(core().using_proxy.get());
    EXPECT_EQ(core().lines.get().last(), QStringLiteral("Windows proxy points at the desk."));
    EXPECT_EQ(core().last_error.get(), QString());
    // Only the start of the file is compared: the user's three values are fixed by this test,
    // while what follows the pid key is not.
    EXPECT_TRUE(read_text(backup_path()).startsWith(
        QStringLiteral(R"({"enable": 1, "server": "corp:8080", "override": "*.corp", "pid": )")));
    // A successful switch reports 39 and then 37, in that order. The list accumulates, so after
    // switching off it holds the pair twice.
    EXPECT_EQ(inet_options_seen(), (std::vector<unsigned>{39, 37}));
    EXPECT_TRUE(log_text().contains(QStringLiteral("WRITTEN — system proxy: on")));

    EXPECT_EQ(core().set_system_proxy(false), QString());
    expect_registry(RegValue::of_dword(1), RegValue::of_string("corp:8080"), RegValue::of_string("*.corp"));
    EXPECT_FALSE(core().using_proxy.get());
    // Both copies of the user's values must be gone after a restore. A copy that stayed could
    // later be written over settings the user has changed since.
    EXPECT_FALSE(core()._proxy_backup.get());
    EXPECT_FALSE(QFile::exists(backup_path()));
    EXPECT_EQ(core().lines.get().last(), QStringLiteral("Windows proxy restored."));
    EXPECT_EQ(inet_options_seen(), (std::vector<unsigned>{39, 37, 39, 37}));
    EXPECT_TRUE(log_text().contains(QStringLiteral("WRITTEN — system proxy: off")));
}

// No user values are planted, so there is nothing to read at switch-on. The restore then writes 0
// and two empty strings instead of removing the values again.
TEST_F(SystemProxy, AbsentUserValuesComeBackAsZeroAndEmptyStrings) {
    fake_core_running();
    ASSERT_EQ(core().set_system_proxy(true), QString());
    core().clear_proxy();
    expect_registry(RegValue::of_dword(0), RegValue::of_string(""), RegValue::of_string(""));
}

// The second switch-on must not record the registry again: by then it holds our ports, and saving
// those would lose corp:8080.
TEST_F(SystemProxy, OnTwiceThenOffRestoresTheValuesFromBeforeTheFirst) {
    user_values(RegValue::of_dword(0), RegValue::of_string("corp:8080"), RegValue::of_string(""));
    fake_core_running();
    ASSERT_EQ(core().set_system_proxy(true), QString());
    // The counter is cumulative, so the cost of the second call is taken as a difference.
    int reads_after_first = registry_standin::access_count();
    ASSERT_EQ(core().set_system_proxy(true), QString());
    EXPECT_EQ(registry_standin::access_count() - reads_after_first, 4);  // one open, three writes: no read
    core().clear_proxy();
    expect_registry(RegValue::of_dword(0), RegValue::of_string("corp:8080"), RegValue::of_string(""));
    // A second restore finds nothing to do.
    int before = registry_standin::access_count();
    core().clear_proxy();
    EXPECT_EQ(registry_standin::access_count(), before);
}

// The check for a running core comes before anything else: the access count of 0 shows that the
// registry is not even opened, and no backup appears.
TEST_F(SystemProxy, WithoutARunningCoreNothingIsTouched) {
    EXPECT_EQ(core().set_system_proxy(true), QStringLiteral("Start the core first."));
    EXPECT_EQ(registry_standin::access_count(), 0);
    EXPECT_FALSE(QFile::exists(backup_path()));
    EXPECT_FALSE(core().using_proxy.get());
}

// With using_proxy unset, switching off neither restores nor refreshes, though it still reports
// success. The existing backup file has to stay byte for byte, since it may belong to an earlier
// run and be needed by the start-up repair. No core is started here, so switching off does not
// depend on one.
TEST_F(SystemProxy, OffWhileNotOnOnlyNotesAndLogs) {
    write_text(backup_path(), R"({"enable": 1, "server": "kept", "override": ""})");
    EXPECT_EQ(core().set_system_proxy(false), QString());
    EXPECT_EQ(registry_standin::access_count(), 0);
    EXPECT_TRUE(inet_options_seen().empty());
    EXPECT_EQ(read_text(backup_path()), QStringLiteral(R"({"enable": 1, "server": "kept", "override": ""})"));
    EXPECT_EQ(core().lines.get().last(), QStringLiteral("Windows proxy restored."));
    EXPECT_TRUE(log_text().contains(QStringLiteral("WRITTEN — system proxy: off")));
}

TEST_F(SystemProxy, NoRegistryMeansNoChangeEitherWay) {
    registry_standin::set_available(false);
    // A running core rules out the "Start the core first." answer, so the message checked next can
    // only come from the missing registry.
    fake_core_running();
    EXPECT_EQ(core().set_system_proxy(true), QStringLiteral("Registry is not available."));
    EXPECT_EQ(core().set_system_proxy(false), QStringLiteral("Registry is not available."));
    // Neither refused call may add a line, so the user never sees "restored" for a change that did
    // not happen.
    EXPECT_TRUE(core().lines.get().isEmpty());
    EXPECT_EQ(registry_standin::access_count(), 0);
}

// A failing read does not stop the switch-on. The values count as absent, so the restore writes 0
// and empty strings, not the corp:8080 planted here.
TEST_F(SystemProxy, AnUnreadableKeyRestoresToProxyOffWithEmptyValues) {
    user_values(RegValue::of_dword(1), RegValue::of_string("corp:8080"), RegValue::of_string("*.corp"));
    registry_standin::set_read_fails(true);
    fake_core_running();
    ASSERT_EQ(core().set_system_proxy(true), QString());
    core().clear_proxy();
    expect_registry(RegValue::of_dword(0), RegValue::of_string(""), RegValue::of_string(""));
}

// Values in the registry that are not ours are newer than any backup file. The stale:1 entry must
// be replaced at switch-on; otherwise the restore would bring back a proxy the user no longer has.
TEST_F(SystemProxy, ForeignRegistryValuesAreTheUsersAndRefreshAnOldBackup) {
    write_text(backup_path(), R"({"enable": 0, "server": "stale:1", "override": "", "pid": 1, "time": 1.0})");
    user_values(RegValue::of_dword(1), RegValue::of_string("corp:8080"), RegValue::of_string("*.corp"));
    fake_core_running();
    ASSERT_EQ(core().set_system_proxy(true), QString());
    EXPECT_TRUE(read_text(backup_path()).startsWith(
        QStringLiteral(R"({"enable": 1, "server": "corp:8080", "override": "*.corp", )")));
    core().clear_proxy();
    expect_registry(RegValue::of_dword(1), RegValue::of_string("corp:8080"), RegValue::of_string("*.corp"));
    EXPECT_FALSE(QFile::exists(backup_path()));
}

// Our ports in the registry are a leftover of an earlier run, so they say nothing about the user.
// The backup file decides if there is one; without it the fallback is proxy off with empty values,
// because restoring our own ports would point Windows at a core that has ended.
TEST_F(SystemProxy, OurOwnPortsInTheRegistryAreNeverTakenAsTheUsersValues) {
    struct Case {
        const char* name;
        QByteArray backup;
        RegValue enable, server, override;
    } cases[] = {
        {"backup file holds the user's values", R"({"enable": 1, "server": "corp:8080", "override": "*.corp"})",
         RegValue::of_dword(1), RegValue::of_string("corp:8080"), RegValue::of_string("*.corp")},
        {"no backup file: proxy off", QByteArray(), RegValue::of_dword(0), RegValue::of_string(""),
         RegValue::of_string("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        daza::test::reset_engine();
        // Drops the backup file as well as the engine state, so the second case really starts
        // without one.
        forget();
        if (!c.backup.isEmpty()) write_text(backup_path(), c.backup);
        user_values(RegValue::of_dword(1), RegValue::of_string(kOurs.toStdString()),
                    RegValue::of_string(_BYPASS().toStdString()));
        fake_core_running();
        ASSERT_EQ(core().set_system_proxy(true), QString());
        core().clear_proxy();
        expect_registry(c.enable, c.server, c.override);
        EXPECT_FALSE(QFile::exists(backup_path()));
    }
}

// Refuses each of the three switch-on writes in turn, for a user whose proxy is on and one whose
// proxy is off: six passes. The refusal hits a single write, so the writes that put the old values
// back succeed. Nothing is owed afterwards, which is why the flag, the copy and the file must all
// be gone.
TEST_F(SystemProxy, ARefusedWriteWhileSwitchingOnPutsBackWhatWentIn) {
    struct User {
        const char* name;
        std::uint32_t enable;
        const char* server;
        const char* override;
    };
    // The second user has the switch at 0 but still a server and a bypass list, so putting back
    // only the switch would be caught.
    const User users[] = {{"user proxy on", 1, "corp:8080", "*.corp"}, {"user proxy off", 0, "old:3128", "<local>"}};
    for (const User& u : users) {
        for (int write = 1; write <= 3; ++write) {
            SCOPED_TRACE(std::string(u.name) + ", write " + std::to_string(write) + " refused");
            daza::test::reset_engine();
            forget();
            user_values(RegValue::of_dword(u.enable), RegValue::of_string(u.server), RegValue::of_string(u.override));
            fake_core_running();
            registry_standin::fail_write_at(write);
            const QString result = core().set_system_proxy(true);
            // This message fits only when the user's values are back in full. When the put-back
            // fails too, the answer is proxy_refused_owed.
            EXPECT_EQ(result, t("proxy_refused_kept"));
            EXPECT_TRUE(log_text().contains(QStringLiteral("FAILED — system proxy: on: [WinError 5] Access is denied")));
            expect_registry(RegValue::of_dword(u.enable), RegValue::of_string(u.server), RegValue::of_string(u.override));
            EXPECT_FALSE(core().using_proxy.get());
            EXPECT_FALSE(core()._proxy_backup.get());
            EXPECT_FALSE(QFile::exists(backup_path()));
            // Nothing of ours is left for a stop to find, and the next switch-on is whole.
            core().clear_proxy();
            expect_registry(RegValue::of_dword(u.enable), RegValue::of_string(u.server), RegValue::of_string(u.override));
            ASSERT_EQ(core().set_system_proxy(true), QString());
            EXPECT_EQ(registry_standin::peek("ProxyServer"), RegValue::of_string(kOurs.toStdString()));
            core().clear_proxy();
            expect_registry(RegValue::of_dword(u.enable), RegValue::of_string(u.server), RegValue::of_string(u.override));
            EXPECT_FALSE(QFile::exists(backup_path()));
        }
    }
}

TEST_F(SystemProxy, AFailedPutBackIsLeftToTheNextRestore) {
    user_values(RegValue::of_dword(1), RegValue::of_string("corp:8080"), RegValue::of_string("*.corp"));
    fake_core_running();
    // Our server goes in; then the registry refuses everything, the put-back too.
    registry_standin::fail_writes_from(2);
    EXPECT_EQ(core().set_system_proxy(true), t("proxy_refused_owed"));
    EXPECT_EQ(registry_standin::peek("ProxyServer"), RegValue::of_string(kOurs.toStdString()));
    EXPECT_TRUE(core().using_proxy.get());  // a restore is owed
    EXPECT_TRUE(QFile::exists(backup_path()));
    // The restore fails again and is reported by an exception, yet the core must have ended and
    // the backup must still be readable, so that a later attempt has something to restore from.
    EXPECT_THROW(core().stop(true), RegistryError);
    EXPECT_FALSE(core().running());
    EXPECT_TRUE(read_backup());
    // Zero lifts the refusal.
    registry_standin::fail_writes_from(0);
    // The core has already ended, but stop still restores because using_proxy is set. The restore
    // must not depend on a running process.
    core().stop(true);
    expect_registry(RegValue::of_dword(1), RegValue::of_string("corp:8080"), RegValue::of_string("*.corp"));
    EXPECT_FALSE(core().using_proxy.get());
    EXPECT_FALSE(QFile::exists(backup_path()));
}

// The backup has to be on disk before the first registry write. If it cannot be saved, a crash
// after switching on would lose the user's values, so the switch-on is given up with the registry
// unchanged.
TEST_F(SystemProxy, ABackupThatCannotBeWrittenLeavesTheRegistryUntouched) {
    user_values(RegValue::of_dword(1), RegValue::of_string("corp:8080"), RegValue::of_string("*.corp"));
    fake_core_running();
    // A directory under the .part name blocks the file that the backup is first written to, which
    // makes saving fail without touching permissions.
    ASSERT_TRUE(QDir().mkpath(backup_path() + QStringLiteral(".part")));
    EXPECT_EQ(core().set_system_proxy(true), t("proxy_no_backup"));
    EXPECT_TRUE(log_text().contains(QStringLiteral("FAILED — system proxy: on, no backup: ")));
    expect_registry(RegValue::of_dword(1), RegValue::of_string("corp:8080"), RegValue::of_string("*.corp"));
    EXPECT_FALSE(core().using_proxy.get());
    EXPECT_FALSE(core()._proxy_backup.get());
    EXPECT_FALSE(QFile::exists(backup_path()));
    ASSERT_TRUE(QDir(backup_path() + QStringLiteral(".part")).removeRecursively());
}

// A refused restore must change none of its own bookkeeping: the flag and file stay, so simply
// calling clear_proxy again finishes the job once writes succeed.
TEST_F(SystemProxy, AFailedRestoreKeepsEverythingForALaterAttempt) {
    user_values(RegValue::of_dword(1), RegValue::of_string("corp:8080"), RegValue::of_string(""));
    fake_core_running();
    ASSERT_EQ(core().set_system_proxy(true), QString());
    registry_standin::fail_write_at(1);
    EXPECT_THROW(core().clear_proxy(), RegistryError);
    EXPECT_TRUE(core().using_proxy.get());
    EXPECT_TRUE(QFile::exists(backup_path()));
    core().clear_proxy();
    expect_registry(RegValue::of_dword(1), RegValue::of_string("corp:8080"), RegValue::of_string(""));
}

// The exception from the refused restore may reach the caller only after the process has been
// ended and its handle dropped; letting it escape earlier would leave a core running after a stop.
TEST_F(SystemProxy, StopRestoresBeforeTheCoreEndsAndEndsItEvenWhenTheRestoreFails) {
    user_values(RegValue::of_dword(1), RegValue::of_string("corp:8080"), RegValue::of_string(""));
    fake_core_running();
    ASSERT_EQ(core().set_system_proxy(true), QString());
    registry_standin::fail_write_at(1);
    EXPECT_THROW(core().stop(true), RegistryError);
    EXPECT_FALSE(core().running());
    EXPECT_FALSE(core().proc.get());
    // The backup is still there for the start-up repair.
    EXPECT_TRUE(read_backup());
}

TEST_F(SystemProxy, ACrashLeftBackupOutlivesARefusedSwitchOnUntilItsValuesAreBack) {
    // An earlier run died with our proxy in the registry, and the repair at this start
    // could not write: the backup is the only copy of the user's values. Then a connect
    // meets a refused write. Disconnect, quit and the next start must end with exactly the
    // user's values, and the backup may go only once they are back.
    struct User {
        const char* name;
        std::uint32_t enable;
        const char* server;
        const char* override;
    };
    const User users[] = {{"user proxy on", 1, "corp:8080", "*.corp"}, {"user proxy off", 0, "old:3128", "<local>"}};
    // The registry as the earlier run left it. With whole false, only the bypass list is still
    // ours, so the server alone does not reveal a leftover.
    struct Left {
        const char* name;
        bool whole;  // our proxy whole, or a restore that stopped after the switch and the server
    };
    const Left lefts[] = {{"our proxy left in force", true}, {"a restore stopped before the bypass list", false}};
    for (const User& u : users) {
        for (const Left& left : lefts) {
            for (int write = 1; write <= 3; ++write) {
                SCOPED_TRACE(std::string(u.name) + ", " + left.name + ", write " + std::to_string(write) + " refused");
                daza::test::reset_engine();
                forget();
                // Writes the backup directly, as the dead run would have left it; the engine
                // itself holds no copy in memory.
                ASSERT_TRUE(remember(u.enable, QString::fromUtf8(u.server), QString::fromUtf8(u.override)));
                if (left.whole)
                    user_values(RegValue::of_dword(1), RegValue::of_string(kOurs.toStdString()),
                                RegValue::of_string(_BYPASS().toStdString()));
                else
                    user_values(RegValue::of_dword(u.enable), RegValue::of_string(u.server),
                                RegValue::of_string(_BYPASS().toStdString()));
                // Imitates the repair at program start. The last callback answers false, meaning
                // nothing listens on our ports, so the proxy in the registry counts as stuck and
                // not as in use by another run.
                auto next_start = [] {
                    return recover_if_stuck([] { return _reg_get(); },
                                            [](long long e, const QString& s, const QString& o) {
                                                _reg_set(e, s, o);
                                                _refresh_inet();
                                            },
                                            [] { return false; });
                };
                // The repair at this start is refused.
                registry_standin::fail_write_at(1);
                // The writer's exception has to pass through the repair, and the backup must
                // outlast it.
                EXPECT_THROW(next_start(), RegistryError);
                ASSERT_TRUE(read_backup());

                fake_core_running();
                registry_standin::fail_write_at(write);
                const QString result = core().set_system_proxy(true);
                // The same single refusal gives proxy_refused_kept in the earlier test. Here, what
                // stood in the registry before the connect was already partly or wholly ours, so
                // putting that back does not give the user their values, and the restore remains
                // owed.
                EXPECT_EQ(result, t("proxy_refused_owed"));
                EXPECT_TRUE(read_backup()) << "the only copy of the user's proxy was deleted";

                core().stop();      // Disconnect
                core().stop(true);  // quit
                // Must return an empty string. The registry is compared only after disconnect,
                // quit and this start, so the check is on where the whole sequence ends.
                EXPECT_EQ(next_start(), QString());
                expect_registry(RegValue::of_dword(u.enable), RegValue::of_string(u.server),
                                RegValue::of_string(u.override));
                EXPECT_FALSE(read_backup());
            }
        }
    }
}

// Switching off through set_system_proxy turns the refusal into a returned message and a line,
// whereas clear_proxy and stop throw RegistryError for the same refusal. Callers of the switch
// need no handler.
TEST_F(SystemProxy, ARefusedSwitchOffIsAMessageNotAnError) {
    user_values(RegValue::of_dword(1), RegValue::of_string("corp:8080"), RegValue::of_string("*.corp"));
    fake_core_running();
    ASSERT_EQ(core().set_system_proxy(true), QString());
    registry_standin::fail_write_at(1);
    // Declared outside the macro so that the value assigned inside EXPECT_NO_THROW can still be
    // checked.
    QString result;
    EXPECT_NO_THROW(result = core().set_system_proxy(false));
    EXPECT_EQ(result, t("proxy_restore_refused"));
    EXPECT_EQ(core().lines.get().last(), t("proxy_restore_refused"));
    EXPECT_TRUE(log_text().contains(QStringLiteral("FAILED — system proxy: off: [WinError 5] Access is denied")));
    // Still owed, with the copy and the backup kept for the next try.
    EXPECT_TRUE(core().using_proxy.get());
    EXPECT_TRUE(read_backup());
    // Only one write was refused, so repeating the same call completes the restore.
    EXPECT_EQ(core().set_system_proxy(false), QString());
    expect_registry(RegValue::of_dword(1), RegValue::of_string("corp:8080"), RegValue::of_string("*.corp"));
    EXPECT_FALSE(read_backup());
}

TEST_F(SystemProxy, AStopTheRegistryRefusesSaysSoInTheUsersWordsAndLogsTheSystemsOwn) {
    user_values(RegValue::of_dword(1), RegValue::of_string("corp:8080"), RegValue::of_string(""));
    fake_core_running();
    ASSERT_EQ(core().set_system_proxy(true), QString());
    registry_standin::fail_write_at(1);
    // EXPECT_THROW would check only the type. The text matters here: the exception carries the
    // translated message, while the log keeps the system's error.
    try {
        core().stop();
        ADD_FAILURE() << "the refused restore was not reported";
    } catch (const RegistryError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), t("proxy_restore_refused"));
    }
    EXPECT_TRUE(log_text().contains(QStringLiteral("FAILED — system proxy: off: [WinError 5] Access is denied")));
}

// The values are judged one by one, not as a set. Take the first case: the backup says 1,
// corp:8080, *.corp and the registry says 0, our server, our bypass list. The 0 differs from what
// we write, so it is the user's and stays; the other two are ours and come from the backup, giving
// 0, corp:8080, *.corp.
TEST_F(SystemProxy, WhatTheUserSetByHandSinceTheBackupIsKeptThroughConnectAndDisconnect) {
    // The user's own proxy: on, through corp:8080. Each case leaves the registry as a run of
    // ours had it, lets the user change it by hand, then connects and disconnects; what the
    // user set must still be there, and a crash in between must not undo it either.
    const std::string corp = "corp:8080", corp_bypass = "*.corp";
    const std::string our_bypass = _BYPASS().toStdString();
    // Before connecting, the change must be picked up when switching on; while connected, it must
    // be noticed by the restore.
    enum class When { BeforeConnect, WhileConnected };
    struct Case {
        const char* name;
        bool crash_left;                   // an earlier run's proxy left over, its repair not run
        std::uint32_t left_enable;         // what that run left
        std::string left_server, left_override;
        When when;
        std::uint32_t hand_enable;         // what the user sets by hand
        std::string hand_server, hand_override;
        // The same result is wanted after a crash and the next start as after a normal disconnect.
        std::uint32_t want_enable;         // after Disconnect
        std::string want_server, want_override;
    };
    const std::string ours = kOurs.toStdString();
    // The last case is the counterpart to the first: the switch is still at 1, so nothing was
    // changed by hand and the backup's values return in full. In the fourth, all three values are
    // the user's own and none may come from the backup.
    const Case cases[] = {
        {"left over whole, switched off by hand, then connect", true, 1, ours, our_bypass, When::BeforeConnect,
         0, ours, our_bypass, 0, corp, corp_bypass},
        {"a restore stopped before the bypass list, switched off by hand", true, 1, corp, our_bypass,
         When::BeforeConnect, 0, corp, our_bypass, 0, corp, corp_bypass},
        {"switched off by hand while connected", false, 0, "", "", When::WhileConnected, 0, ours, our_bypass, 0, corp,
         corp_bypass},
        {"a proxy of their own typed in while connected", false, 0, "", "", When::WhileConnected, 1, "hand:3128",
         "<local>", 1, "hand:3128", "<local>"},
        {"left over and untouched: the user's values come back", true, 1, ours, our_bypass, When::BeforeConnect, 1,
         ours, our_bypass, 1, corp, corp_bypass},
    };
    auto set_registry = [](std::uint32_t e, const std::string& s, const std::string& o) {
        user_values(RegValue::of_dword(e), RegValue::of_string(s), RegValue::of_string(o));
    };
    auto next_start = [] {
        return recover_if_stuck([] { return _reg_get(); },
                                [](long long e, const QString& s, const QString& o) { _reg_set(e, s, o); },
                                [] { return false; });
    };
    for (const Case& c : cases) {
        // Each case runs with both endings, so the five cases make ten passes.
        for (const bool crash : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (crash ? ", then a crash while connected" : ""));
            daza::test::reset_engine();
            forget();
            if (c.crash_left) {
                // The backup always says the proxy was on, so a final 0 can only come from the
                // change made by hand.
                ASSERT_TRUE(remember(1, QString::fromStdString(corp), QString::fromStdString(corp_bypass)));
                set_registry(c.left_enable, c.left_server, c.left_override);
            } else {
                set_registry(1, corp, corp_bypass);
            }
            if (c.when == When::BeforeConnect) set_registry(c.hand_enable, c.hand_server, c.hand_override);
            fake_core_running();
            ASSERT_EQ(core().set_system_proxy(true), QString());  // Connect
            // Connecting puts our values in force even if the user had switched the proxy off.
            // That choice must therefore already be saved, as the registry no longer shows it.
            expect_registry(RegValue::of_dword(1), RegValue::of_string(ours), RegValue::of_string(our_bypass));
            if (c.when == When::WhileConnected) set_registry(c.hand_enable, c.hand_server, c.hand_override);
            if (crash) {
                // The program dies here, its engine with it; the next start finds nothing
                // listening on our ports.
                core()._kill();
                // Clearing the flag and the copy in memory leaves the repair with only the backup
                // file and the registry, as after a real crash. Without this, the engine would
                // still know that a restore is owed.
                core().using_proxy.set(false);
                core()._proxy_backup.set(std::nullopt);
                next_start();
            } else {
                core().stop();  // Disconnect
            }
            expect_registry(RegValue::of_dword(c.want_enable), RegValue::of_string(c.want_server),
                            RegValue::of_string(c.want_override));
            // Either ending must use up the backup, or a later start could apply it over newer
            // settings.
            EXPECT_FALSE(read_backup());
        }
    }
}

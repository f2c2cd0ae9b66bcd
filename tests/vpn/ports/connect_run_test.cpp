#include "core_fixture.h"

#include "platform/registry.h"
#include "lang/i18n.h"
#include "transport/data_dir.h"
#include "vpn/local_checks.h"
#include "vpn/proxy_guard.h"
#include "vpn/proxy_writer.h"
#include "vpn/share_links.h"
#include "vpn/vpn_core.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>

#include <future>
#include <memory>
#include <thread>

using namespace daza;
using namespace daza::test;

namespace {

// Spelled out in full, so a change of port or format in the proxy writer shows up as a failed
// comparison.
const std::string kOurs = "http=127.0.0.1:10809;https=127.0.0.1:10809;socks=127.0.0.1:10808";

// Owns the listeners behind the links, so their ports stay open for the whole test. Each listener
// has its own port, which is how a spawned core is traced back to its link.
struct ConnectRun : EngineRun {
    std::vector<std::unique_ptr<LoopbackServer>> servers;

    // Links to `n` live listeners on 127.0.0.1.
    QStringList live_links(int n) {
        QStringList links;
        for (int i = 0; i < n; ++i) {
            // Held by pointer because a server can be neither copied nor moved: its thread works
            // on the object's address.
            servers.push_back(std::make_unique<LoopbackServer>());
            links << vless_to(servers.back()->port(), QStringLiteral("node%1").arg(i));
        }
        return links;
    }
    // Slots count across all live_links calls of a test, so they equal link indexes only for the
    // first call.
    int port_of(int slot) const { return servers[static_cast<size_t>(slot)]->port(); }
    // Puts a proxy of the user's own in the registry, unlike the engine's in all three values, so
    // a missed restore of any one is seen.
    static void user_proxy() {
        registry_standin::put("ProxyEnable", RegValue::of_dword(1));
        registry_standin::put("ProxyServer", RegValue::of_string("corp:8080"));
        registry_standin::put("ProxyOverride", RegValue::of_string("*.corp"));
    }
    static void expect_user_proxy() {
        EXPECT_EQ(registry_standin::peek("ProxyEnable"), RegValue::of_dword(1));
        EXPECT_EQ(registry_standin::peek("ProxyServer"), RegValue::of_string("corp:8080"));
        EXPECT_EQ(registry_standin::peek("ProxyOverride"), RegValue::of_string("*.corp"));
    }
    // From here on every core opens its ports at once and holds the tunnel check unanswered
    // until it ends, so a run stays at its candidate until something ends the core.
    QString hold_log;
    // The random name gives each use its own log, so holds() cannot count checks of an earlier
    // test.
    void hold_checks() {
        hold_log = temp_root() + QStringLiteral("/holds-") + QUuid::createUuid().toString(QUuid::Id128);
        setenv("DAZA_FAKE_HOLD_CHECK", hold_log.toLocal8Bit().constData(), 1);
    }
    // Reads one line in the log as one held check.
    int holds() const { return read_text(hold_log).count(QLatin1Char('\n')); }
    // Waits until a core holds the run's tunnel check.
    bool check_held() {
        // Returns as soon as the first check is held; the 30 seconds are spent only when none
        // arrives.
        return QTest::qWaitFor([&] { return holds() >= 1; }, 30000);
    }
};

QString xray_dir() { return QDir(daza_dir()).filePath(QStringLiteral("xray")); }

}  // namespace

TEST_F(ConnectRun, TheSecondCandidateCarriesTheTunnelAfterTheFirstFailsToDial) {
    user_proxy();
    QStringList links = live_links(3);
    // Only the core dialling slot 0 fails, which forces the run on to a second candidate.
    setenv("DAZA_FAKE_FAIL_PORTS", std::to_string(port_of(0)).c_str(), 1);
    core().set_links(links);

    EXPECT_EQ(core().start(), QString());

    std::vector<int> tried = spawned();
    ASSERT_EQ(tried.size(), 2u);
    EXPECT_EQ(tried[0], port_of(0));  // the preferred slot first
    // The order after the preferred slot is left open: either remaining link may come second. The
    // next check still fails if the port belongs to neither.
    int second = tried[1] == port_of(1) ? 1 : 2;
    EXPECT_EQ(tried[1], port_of(second));
    EXPECT_EQ(core().active_lane.get(), describe(links[second])->lane);
    EXPECT_TRUE(core().running());
    EXPECT_TRUE(core().using_proxy.get());
    EXPECT_EQ(registry_standin::peek("ProxyEnable"), RegValue::of_dword(1));
    EXPECT_EQ(registry_standin::peek("ProxyServer"), RegValue::of_string(kOurs));
    EXPECT_EQ(registry_standin::peek("ProxyOverride"), RegValue::of_string(_BYPASS().toStdString()));
    // The backup must hold the user's values from before the switch, in this exact layout. Only
    // the process id and the time vary, so they are matched as patterns.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\{"enable": 1, "server": "corp:8080", "override": "\*\.corp", )"
                                                  R"("pid": \d+, "time": \d+\.\d+\}$)"))
                    .match(read_text(backup_path()))
                    .hasMatch());
    // Checked while the tunnel is up: the folder must be empty already, not just after stop.
    EXPECT_TRUE(QDir(xray_dir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    EXPECT_EQ(core().picked_scheme.get(), QStringLiteral("vless"));
    EXPECT_EQ(core().lines.get().last(), QStringLiteral("Windows proxy points at the desk."));

    // Stop has to undo everything: the user's proxy returns, the backup file goes, and the process
    // and lane are cleared.
    core().stop();
    expect_user_proxy();
    EXPECT_FALSE(QFile::exists(backup_path()));
    EXPECT_FALSE(core().proc.get());
    EXPECT_EQ(core().active_lane.get(), QString());
    EXPECT_EQ(core().lines.get().last(), QStringLiteral("Core stopped."));
    EXPECT_TRUE(core_ports_free(2000));
}

TEST_F(ConnectRun, TwelveFailingLinksStartExactlyEightCores) {
    QStringList links = live_links(12);
    setenv("DAZA_FAKE_FAIL_PORTS", "all", 1);
    // The {port} mark is filled in with the port being dialled, so the error text tells which
    // candidate wrote it.
    setenv("DAZA_FAKE_FAIL_LINE", "failed to dial port {port}", 1);
    core().set_links(links);

    EXPECT_EQ(core().start(), t("none_worked"));
    std::vector<int> tried = spawned();
    ASSERT_EQ(tried.size(), 8u);
    // The eighth and last core tried supplies the error that is kept, not the first.
    EXPECT_EQ(core().last_error.get(), QStringLiteral("failed to dial port %1").arg(tried[7]));
    EXPECT_FALSE(core().proc.get());
    EXPECT_FALSE(core().using_proxy.get());
    EXPECT_EQ(core().active_lane.get(), QString());
    EXPECT_TRUE(read_text(log_path()).contains(QStringLiteral("FAILED — v2ray: no live tunnel")));
}

TEST_F(ConnectRun, EarlyFailuresStartNothingAndLeaveAConnectionUp) {
    QStringList links = live_links(1);
    core().set_links(links);
    // A real connection comes first, so the failing starts below have something they could wrongly
    // tear down.
    ASSERT_EQ(core().start(), QString());
    const QString lane = core().active_lane.get();

    core().set_links({});
    EXPECT_EQ(core().start(), t("no_plan"));
    EXPECT_EQ(core().last_error.get(), t("no_plan"));

    core().set_links(links);
    QFile::remove(core_path);
    EXPECT_EQ(core().start(), QStringLiteral("xray.exe is not inside the app."));
    QFile::copy(fake_core_binary(), core_path);  // same bytes again, but now the manifest must match
    // The copied core is intact, but "00" cannot be the SHA-256 of any file, so the start must
    // stop at the manifest check.
    write_text(QFileInfo(core_path).absolutePath() + QStringLiteral("/MANIFEST.json"), R"({"sha256": "00"})");
    EXPECT_EQ(core().start(), t("core_bad"));

    // The one core is from the first start; the three refused starts added none.
    EXPECT_EQ(spawned().size(), 1u);
    EXPECT_TRUE(core().running());
    EXPECT_EQ(core().active_lane.get(), lane);
}

TEST_F(ConnectRun, AnIndexOutsideTheLinksPrefersSlotZero) {
    core().set_links(live_links(3));
    // Three links give slots 0 to 2, so 7 is out of range and must fall back to slot 0 rather than
    // fail.
    ASSERT_EQ(core().start(7), QString());
    ASSERT_EQ(spawned().size(), 1u);
    EXPECT_EQ(spawned()[0], port_of(0));
}

TEST_F(ConnectRun, AForeignListenerOnOurPortEndsTheRunWithoutACore) {
    for (int port : {PORT, HTTP_PORT}) {
        SCOPED_TRACE(port);
        // Lives for one pass of the loop, so its port is free again before the other one is tried.
        LoopbackServer foreign(port);
        ASSERT_TRUE(foreign.ok());
        core().set_links(live_links(2));
        QString result = core().start();
        EXPECT_EQ(result, port_taken_note(port));
        EXPECT_TRUE(result.contains(QString::number(port)));
        EXPECT_EQ(core().last_error.get(), result);
        EXPECT_TRUE(spawned().empty());
        // Not even a read may happen: the port check has to come before the proxy step.
        EXPECT_EQ(registry_standin::access_count(), 0);
    }
}

TEST_F(ConnectRun, ACancelEndsTheRunAtTheCurrentCandidate) {
    hold_checks();
    core().set_links(live_links(3));
    // start() blocks until the run is over, so it gets its own thread and the test can act in the
    // middle of it.
    auto run = std::async(std::launch::async, [] { return core().start(); });
    // Waiting here makes the cancel land inside the first candidate's check instead of before any
    // core exists. On failure the future's destructor still waits for the run to end.
    ASSERT_TRUE(check_held());
    core().cancel();
    EXPECT_EQ(run.get(), t("none_worked"));
    // Two links were still untried, so one core and one held check show that the cancel ended the
    // run and not just the candidate.
    EXPECT_EQ(spawned().size(), 1u);
    EXPECT_EQ(holds(), 1);
    // The cancel ended the core in the middle of its check.
    EXPECT_EQ(core().last_error.get(), QStringLiteral("Link answered, then the tunnel check failed."));
    EXPECT_FALSE(core().proc.get());
    EXPECT_FALSE(core().using_proxy.get());
    EXPECT_EQ(core().active_lane.get(), QString());
}

TEST_F(ConnectRun, AStopDuringARunLeavesNoCoreAndTheUsersProxy) {
    user_proxy();
    hold_checks();
    core().set_links(live_links(3));
    auto run = std::async(std::launch::async, [] { return core().start(); });
    ASSERT_TRUE(check_held());
    // Called from the test's thread while start() is still busy on the other, so stop must be able
    // to end a run it did not begin.
    core().stop(true);
    EXPECT_EQ(run.get(), t("none_worked"));
    EXPECT_EQ(spawned().size(), 1u);
    EXPECT_FALSE(core().proc.get());
    EXPECT_EQ(core().active_lane.get(), QString());
    // The run never got past its check, so the registry must hold the user's values and no backup
    // may be left owing them.
    expect_user_proxy();
    EXPECT_FALSE(QFile::exists(backup_path()));
}

// Both calls must succeed. Had they overlapped, they would have competed for the same two local
// ports.
TEST_F(ConnectRun, TwoStartsAtOnceRunOneAfterTheOther) {
    core().set_links(live_links(2));
    auto a = std::async(std::launch::async, [] { return core().start(); });
    auto b = std::async(std::launch::async, [] { return core().start(); });
    EXPECT_EQ(a.get(), QString());
    EXPECT_EQ(b.get(), QString());
    // Each run started one core; the second ended the first before starting its own.
    EXPECT_EQ(spawned().size(), 2u);
    EXPECT_TRUE(core().running());
    EXPECT_TRUE(core().using_proxy.get());
}

TEST_F(ConnectRun, APassingCandidateCountsEvenWhenTheProxyStepFails) {
    // With no registry the tunnel can still work, so the start counts as a success and the trouble
    // appears as a note, not in last_error.
    registry_standin::set_available(false);
    core().set_links(live_links(1));
    EXPECT_EQ(core().start(), QString());
    EXPECT_FALSE(core().active_lane.get().isEmpty());
    EXPECT_FALSE(core().using_proxy.get());
    EXPECT_EQ(core().last_error.get(), QString());
    EXPECT_EQ(core().lines.get().last(), QStringLiteral("Registry is not available."));
    // The run keeps its proxy step's answer apart from the lines the core writes meanwhile.
    EXPECT_EQ(core().snapshot().proxy_note, QStringLiteral("Registry is not available."));

    // The next run that points the proxy at its tunnel has no such answer.
    registry_standin::set_available(true);
    // The same links are started again with the registry back, to show that the old note does not
    // outlive its run.
    core().stop();
    EXPECT_EQ(core().start(), QString());
    EXPECT_TRUE(core().using_proxy.get());
    EXPECT_EQ(core().snapshot().proxy_note, QString());
    core().stop();
}

TEST_F(ConnectRun, ARefusedProxyWriteLeavesTheTunnelUpWithTheUsersProxyAndDisconnectLeavesNothing) {
    struct User {
        const char* name;
        std::uint32_t enable;
        std::string server;
        std::string override;
    };
    const User users[] = {{"user proxy on", 1, "corp:8080", "*.corp"}, {"user proxy off", 0, "old:3128", "<local>"}};
    const QStringList links = live_links(1);
    for (const User& u : users) {
        // The proxy consists of three values, so refusing write 1, 2 or 3 covers a failure before,
        // between and after the others. With two users that makes six passes.
        for (int write = 1; write <= 3; ++write) {
            SCOPED_TRACE(std::string(u.name) + ", write " + std::to_string(write) + " refused");
            // Used while connected and again after stop. Besides the three values it wants no
            // backup left, since a leftover one would be restored over the user's settings later.
            auto expect_users = [&] {
                EXPECT_EQ(registry_standin::peek("ProxyEnable"), RegValue::of_dword(u.enable));
                EXPECT_EQ(registry_standin::peek("ProxyServer"), RegValue::of_string(u.server));
                EXPECT_EQ(registry_standin::peek("ProxyOverride"), RegValue::of_string(u.override));
                EXPECT_FALSE(read_backup());
                EXPECT_FALSE(QFile::exists(backup_path()));
            };
            registry_standin::reset();
            registry_standin::put("ProxyEnable", RegValue::of_dword(u.enable));
            registry_standin::put("ProxyServer", RegValue::of_string(u.server));
            registry_standin::put("ProxyOverride", RegValue::of_string(u.override));
            registry_standin::fail_write_at(write);
            core().set_links(links);

            // Connected without the system proxy, and the page's log says why.
            EXPECT_EQ(core().start(), QString());
            expect_users();
            // The refused write must cost only the system proxy: core and lane stay up, and
            // last_error stays empty.
            EXPECT_TRUE(core().running());
            EXPECT_FALSE(core().active_lane.get().isEmpty());
            EXPECT_FALSE(core().using_proxy.get());
            EXPECT_EQ(core().last_error.get(), QString());
            EXPECT_EQ(core().lines.get().last(), t("proxy_refused_kept"));
            EXPECT_EQ(core().snapshot().proxy_note, t("proxy_refused_kept"));

            core().stop();
            expect_users();
            EXPECT_FALSE(core().running());
            EXPECT_FALSE(core().proc.get());
            EXPECT_TRUE(core_ports_free(2000));
        }
    }
}

TEST_F(ConnectRun, WhenEvenThePutBackIsRefusedDisconnectAndQuitStillRestore) {
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit" : "disconnect");
        registry_standin::reset();
        user_proxy();
        // The first write goes through and everything after it is refused, the attempt to put the
        // old value back included. The user's values are then owed, which the other note text
        // says.
        registry_standin::fail_writes_from(2);
        core().set_links(live_links(1));
        EXPECT_EQ(core().start(), QString());
        EXPECT_TRUE(core().running());
        EXPECT_EQ(core().lines.get().last(), t("proxy_refused_owed"));
        EXPECT_EQ(core().snapshot().proxy_note, t("proxy_refused_owed"));
        // Lifts the refusal, so the stop below is the first chance to pay the restore back.
        registry_standin::fail_writes_from(0);
        core().stop(quit);
        expect_user_proxy();
        EXPECT_FALSE(read_backup());
        EXPECT_FALSE(core().running());
        EXPECT_TRUE(core_ports_free(2000));
    }
}

TEST_F(ConnectRun, ACrashLeftProxyAndARefusedWriteWhileConnectingEndWithTheUsersValues) {
    // An earlier run died with our proxy in force and the repair at this start could not
    // write: the backup is the only copy of the user's proxy. A connect then meets a refused
    // write. After Disconnect, quit and the next start the user's values are back exactly.
    struct User {
        const char* name;
        std::uint32_t enable;
        std::string server;
        std::string override;
    };
    const User users[] = {{"user proxy on", 1, "corp:8080", "*.corp"}, {"user proxy off", 0, "old:3128", "<local>"}};
    const std::string ours = "http=127.0.0.1:10809;https=127.0.0.1:10809;socks=127.0.0.1:10808";
    const QStringList links = live_links(1);
    for (const User& u : users) {
        for (int write = 1; write <= 3; ++write) {
            SCOPED_TRACE(std::string(u.name) + ", write " + std::to_string(write) + " refused");
            registry_standin::reset();
            // Drops the backup of the pass before, so the one written next holds this pass's user.
            forget();
            remember(u.enable, QString::fromStdString(u.server), QString::fromStdString(u.override));
            registry_standin::put("ProxyEnable", RegValue::of_dword(1));
            registry_standin::put("ProxyServer", RegValue::of_string(ours));
            registry_standin::put("ProxyOverride", RegValue::of_string(_BYPASS().toStdString()));
            // The repair fails on its very first write and must throw without giving up the
            // backup.
            registry_standin::fail_write_at(1);
            EXPECT_THROW(repair_at_start(), RegistryError);
            ASSERT_TRUE(read_backup());

            registry_standin::fail_write_at(write);
            core().set_links(links);
            EXPECT_EQ(core().start(), QString());
            EXPECT_TRUE(core().running());
            EXPECT_EQ(core().lines.get().last(), t("proxy_refused_owed"));
            // Connecting finds our own proxy in the registry. Were that saved as the user's, the
            // real values would be lost, so the old backup has to survive, and the final checks
            // compare its contents.
            EXPECT_TRUE(read_backup());

            core().stop();      // Disconnect
            core().stop(true);  // quit
            ASSERT_TRUE(core_ports_free(2000));
            // An empty answer means there was nothing to repair, so the values below were already
            // back before this call.
            EXPECT_EQ(repair_at_start(), QString());  // the next start finds nothing left
            EXPECT_EQ(registry_standin::peek("ProxyEnable"), RegValue::of_dword(u.enable));
            EXPECT_EQ(registry_standin::peek("ProxyServer"), RegValue::of_string(u.server));
            EXPECT_EQ(registry_standin::peek("ProxyOverride"), RegValue::of_string(u.override));
            EXPECT_FALSE(read_backup());
        }
    }
}

TEST_F(ConnectRun, AFailedRunKeepsTheLastPick) {
    QStringList links = live_links(1);
    core().set_links(links);
    ASSERT_EQ(core().start(), QString());
    const QString scheme = core().picked_scheme.get();
    const QString cls = core().picked_cls.get();
    ASSERT_EQ(scheme, QStringLiteral("vless"));
    // Set after the first success, so the second start has a pick to lose and no candidate that
    // works.
    setenv("DAZA_FAKE_FAIL_PORTS", "all", 1);
    EXPECT_EQ(core().start(), t("none_worked"));
    EXPECT_EQ(core().picked_scheme.get(), scheme);
    EXPECT_EQ(core().picked_cls.get(), cls);
}

TEST_F(ConnectRun, StopQuietChangesOnlyTheLaneAndALoudStopNotesAndLogs) {
    core().active_lane.set(QStringLiteral("vless:none/tcp"));
    core().last_error.set(QStringLiteral("why"));
    core()._note(QStringLiteral("earlier"));
    // Set again after the note, so the value going into stop is known whatever _note does to
    // last_error.
    core().last_error.set(QStringLiteral("why"));
    // The quiet form clears the lane but leaves the error and the page's lines alone. The plain
    // stop further down clears the error, adds a line and writes to the log.
    core().stop(true);
    EXPECT_EQ(core().active_lane.get(), QString());
    EXPECT_EQ(core().last_error.get(), QStringLiteral("why"));
    EXPECT_EQ(core().lines.get(), QStringList{QStringLiteral("earlier")});
    core().stop();
    EXPECT_EQ(core().last_error.get(), QString());
    EXPECT_EQ(core().lines.get().last(), QStringLiteral("Core stopped."));
    EXPECT_TRUE(read_text(log_path()).contains(QStringLiteral("WRITTEN — v2ray: stopped")));
}

TEST_F(ConnectRun, SetLinksKeepsOnlyLinksAndCountsReadableRows) {
    core().set_links({QStringLiteral("not a link"), vless_to(443), QStringLiteral("vless://@127.0.0.1:1"),
                      QStringLiteral("junk")});
    EXPECT_EQ(core().links.get(), (QStringList{vless_to(443), QStringLiteral("vless://@127.0.0.1:1")}));
    EXPECT_EQ(core().rows.get().size(), 1);
    EXPECT_TRUE(read_text(log_path()).contains(QStringLiteral("FOUND — v2ray links: 1")));
}

// Calls the pick step directly, without a run. An unknown scheme such as hysteria2 must clear the
// scheme kept from the link before it, while a class is still stored.
TEST(RememberPick, KeepsKnownSchemesAndShortClasses) {
    core()._remember_pick(QStringLiteral("vless://u@127.0.0.1:443?type=ws&security=tls#a"));
    EXPECT_EQ(core().picked_scheme.get(), QStringLiteral("vless"));
    EXPECT_FALSE(core().picked_cls.get().isEmpty());
    EXPECT_LE(core().picked_cls.get().size(), 40);
    core()._remember_pick(QStringLiteral("hysteria2://u@127.0.0.1:443#a"));
    EXPECT_EQ(core().picked_scheme.get(), QString());
    EXPECT_FALSE(core().picked_cls.get().isEmpty());
}

TEST_F(ConnectRun, WithoutTheCoresIpListARunEndsAtOnceNamingTheFile) {
    const QStringList links = live_links(3);
    core().set_links(links);
    registry_standin::put("ProxyServer", RegValue::of_string("corp:8080"));
    // The file lies next to the core; the core itself stays in place, so only this absence can end
    // the run.
    ASSERT_TRUE(QFile::remove(QFileInfo(core_path).absolutePath() + QStringLiteral("/geoip.dat")));

    const QString note = core().start();
    EXPECT_TRUE(note.contains(QStringLiteral("bin/geoip.dat"))) << note.toStdString();
    EXPECT_EQ(core().last_error.get(), note);
    // value() gives an empty string for an index outside the list, so an empty log fails the
    // comparison instead of breaking the test as last() could.
    EXPECT_EQ(core().lines.get().value(core().lines.get().size() - 1), note);
    EXPECT_TRUE(spawned().empty());  // not one candidate tried
    EXPECT_FALSE(core().running());
    EXPECT_EQ(registry_standin::peek("ProxyServer"), RegValue::of_string("corp:8080"));
}

/*
 * Drives the engine's internal steps one at a time against a fake core: _spawn writes the config
 * and starts the process, _wait_ready waits for the ports and checks the tunnel, _kill ends the
 * process and empties the folder. Environment variables set before a spawn choose how the fake
 * core misbehaves, and the tests then read the outcome from the engine's shared state: last_error,
 * lines and proc.
 */
#include "core_fixture.h"

#include "transport/data_dir.h"
#include "vpn/share_links.h"
#include "vpn/vpn_core.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <chrono>
#include <thread>

using namespace daza;
using namespace daza::test;

namespace {

QString xray_dir() { return QDir(daza_dir()).filePath(QStringLiteral("xray")); }
QString config_path() { return QDir(xray_dir()).filePath(QStringLiteral("config.json")); }

struct CoreProcess : EngineRun {
    LoopbackServer server;
    // Built from the live server's port, so a test can compare spawned() with server.port().
    QString link() { return vless_to(server.port()); }
    // Starts the fake core for the link; fails the test when it does not start.
    void spawn() { ASSERT_EQ(core()._spawn(core_path, link(), QStringLiteral("vless:none/tcp")), QString()); }
    static bool newest_line_is(const QString& line) {
        // Output arrives some time after the spawn, hence the wait. Only the last line is
        // compared, and last() needs a list that is not empty, so something must have been noted
        // first.
        return QTest::qWaitFor([&] { return core().lines.get().last() == line; }, 30000);
    }
};

}  // namespace

TEST_F(CoreProcess, AnUnsupportedLinkWritesNothingAndStartsNothing) {
    // Seeded so that the check below shows a refused link leaves the earlier error alone, whereas
    // a successful spawn clears it.
    core().last_error.set(QStringLiteral("kept"));
    EXPECT_EQ(core()._spawn(core_path, QStringLiteral("wireguard://k@127.0.0.1:51820"), QStringLiteral("x")),
              QStringLiteral("This link shape is not supported yet."));
    EXPECT_FALSE(QFile::exists(config_path()));
    EXPECT_FALSE(core().proc.get());
    EXPECT_EQ(core().last_error.get(), QStringLiteral("kept"));
    EXPECT_TRUE(spawned().empty());
}

TEST_F(CoreProcess, AMissingExecutableIsFileNotFoundAfterTheConfigIsWritten) {
    QString gone = core_path + QStringLiteral(".gone");
    // The config is written before the process is started, so a failed start leaves the file
    // behind. The error is both returned and kept in last_error.
    EXPECT_EQ(core()._spawn(gone, link(), QStringLiteral("x")), QStringLiteral("FileNotFoundError"));
    EXPECT_EQ(core().last_error.get(), QStringLiteral("FileNotFoundError"));
    EXPECT_FALSE(core().proc.get());
    EXPECT_TRUE(QFile::exists(config_path()));
}

TEST_F(CoreProcess, AStartedCoreListensPassesTheCheckAndEndsCleanly) {
    // A leftover error, so that the empty last_error checked below proves the spawn cleared it.
    core().last_error.set(QStringLiteral("old"));
    spawn();
    // The lane tried is noted before anything the core prints (whose first line may already
    // have come in by now).
    const QStringList first = core().lines.get();
    const int trying = first.indexOf(QStringLiteral("Trying vless:none/tcp"));
    ASSERT_GE(trying, 0) << first.join(QLatin1Char('\n')).toStdString();
    for (int i = 0; i < trying; ++i) EXPECT_FALSE(first[i].contains(QStringLiteral("(fake)"))) << first[i].toStdString();
    EXPECT_EQ(core().last_error.get(), QString());
    // The configuration is the document of the link on one line, escaped to ASCII.
    QString written = read_text(config_path());
    EXPECT_TRUE(written.startsWith(QStringLiteral("{\"")));
    EXPECT_FALSE(written.contains(QLatin1Char('\n')));
    EXPECT_TRUE(written.contains(QStringLiteral("\"protocol\": \"vless\"")));

    EXPECT_TRUE(core()._wait_ready());
    // The config is needed only while the core starts: _wait_ready has removed it by the time it
    // reports success.
    EXPECT_FALSE(QFile::exists(config_path()));
    EXPECT_TRUE(core().running());
    EXPECT_EQ(spawned(), std::vector<int>{server.port()});

    // Both are captured before the kill to show that it clears proc but keeps the reader's process
    // and the lines already collected.
    auto reader = core()._read_proc.get();
    QStringList lines = core().lines.get();
    core()._kill();
    EXPECT_FALSE(core().proc.get());
    EXPECT_FALSE(core().running());
    EXPECT_EQ(core()._read_proc.get(), reader);
    EXPECT_EQ(core().lines.get(), lines);
    EXPECT_TRUE(QDir(xray_dir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(CoreProcess, CoreOutputIsRedactedAndErrorWordsBecomeTheLastError) {
    struct Case {
        QByteArray printed;
        QString stored;
        bool sets_error;
    } cases[] = {
        {"dial tcp: Failed to connect", QStringLiteral("dial tcp: Failed to connect"), true},
        {"ERROR   in   router", QStringLiteral("ERROR in router"), true},
        {"plain progress line", QStringLiteral("plain progress line"), false},
        {"error reaching vless://u@h:1", QStringLiteral("core note hidden"), false},
        {"bad UUID given", QStringLiteral("core note hidden"), false},
        // A cut-off sequence is one replacement character, not one per byte.
        {"cut \xE2\x82 short", QStringLiteral("cut \uFFFD short"), false},
        {QByteArray(320, 'a') + QByteArray(180, 'b'), QString(180, QLatin1Char('b')), false},
    };
    // Of the 500-byte row, only the last 180 characters are stored: the 320 leading a's go and the
    // b's stay. The row with a vless link contains the word error too, yet sets no last_error
    // because its text was hidden.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed.toStdString());
        core()._kill();
        // Puts a different newest line between rounds, as two rows in a row expect the same hidden
        // text.
        core()._note(QStringLiteral("note clears"));
        setenv("DAZA_FAKE_PRINT", c.printed.constData(), 1);
        spawn();
        EXPECT_TRUE(newest_line_is(c.stored));
        // There is no wait here, so the error has to be in place by the time its line can be seen.
        EXPECT_EQ(core().last_error.get(), c.sets_error ? c.stored : QString());
    }
}

TEST_F(CoreProcess, FifteenNotesKeepTheNewestFourteen) {
    // With a limit of 14, the fifteenth note pushes out exactly one line, note 1, so the list
    // begins at note 2.
    for (int i = 1; i <= 15; ++i) core()._note(QStringLiteral("note %1").arg(i));
    QStringList lines = core().lines.get();
    ASSERT_EQ(lines.size(), 14);
    EXPECT_EQ(lines.first(), QStringLiteral("note 2"));
    EXPECT_EQ(lines.last(), QStringLiteral("note 15"));
}

TEST_F(CoreProcess, ACoreThatEndedEarlyGivesItsOwnReasonOrTheExitText) {
    struct Case {
        const char* line;
        QString error;
    } cases[] = {
        {"failed to dial", QStringLiteral("failed to dial")},
        {"   ", QStringLiteral("Core exited before the tunnel opened.")},
    };
    // A line of blanks gives no usable reason, so the second row falls back to the general exit
    // text.
    for (const auto& c : cases) {
        core()._kill();
        setenv("DAZA_FAKE_FAIL_PORTS", "all", 1);
        setenv("DAZA_FAKE_FAIL_LINE", c.line, 1);
        spawn();
        EXPECT_FALSE(core()._wait_ready());
        EXPECT_EQ(core().last_error.get(), c.error);
        EXPECT_TRUE(core().proc.get());  // an ended core stays until the next kill
        EXPECT_FALSE(core().running());
    }
}

TEST_F(CoreProcess, OnlyTheSocksPortTimesOutAndACancelEndsTheWaitEarly) {
    setenv("DAZA_FAKE_ONLY_SOCKS", "1", 1);
    spawn();
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(core()._wait_ready());
    // Only a lower bound: the wait must use up its time, since one open port is not enough to be
    // ready. A slow machine can only make it longer.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(3400));
    EXPECT_EQ(core().last_error.get(), QStringLiteral("Tunnel did not open in time."));

    // The second wait is cancelled while it is under way: once it has reached the SOCKS
    // inbound, which the fake core notes in the log.
    core()._kill();
    setenv("DAZA_FAKE_NOTE_KNOCKS", "1", 1);
    spawn();
    // Starts as true so that the false expected later can only have come from the waiter. It is
    // read after join, when the thread no longer writes it.
    bool ready = true;
    std::thread waiter([&ready] { ready = core()._wait_ready(); });
    const bool knocked = QTest::qWaitFor(
        [] { return core().lines.get().contains(QStringLiteral("socks inbound knocked")); }, 30000);
    core().cancel();
    waiter.join();
    // Asserted only after the join: a failed ASSERT returns from the test at once, and destroying
    // a thread that is still joinable would terminate the whole program.
    ASSERT_TRUE(knocked);
    EXPECT_FALSE(ready);
    // The cancel's own text, not the deadline's.
    EXPECT_EQ(core().last_error.get(), QStringLiteral("Core exited before the tunnel opened."));
}

TEST_F(CoreProcess, AFailedTunnelCheckComesAfterTheConfigIsGone) {
    // The ports open as usual and only the request through the tunnel fails, so the wait returns
    // false while the core is still running and its config is already removed.
    setenv("DAZA_FAKE_CHECK_STATUS", "502", 1);
    spawn();
    EXPECT_FALSE(core()._wait_ready());
    EXPECT_EQ(core().last_error.get(), QStringLiteral("Link answered, then the tunnel check failed."));
    EXPECT_FALSE(QFile::exists(config_path()));
    EXPECT_TRUE(core().running());
}

TEST_F(CoreProcess, ACoreThatIgnoresTerminateIsKilledAfterThreeSeconds) {
    setenv("DAZA_FAKE_IGNORE_TERM", "1", 1);
    spawn();
    ASSERT_TRUE(core()._wait_ready());
    // Holds on to the process, because _kill clears proc and the exit code is read afterwards.
    auto p = core().proc.get();
    auto t0 = std::chrono::steady_clock::now();
    core()._kill();
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(3000));
    EXPECT_TRUE(p->wait_for(2));
    // A negative code is the number of the signal that ended the process: 9 is SIGKILL, not the
    // ignored terminate.
    EXPECT_EQ(p->exit_code(), -9);
}

TEST_F(CoreProcess, DroppingTheConfigKeepsSubfoldersAndEmptiesTheRest) {
    QDir().mkpath(xray_dir() + QStringLiteral("/sub"));
    write_text(config_path(), "{}");
    write_text(xray_dir() + QStringLiteral("/prove.json"), "{}");
    write_text(xray_dir() + QStringLiteral("/sub/inner.txt"), "x");
    // Emptying goes one level deep: both json files disappear, while sub and the file inside it
    // are left.
    core()._kill();  // no process: only the folder is emptied
    EXPECT_EQ(QDir(xray_dir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{QStringLiteral("sub")});
    EXPECT_TRUE(QFile::exists(xray_dir() + QStringLiteral("/sub/inner.txt")));
}

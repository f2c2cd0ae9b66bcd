// The program killed at any moment of connecting and stopping, then started again: no
// core of ours is left running and the user's proxy values are back exactly, whether the
// user had their own proxy switched on or off.
#include "core_fixture.h"

#include "platform/process.h"
#include "platform/registry.h"
#include "transport/data_dir.h"
#include "vpn/local_checks.h"
#include "vpn/proxy_guard.h"
#include "vpn/vpn_core.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

using namespace daza;
using namespace daza::test;

namespace {

struct UserProxy {
    const char* name;
    std::uint32_t enable;
    std::string server;
    std::string override;
};

const UserProxy kUsers[] = {
    {"proxy switched on", 1, "corp:8080", "*.corp"},
    {"old proxy switched off", 0, "old:3128", "<local>"},
};

// Processes running the file at `path` (zombies have ended and do not count).
int cores_running(const QString& path) {
    char target[PATH_MAX];
    if (!::realpath(path.toLocal8Bit().constData(), target)) return 0;
    int count = 0;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        pid.toInt(&numeric);
        if (!numeric) continue;
        char exe[PATH_MAX];
        const QByteArray link = QStringLiteral("/proc/%1/exe").arg(pid).toLocal8Bit();
        const ssize_t n = ::readlink(link.constData(), exe, sizeof(exe) - 1);
        if (n <= 0 || std::string(exe, static_cast<size_t>(n)) != target) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        const int close = line.lastIndexOf(')');
        if (close >= 0 && close + 2 < line.size() && line[close + 2] != 'Z') ++count;
    }
    return count;
}

// The helper program, its output drained on a thread of its own.
struct Helper {
    std::shared_ptr<Process> proc;
    std::thread reader;
    std::mutex mu;
    std::condition_variable cv;
    std::string out;
    bool ended = false;

    void start(const std::vector<std::string>& args) {
        Process::Options o;
        o.program = DAZA_BINARY_DIR "/tests/vpn/ports/daza_engine_helper";
        o.args = args;
        std::string err;
        proc = Process::start(o, err);
        ASSERT_TRUE(proc) << err;
        reader = std::thread([this] {
            char buf[512];
            while (std::size_t n = proc->read_some(buf, sizeof(buf))) {
                std::lock_guard<std::mutex> hold(mu);
                out.append(buf, n);
                cv.notify_all();
            }
            std::lock_guard<std::mutex> hold(mu);
            ended = true;
            cv.notify_all();
        });
    }
    bool wait_for_text(const std::string& text, int ms) {
        std::unique_lock<std::mutex> hold(mu);
        return cv.wait_for(hold, std::chrono::milliseconds(ms),
                           [&] { return out.find(text) != std::string::npos || ended; }) &&
               out.find(text) != std::string::npos;
    }
    // Waits for the end of the output, so for the end of the helper.
    void finish() {
        if (!proc) return;
        reader.join();
        proc->wait_for(10);
    }
    std::string output() {
        std::lock_guard<std::mutex> hold(mu);
        return out;
    }
};

struct KillSweep : EngineRun {
    LoopbackServer server;

    // Waits until the core of a killed helper has ended: it dies with the helper, and its
    // ports close only at the end of its exit, after /proc no longer shows its program. A
    // start before then finds our ports answering and rightly leaves the proxy alone.
    bool killed_core_gone() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (cores_running(core_path) > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return cores_running(core_path) == 0 && core_ports_free(30000);
    }

    void set_user(const UserProxy& u) {
        registry_standin::reset();
        registry_standin::put("ProxyEnable", RegValue::of_dword(u.enable));
        registry_standin::put("ProxyServer", RegValue::of_string(u.server));
        registry_standin::put("ProxyOverride", RegValue::of_string(u.override));
    }

    // What the next start finds and leaves, checked as the user would see it.
    void start_again_and_check(const UserProxy& u) {
        repair_at_start();
        EXPECT_EQ(cores_running(core_path), 0) << "a core of ours outlived the program";
        EXPECT_TRUE(core_ports_free(2000));
        EXPECT_EQ(registry_standin::peek("ProxyEnable"), RegValue::of_dword(u.enable));
        EXPECT_EQ(registry_standin::peek("ProxyServer"), RegValue::of_string(u.server));
        EXPECT_EQ(registry_standin::peek("ProxyOverride"), RegValue::of_string(u.override));
        EXPECT_FALSE(read_backup());
        EXPECT_FALSE(QFile::exists(QDir(daza_dir()).filePath(QStringLiteral("xray/config.json"))));
    }
};

}  // namespace

TEST_F(KillSweep, AKillRightAfterEachRegistryWriteIsPutRightByTheNextStart) {
    // Writes 1 to 3 switch our proxy on, 4 to 6 give the user's values back.
    for (const UserProxy& u : kUsers) {
        for (int write = 1; write <= 6; ++write) {
            SCOPED_TRACE(std::string(u.name) + ", killed after write " + std::to_string(write));
            set_user(u);
            Helper helper;
            ASSERT_NO_FATAL_FAILURE(helper.start({"--cycles", "--die-after-write", std::to_string(write),
                                                  vless_to(server.port()).toStdString()}));
            helper.finish();
            ASSERT_EQ(helper.proc->exit_code(), -SIGKILL) << helper.output();
            // Killed while connecting, or once connected while stopping.
            const std::string out = helper.output();
            if (write <= 3) {
                EXPECT_EQ(out.find("UP 1"), std::string::npos) << out;
            } else {
                EXPECT_NE(out.find("UP 1 connected"), std::string::npos) << out;
                EXPECT_EQ(out.find("DOWN 1"), std::string::npos) << out;
            }
            // The core goes with the program, before anything starts again.
            EXPECT_TRUE(killed_core_gone());
            start_again_and_check(u);
        }
    }
}

TEST_F(KillSweep, AProxySetByHandAfterAKillIsLeftAsTheUserSetIt) {
    // Two hands: every value typed anew, or only the switch and the address, with the
    // bypass list left as the killed run had it (tried with one user: the other adds
    // nothing to what the list can be).
    for (const bool whole : {true, false}) {
        for (const UserProxy& u : kUsers) {
            if (!whole && &u != &kUsers[0]) continue;
            for (int write = 1; write <= 6; ++write) {
                SCOPED_TRACE(std::string(u.name) + ", killed after write " + std::to_string(write) +
                             (whole ? ", every value set by hand" : ", switch and address set by hand"));
                set_user(u);
                Helper helper;
                ASSERT_NO_FATAL_FAILURE(helper.start({"--cycles", "--die-after-write", std::to_string(write),
                                                      vless_to(server.port()).toStdString()}));
                helper.finish();
                ASSERT_EQ(helper.proc->exit_code(), -SIGKILL) << helper.output();
                ASSERT_TRUE(killed_core_gone());

                const RegValue left_bypass = registry_standin::peek("ProxyOverride");
                registry_standin::put("ProxyEnable", RegValue::of_dword(1));
                registry_standin::put("ProxyServer", RegValue::of_string("hand.example:3128"));
                if (whole) registry_standin::put("ProxyOverride", RegValue::of_string("*.hand.example"));

                EXPECT_EQ(repair_at_start(), QString());
                EXPECT_EQ(registry_standin::peek("ProxyEnable"), RegValue::of_dword(1));
                EXPECT_EQ(registry_standin::peek("ProxyServer"), RegValue::of_string("hand.example:3128"));
                EXPECT_EQ(registry_standin::peek("ProxyOverride"),
                          whole ? RegValue::of_string("*.hand.example") : left_bypass);
                EXPECT_FALSE(read_backup());
                EXPECT_EQ(cores_running(core_path), 0);
            }
        }
    }
}

TEST_F(KillSweep, AProxySwitchedOffByHandAfterAKillStaysOff) {
    // The user turns the proxy switch off after the crash and leaves the rest: the next
    // start does not switch it back on; the user's server and bypass list come back.
    for (const UserProxy& u : kUsers) {
        for (int write = 1; write <= 6; ++write) {
            SCOPED_TRACE(std::string(u.name) + ", killed after write " + std::to_string(write));
            set_user(u);
            Helper helper;
            ASSERT_NO_FATAL_FAILURE(helper.start({"--cycles", "--die-after-write", std::to_string(write),
                                                  vless_to(server.port()).toStdString()}));
            helper.finish();
            ASSERT_EQ(helper.proc->exit_code(), -SIGKILL) << helper.output();
            ASSERT_TRUE(killed_core_gone());

            registry_standin::put("ProxyEnable", RegValue::of_dword(0));
            repair_at_start();
            EXPECT_EQ(registry_standin::peek("ProxyEnable"), RegValue::of_dword(0));
            EXPECT_EQ(registry_standin::peek("ProxyServer"), RegValue::of_string(u.server));
            EXPECT_EQ(registry_standin::peek("ProxyOverride"), RegValue::of_string(u.override));
            EXPECT_FALSE(read_backup());
        }
    }
}

TEST_F(KillSweep, WhileAnotherProgramAnswersOnOurPortsTheRepairWritesNothing) {
    // Another client serves 10808 or 10809 (and may name them in its own proxy setting):
    // the backup an old crash of ours left stays untouched until the ports are free.
    for (const int port : {PORT, HTTP_PORT}) {
        SCOPED_TRACE("something listens on " + std::to_string(port));
        const UserProxy& u = kUsers[0];
        set_user(u);
        Helper helper;
        ASSERT_NO_FATAL_FAILURE(helper.start({"--die-after-write", "3", vless_to(server.port()).toStdString()}));
        helper.finish();
        ASSERT_EQ(helper.proc->exit_code(), -SIGKILL) << helper.output();
        ASSERT_TRUE(killed_core_gone());
        const RegValue server_left = registry_standin::peek("ProxyServer");
        const RegValue override_left = registry_standin::peek("ProxyOverride");
        const std::optional<Json> backup = read_backup();
        ASSERT_TRUE(backup);

        {
            LoopbackServer other(port);
            ASSERT_TRUE(other.ok());
            const int accesses = registry_standin::access_count();
            EXPECT_EQ(repair_at_start(), QString());
            EXPECT_EQ(registry_standin::access_count(), accesses) << "the registry was touched";
            EXPECT_EQ(registry_standin::peek("ProxyServer"), server_left);
            EXPECT_EQ(registry_standin::peek("ProxyOverride"), override_left);
            EXPECT_EQ(read_backup(), backup);
        }
        // The other program gone, the next start puts the user's values back.
        ASSERT_TRUE(core_ports_free(3000));
        start_again_and_check(u);
    }
}

TEST_F(KillSweep, KillsSpreadOverConnectAndStopCyclesAreAllPutRight) {
    // Each kill comes as soon as the helper reaches a point of its cycle: at its start, once
    // the run began, once our proxy is on, while connected (the helper holds the connection
    // up until it is killed), once the core stopped, once disconnected, and connected again
    // in the second cycle.
    struct Point {
        const char* mark;
        int hold_up;  // the cycle that stays connected, or 0
    };
    const Point points[] = {
        {"", 0},
        {"V2RAY START", 0},
        {"system proxy: on", 0},
        {"UP 1 connected", 1},
        {"v2ray: stopped", 0},
        {"DOWN 1", 0},
        {"UP 2 connected", 2},
    };
    for (const UserProxy& u : kUsers) {
        for (const Point& point : points) {
            SCOPED_TRACE(std::string(u.name) + ", killed at \"" + point.mark + "\"");
            set_user(u);
            Helper helper;
            std::vector<std::string> args = {"--cycles"};
            if (point.hold_up) args.insert(args.end(), {"--hold-up", std::to_string(point.hold_up)});
            args.push_back(vless_to(server.port()).toStdString());
            ASSERT_NO_FATAL_FAILURE(helper.start(args));
            ASSERT_TRUE(helper.wait_for_text(point.mark, 30000)) << helper.output();
            helper.proc->kill();
            helper.finish();
            ASSERT_TRUE(killed_core_gone());
            if (point.hold_up) {
                // The kill found the tunnel up and our proxy in force.
                const std::string out = helper.output();
                int ups = 0, downs = 0;
                for (size_t at = out.find("UP "); at != std::string::npos; at = out.find("UP ", at + 1)) ++ups;
                for (size_t at = out.find("DOWN "); at != std::string::npos; at = out.find("DOWN ", at + 1)) ++downs;
                EXPECT_EQ(ups, downs + 1) << out;
                EXPECT_NE(out.find("system proxy: on"), std::string::npos) << out;
            }
            start_again_and_check(u);
        }
    }
}

TEST_F(KillSweep, ACoreLeftRunningByAnEarlierRunIsEndedBeforeTheRepair) {
    // A core that nothing ties to the program any more (as an older version left them),
    // with our proxy still set and the backup in place.
    const UserProxy& u = kUsers[0];
    set_user(u);
    remember(u.enable, QString::fromStdString(u.server), QString::fromStdString(u.override));
    registry_standin::put("ProxyServer",
                          RegValue::of_string("http=127.0.0.1:10809;https=127.0.0.1:10809;socks=127.0.0.1:10808"));
    const QString config = QDir(daza_dir()).filePath(QStringLiteral("xray/config.json"));
    QDir().mkpath(QFileInfo(config).path());
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"inbounds": [{"protocol": "socks", "port": 10808}, {"protocol": "http", "port": 10809}]})");
    f.close();
    std::string err;
    Process::Options o;
    o.program = "/bin/sh";
    o.args = {"-c", "'" + core_path.toStdString() + "' run -c '" + config.toStdString() + "' >/dev/null 2>&1 &"};
    std::shared_ptr<Process> sh = Process::start(o, err);
    ASSERT_TRUE(sh) << err;
    ASSERT_TRUE(sh->wait_for(5));
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(_port_open(PORT) && _port_open(HTTP_PORT)) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(cores_running(core_path), 1);

    start_again_and_check(u);
}

TEST_F(KillSweep, TheEnginesOwnCoreIsNotTakenForALeftover) {
    const UserProxy& u = kUsers[1];
    set_user(u);
    core().set_links({vless_to(server.port())});
    ASSERT_EQ(core().start(0), QString());
    EXPECT_EQ(repair_at_start(), QString());
    EXPECT_TRUE(core().running());
    EXPECT_TRUE(read_backup());  // still ours to give back
    core().stop();
    EXPECT_EQ(registry_standin::peek("ProxyEnable"), RegValue::of_dword(u.enable));
    EXPECT_EQ(registry_standin::peek("ProxyServer"), RegValue::of_string(u.server));
    EXPECT_FALSE(read_backup());
}

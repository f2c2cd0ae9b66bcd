#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The sanitizers' settings belong to the test programs themselves, so a test runs the same
// under scripts/test.sh, a bare ctest or started by hand. Settings in the environment
// (ASAN_OPTIONS, LSAN_OPTIONS, UBSAN_OPTIONS) still come on top of these.
extern "C" {
const char* __asan_default_options() { return "detect_leaks=1:abort_on_error=0"; }
const char* __lsan_default_options() { return "print_suppressions=0"; }
const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
// tests/lsan.supp, built in.
const char* __lsan_default_suppressions() {
    return
#include "lsan_supp.inc"
        ;
}
}

namespace daza::test {

namespace {
QTemporaryDir* g_root = nullptr;

// Set by a process that holds a machine lock, to its own process id: a child it starts to run
// one of its tests alone (fresh_process.h) runs under the parent's lock instead of waiting for it.
const char* const kLockHolder = "DAZA_TEST_MACHINE_LOCK_HOLDER";

// Tests that need a machine-wide resource (the core's fixed ports 127.0.0.1:10808/10809) take a
// lock file in /tmp: CTest's resource lock only orders the tests of one run, while two runs on one
// machine (two checkouts, two users, a test program started by hand, scripts/bench.sh) queue here.
// Taken before the first test and not while the tests are only listed; held until the process
// ends. The descriptor is closed on exec, so a child that outlives the test cannot keep it.
class MachineLock : public ::testing::Environment {
public:
    explicit MachineLock(const char* name) : name_(name) {}
    void SetUp() override {
        if (fd_ >= 0) return;  // --gtest_repeat: taken once for the whole run
        const char* holder = std::getenv(kLockHolder);
        if (holder && std::atol(holder) == static_cast<long>(::getppid())) return;
        const std::string path = machine_lock_path(name_.c_str());
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            std::fprintf(stderr, "test lock %s: cannot open (%d)\n", path.c_str(), errno);
            return;
        }
        ::fchmod(fd_, 0666);  // another user's run must be able to take it too; fails harmlessly if not ours
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            std::fprintf(stderr, "waiting for %s: another test run uses the same resource\n", path.c_str());
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
        setenv(kLockHolder, std::to_string(::getpid()).c_str(), 1);
        // CTest starts the test's time limit again at this line (TIMEOUT_AFTER_MATCH in
        // tests/CMakeLists.txt): the wait for another run is not the test's time.
        std::printf("machine lock %s held\n", name_.c_str());
        std::fflush(stdout);
    }

private:
    std::string name_;
    int fd_ = -1;
};

// The programs the tests start (the program itself, helpers, the stand-in) are built with the
// sanitizers too and read their settings from the environment only.
void hand_on_sanitizer_settings() {
    setenv("ASAN_OPTIONS", __asan_default_options(), 0);
    setenv("UBSAN_OPTIONS", __ubsan_default_options(), 0);
    if (std::getenv("LSAN_OPTIONS")) return;
    const QString supp = g_root->path() + QStringLiteral("/lsan.supp");
    QFile f(supp);
    if (!f.open(QIODevice::WriteOnly) || f.write(__lsan_default_suppressions()) < 0) return;
    f.close();
    const std::string options = "suppressions=" + supp.toStdString() + ":" + __lsan_default_options();
    setenv("LSAN_OPTIONS", options.c_str(), 1);
}
}  // namespace

std::string machine_lock_path(const char* name) { return std::string("/tmp/velk-v-daza-test-") + name + ".lock"; }

void prepare_environment(const char* machine_lock) {
    if (machine_lock && *machine_lock) ::testing::AddGlobalTestEnvironment(new MachineLock(machine_lock));
    // Kept for the whole run and removed when the test program ends normally: every test case runs in
    // its own process, so a folder left behind per process fills the temp folder within a few runs.
    g_root = new QTemporaryDir();
    g_root->setAutoRemove(true);
    std::atexit([] {
        delete g_root;
        g_root = nullptr;
    });
    QString root = g_root->path();
    QDir().mkpath(root + QStringLiteral("/appdata"));
    QDir().mkpath(root + QStringLiteral("/user"));
    setenv("APPDATA", (root + QStringLiteral("/appdata")).toLocal8Bit().constData(), 1);
    setenv("DAZA_USER_DIR", (root + QStringLiteral("/user")).toLocal8Bit().constData(), 1);
    setenv("HOME", root.toLocal8Bit().constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_GSTREAMER_PLAYBIN_AUDIOSINK", "fakesink", 1);
    setenv("NO_PROXY", "*", 1);
    for (const char* v : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        unsetenv(v);
    hand_on_sanitizer_settings();
}

QString temp_root() { return g_root ? g_root->path() : QDir::tempPath(); }

QString fresh_appdata() {
    QString dir = temp_root() + QStringLiteral("/appdata-") + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(dir);
    setenv("APPDATA", dir.toLocal8Bit().constData(), 1);
    return dir + QStringLiteral("/VelkVDaza");
}

}  // namespace daza::test

#include "test_env.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace daza::test {

namespace {
QTemporaryDir* g_root = nullptr;

// Tests that need a machine-wide resource (the core's fixed ports 127.0.0.1:10808/10809) name it in
// DAZA_TEST_MACHINE_LOCK. CTest's resource lock only orders the tests of one run; two runs on one
// machine (two checkouts, two users) queue on a lock file in /tmp instead. The lock is held until the
// process ends; the descriptor is closed on exec, so a child that outlives the test cannot keep it.
void hold_machine_lock() {
    const char* name = std::getenv("DAZA_TEST_MACHINE_LOCK");
    if (!name || !*name) return;
    const std::string path = std::string("/tmp/velk-v-daza-test-") + name + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::fprintf(stderr, "test lock %s: cannot open (%d)\n", path.c_str(), errno);
        return;
    }
    ::fchmod(fd, 0666);  // another user's run must be able to take it too; fails harmlessly if not ours
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}
}  // namespace

void prepare_environment() {
    hold_machine_lock();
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
}

QString temp_root() { return g_root ? g_root->path() : QDir::tempPath(); }

QString fresh_appdata() {
    QString dir = temp_root() + QStringLiteral("/appdata-") + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(dir);
    setenv("APPDATA", dir.toLocal8Bit().constData(), 1);
    return dir + QStringLiteral("/VelkVDaza");
}

}  // namespace daza::test

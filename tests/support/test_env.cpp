#include "test_env.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdlib>

namespace daza::test {

namespace {
QTemporaryDir* g_root = nullptr;
}

void prepare_environment() {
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

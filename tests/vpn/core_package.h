#pragma once
// A test package folder holding the fake core as bin/xray.exe with its manifest, and the
// switches that steer the fake core.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QString>
#include <QUuid>

#include <cstdlib>

#include "support/test_env.h"

namespace daza::test {

inline QString fake_core_binary() { return QStringLiteral(DAZA_BINARY_DIR "/tests/vpn/fake_core/daza_fake_core"); }

// Lays out <temp>/pkg-<id>/bin/xray.exe (a copy of the fake core), MANIFEST.json with its
// SHA-256 and the core's data files, points DAZA_PACKAGE_DIR there and gives the core's
// path.
inline QString make_core_package() {
    QString pkg = temp_root() + QStringLiteral("/pkg-") + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(pkg + QStringLiteral("/bin"));
    QString core = pkg + QStringLiteral("/bin/xray.exe");
    QFile::copy(fake_core_binary(), core);
    QFile::setPermissions(core, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile f(core);
    f.open(QIODevice::ReadOnly);
    QByteArray hex = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
    QFile m(pkg + QStringLiteral("/bin/MANIFEST.json"));
    m.open(QIODevice::WriteOnly);
    m.write("{\"sha256\": \"" + hex + "\"}");
    m.close();
    // The core's data files ship beside it; their content does not matter to the fake core.
    for (const char* data : {"geoip.dat", "geosite.dat"}) {
        QFile d(pkg + QStringLiteral("/bin/") + QLatin1String(data));
        d.open(QIODevice::WriteOnly);
        d.write("fake");
    }
    setenv("DAZA_PACKAGE_DIR", pkg.toLocal8Bit().constData(), 1);
    return core;
}

inline void clear_fake_switches() {
    for (const char* v : {"DAZA_FAKE_VERSION", "DAZA_FAKE_FAIL_PORTS", "DAZA_FAKE_FAIL_LINE", "DAZA_FAKE_PRINT",
                          "DAZA_FAKE_ONLY_SOCKS", "DAZA_FAKE_CHECK_STATUS", "DAZA_FAKE_IGNORE_TERM",
                          "DAZA_FAKE_SPAWN_LOG", "DAZA_FAKE_HOLD_CHECK", "DAZA_FAKE_NOTE_KNOCKS"})
        unsetenv(v);
}

}  // namespace daza::test

// The program itself: a start offscreen with its own data folder, and a second copy.
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace daza {
namespace {

const QString kProgram = QStringLiteral(DAZA_BINARY_DIR "/velk_v_daza");

struct Sandbox {
    QTemporaryDir root;
    QString appdata() const { return root.path() + QStringLiteral("/appdata"); }
    QString log() const { return appdata() + QStringLiteral("/VelkVDaza/daza.log"); }
    QByteArray log_bytes() const {
        QFile f(log());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void write_session(const QByteArray& json) const {
        QDir().mkpath(appdata() + QStringLiteral("/VelkVDaza"));
        QFile f(appdata() + QStringLiteral("/VelkVDaza/session.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    }
    QProcessEnvironment env(int quit_after_ms) const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("APPDATA"), appdata());
        e.insert(QStringLiteral("DAZA_USER_DIR"), root.path() + QStringLiteral("/user"));
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.insert(QStringLiteral("DAZA_QUIT_AFTER_MS"), QString::number(quit_after_ms));
        e.remove(QStringLiteral("DAZA_PACKAGE_DIR"));
        // The radio page asks the directory's mirrors 0.4 s after start: keep them on this
        // machine, where nothing listens.
        for (const char* mirror : {"DAZA_RADIO_MIRROR1_OVERRIDE", "DAZA_RADIO_MIRROR2_OVERRIDE",
                                   "DAZA_RADIO_MIRROR3_OVERRIDE"})
            e.insert(QString::fromLatin1(mirror), QStringLiteral("http://127.0.0.1:1"));
        return e;
    }
};

TEST(StartUp, OpensLogsAndQuitsCleanly) {
    for (const char* session : {"", R"({"lang": "en", "theme": "daza"})", "not json at all"}) {
        SCOPED_TRACE(session);
        Sandbox box;
        if (*session) box.write_session(session);
        QProcess p;
        p.setProcessEnvironment(box.env(300));
        p.start(kProgram, QStringList());
        ASSERT_TRUE(p.waitForFinished(60000)) << p.errorString().toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const QByteArray want = QString::fromUtf8(u8"--- [Velk V Daza] OPEN START ---\r\n"
                                                  u8"FOUND — room: Velk V Daza\r\n"
                                                  u8"--- [Velk V Daza] OPEN COMPLETE ---\r\n")
                                    .toUtf8();
        // The tonight shelf and the radio's top stations are asked for at start (no service
        // answers here); their lines may come in between. Everything else is exactly the
        // start's own lines.
        QByteArray rest;
        int kept_aside = 0;
        for (const QByteArray& line : box.log_bytes().split('\n')) {
            const QString l = QString::fromUtf8(line).trimmed();
            // A session file that cannot be read is kept aside, and the log says so.
            if (l.startsWith(QString::fromUtf8(u8"WRITTEN — session file that could not be read kept aside: "))) {
                ++kept_aside;
                continue;
            }
            if (l.startsWith(QStringLiteral("--- [Velk V Daza] SHELF ")) || l.startsWith(QString::fromUtf8(u8"FOUND — tracks: ")) ||
                l.startsWith(QString::fromUtf8(u8"FAILED — shelf http ")) ||
                l.startsWith(QStringLiteral("--- [Velk V Daza] RADIO ")))
                continue;
            if (!line.isEmpty()) rest += line + '\n';
        }
        EXPECT_EQ(rest, want);
        EXPECT_EQ(kept_aside, std::string(session) == "not json at all" ? 1 : 0);
        // The same lines went to the standard output.
        EXPECT_TRUE(p.readAllStandardOutput().contains("FOUND"));
    }
}

TEST(StartUp, SecondCopyLeavesAtOnceWithoutALogLine) {
    Sandbox box;
    QProcess first;
    first.setProcessEnvironment(box.env(60000));
    first.start(kProgram, QStringList());
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return box.log_bytes().contains("OPEN COMPLETE"); }, 60000));
    // The first copy's own start is over once its radio request has ended too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return box.log_bytes().contains("RADIO COMPLETE"); }, 60000));
    const QByteArray before = box.log_bytes();

    QProcess second;
    second.setProcessEnvironment(box.env(60000));
    second.start(kProgram, QStringList());
    ASSERT_TRUE(second.waitForFinished(30000)) << "the second copy kept running";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());
    EXPECT_EQ(box.log_bytes(), before);

    first.terminate();
    first.waitForFinished(10000);
    if (first.state() != QProcess::NotRunning) {
        first.kill();
        first.waitForFinished(5000);
    }
}

}  // namespace
}  // namespace daza

#pragma once
// For the few tests that look at what a process has done since it began (a library mapped,
// a bitmap read once a run): the test runs again, alone, in a child process of its own, so
// the tests before it in the same program cannot have done it already.
//
//   TEST(Suite, Name) {
//       if (!daza::test::in_fresh_process()) return;  // the child ran the body; its result is ours
//       ...
//   }

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace daza::test {

// True in the child: the caller goes on with the test's body. False in the parent, after the
// child has run the test alone; a failure of the child is reported as the parent's.
inline bool in_fresh_process() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(info->name());
    const char* const kMarker = "DAZA_TEST_FRESH_PROCESS";
    if (qgetenv(kMarker) == name.toUtf8()) return true;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kMarker), name);
    // A machine-wide lock the parent holds covers the child as well (test_env.cpp).
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--gtest_filter=") + name});
    if (!child.waitForStarted(30000)) {
        ADD_FAILURE() << "the test's own process did not start: " << child.errorString().toStdString();
        return false;
    }
    QByteArray out;
    while (child.state() != QProcess::NotRunning) {
        child.waitForReadyRead(1000);
        out += child.readAll();
    }
    out += child.readAll();
    const bool ran = out.contains("[  PASSED  ] 1 test");
    EXPECT_TRUE(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && ran)
        << "the test failed in a process of its own:\n"
        << out.toStdString();
    return false;
}

}  // namespace daza::test

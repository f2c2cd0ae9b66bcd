// One copy per user: the lock, and a second copy bringing the first window forward.
#include "shell/single_instance.h"

#include "base/paths.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace daza {
namespace {

// A top-level window carrying the program's title, as the main window does.
struct TitledWindow : QWidget {
    TitledWindow() { setWindowTitle(QStringLiteral("Velk V Daza")); }
};

TEST(SingleInstance, FirstCopyTakesTheLockAndKeepsIt) {
    EXPECT_FALSE(_already_running());
    EXPECT_TRUE(QFileInfo::exists(user_state_dir() + QStringLiteral("/single-instance.lock")));
    // Asking again in the same copy does not make it its own second copy.
    EXPECT_FALSE(_already_running());
}

TEST(SingleInstance, RaiseRestoresAMinimisedWindowAndPrefersItOverTheCrashBox) {
    RaiseListener listener;
    ASSERT_TRUE(listener.listening());
    QMessageBox box;  // the crash box carries the same title
    box.setWindowTitle(QStringLiteral("Velk V Daza"));
    box.show();
    TitledWindow w;
    w.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isMinimized(); }, 30000));
    EXPECT_EQ(window_to_raise(), &w);

    _raise_existing();  // what a second copy does
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isMinimized() && w.isVisible(); }, 30000));
}

TEST(SingleInstance, MaximisedWindowComesBackAtNormalSize) {
    RaiseListener listener;
    TitledWindow w;
    w.showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isMaximized(); }, 30000));
    _raise_existing();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isMaximized(); }, 30000));
}

TEST(SingleInstance, NoRunningWindowRaisesNothingAndDoesNotFail) {
    EXPECT_EQ(window_to_raise(), nullptr);
    RaiseListener listener;
    EXPECT_NO_THROW(_raise_existing());
    QTest::qWait(50);
    // Nobody listening at all: still quiet.
    EXPECT_NO_THROW(_raise_existing());
}

}  // namespace
}  // namespace daza

// Crash files, their redaction, the crash box and the hook behind every handler.
#include "shell/crash_hook.h"
#include "lang/i18n.h"
#include "support/test_env.h"
#include "transport/data_dir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace daza {
namespace {

// An unreadable or missing file comes back as empty bytes, just like an empty one. A check that
// something is absent from a file therefore also passes when the file was never written.
QByteArray read_all(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

// Gives bare file names, sorted, so callers put the folder back in front before reading one. A
// folder that doesn't exist gives an empty list.
QStringList crash_files(const QString& dir) {
    return QDir(dir + QStringLiteral("/crash")).entryList(QDir::Files, QDir::Name);
}

// The box and the sender, replaced for the length of a test.
struct Seams {
    int boxes = 0;
    QString text, caption;
    // What the replaced box returns as the user's choice: true makes the hook go on to the sender,
    // false ends it at the box.
    bool press_send = false;
    QStringList sent;
    QString kind;
    // Both callbacks capture this, so the object has to stay where it was built for as long as
    // they are installed.
    Seams() {
        set_crash_box([this](const QString& t, const QString& c) {
            ++boxes;
            text = t;
            caption = c;
            return press_send;
        });
        set_crash_sender([this](const QString& t, const QString& k) {
            sent << t;
            kind = k;
        });
    }
    // Without this reset the callbacks would point at a dead object, and a later test that needs
    // the real box would not get it.
    ~Seams() {
        set_crash_box(nullptr);
        set_crash_sender(nullptr);
    }
};

TEST(CrashFile, VersionLineThenTheLastEightyLinesWithCrLf) {
    QString dir = test::fresh_appdata();
    QStringList report;
    for (int i = 1; i <= 100; ++i) report << QStringLiteral("line %1").arg(i);
    QString path = _write_crash(report.join(QLatin1Char('\n')) + QLatin1Char('\n'));

    QFileInfo fi(path);
    EXPECT_EQ(QDir::fromNativeSeparators(fi.absolutePath()), dir + QStringLiteral("/crash"));
    // The name has eight digits, a dash and six digits, so it carries nothing finer than a second.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{8}-\\d{6}\\.txt$")).match(fi.fileName()).hasMatch())
        << fi.fileName().toStdString();
    QByteArray want = "version 1.6.2\r\n" + report.mid(20).join(QStringLiteral("\r\n")).toUtf8();
    EXPECT_EQ(read_all(path), want);
}

// One marker anywhere replaces the whole line, whatever the letter case. The false cases fix the
// limits: "key" counts only with the equals sign right after it, and a colon needs both slashes.
TEST(CrashFile, SensitiveLinesAreRedacted) {
    struct Case {
        const char* line;
        bool redacted;
    } cases[] = {
        {"GET https://example.invalid/x failed", true},
        {"vless://uuid@host:443", true},
        {"see ://", true},
        {"the PassWord was wrong", true},
        {"monkey=banana", true},  // "key=" at the end of a longer word
        {"xpbkx", true},          // "pbk" inside a longer word
        {"PBK", true},
        {"KEY=1", true},
        {"keys are fine", false},
        {"key = spaced", false},
        {"http:/almost", false},
        {"pass word", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(redact_line(QString::fromUtf8(c.line)),
                  c.redacted ? QStringLiteral("redacted") : QString::fromUtf8(c.line))
            << c.line;

    QString dir = test::fresh_appdata();
    QString path = _write_crash(QStringLiteral("first\r\nurl https://a.b/c\rsecond\x0bthird") + QChar(0x2028) +
                                QStringLiteral("fourth\nkey=x\n"));
    Q_UNUSED(dir);
    // Every line-break kind splits; CR LF counts once; the breaks are dropped.
    EXPECT_EQ(read_all(path), QByteArray("version 1.6.2\r\nfirst\r\nredacted\r\nsecond\r\nthird\r\nfourth\r\nredacted"));
}

TEST(CrashFile, ReportLinesFollowTheLineBreakRules) {
    // A null string gives no lines at all, not one empty line, while an empty line between two
    // breaks is kept.
    EXPECT_EQ(report_lines(QString()), QStringList());
    EXPECT_EQ(report_lines(QStringLiteral("a\n")), QStringList{QStringLiteral("a")});
    EXPECT_EQ(report_lines(QStringLiteral("a\n\nb")), (QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")}));
    // The literal is split after \x1c because a hex escape takes every hex digit that follows, and
    // the letter c is one. The separator at the very end adds no empty line.
    EXPECT_EQ(report_lines(QStringLiteral("a\r\nb\x1c" "c") + QChar(0x85) + QStringLiteral("d") + QChar(0x2029)),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
}

TEST(CrashFile, SecondCrashInTheSameSecondReplacesTheFirst) {
    QString dir = test::fresh_appdata();
    // Retry if the clock ticks over between the two writes.
    for (int attempt = 0; attempt < 5; ++attempt) {
        QString a = _write_crash(QStringLiteral("first"));
        QString b = _write_crash(QStringLiteral("second"));
        // Different names mean the second changed between the writes. Both files go, so that the
        // next attempt can still expect exactly one file in the folder.
        if (a != b) {
            QFile::remove(a);
            QFile::remove(b);
            continue;
        }
        EXPECT_EQ(crash_files(dir).size(), 1);
        EXPECT_EQ(read_all(b), QByteArray("version 1.6.2\r\nsecond"));
        return;
    }
    FAIL() << "clock kept ticking over";
}

TEST(CrashHook, ErrorInATimerHandlerIsReportedAndTheLoopGoesOn) {
    QString dir = test::fresh_appdata();
    install_crash_hook();
    Seams seams;
    bool later = false;
    // The throwing timer is due first and the flag's timer 20 ms later, so the flag can only be
    // set if the event loop outlived the exception.
    QTimer::singleShot(0, qApp, [] { throw std::runtime_error("boom in a timer"); });
    QTimer::singleShot(20, qApp, [&] { later = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return later; }, 30000));

    EXPECT_EQ(seams.boxes, 1);
    EXPECT_EQ(seams.text, t("crashed"));
    EXPECT_EQ(seams.caption, t("send_support"));
    EXPECT_TRUE(seams.sent.isEmpty());
    QStringList files = crash_files(dir);
    ASSERT_EQ(files.size(), 1);
    QByteArray body = read_all(dir + QStringLiteral("/crash/") + files.first());
    EXPECT_TRUE(body.startsWith("version 1.6.2\r\n"));
    // The type and message close the file, and the same text closes the log line checked below.
    // The lines between the version and the error are left unchecked.
    EXPECT_TRUE(body.endsWith("\r\nstd::runtime_error: boom in a timer")) << body.constData();
    QByteArray logged = read_all(dir + QStringLiteral("/daza.log"));
    EXPECT_TRUE(logged.endsWith(QString::fromUtf8(u8"FAILED — crash: std::runtime_error: boom in a timer\r\n").toUtf8()))
        << logged.constData();
}

TEST(CrashHook, ErrorInAQueuedSlotCallIsCaughtToo) {
    test::fresh_appdata();
    install_crash_hook();
    Seams seams;
    QObject target;
    // Throws an int, which has no what() and isn't a std::exception, and arrives as a posted call
    // instead of a timer event. The target has to live through the wait, since Qt drops calls
    // queued for a destroyed object.
    QMetaObject::invokeMethod(&target, [] { throw 42; }, Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seams.boxes == 1; }, 30000));
}

TEST(CrashHook, ErrorInAnotherThreadsLoopOpensNoBoxAndThatLoopGoesOn) {
    QString dir = test::fresh_appdata();
    install_crash_hook();
    Seams seams;
    QThread worker;
    worker.start();
    QObject target;
    // Queued calls run in the thread their receiver belongs to, so this move is what makes both
    // lambdas run in the worker's loop.
    target.moveToThread(&worker);
    std::atomic<bool> later{false};
    QMetaObject::invokeMethod(&target, [] { throw std::runtime_error("boom in a worker"); }, Qt::QueuedConnection);
    // Calls queued for one receiver run in order, so this one runs after the throw and shows that
    // the worker's loop carried on. The flag is atomic because one thread writes it and another
    // reads it.
    QMetaObject::invokeMethod(&target, [&] { later = true; }, Qt::QueuedConnection);
    // The result is kept and checked only after the thread has stopped. An ASSERT here would
    // return early and destroy a QThread that is still running, which aborts the program.
    const bool went_on = QTest::qWaitFor([&] { return later.load(); }, 30000);
    worker.quit();
    worker.wait();
    EXPECT_TRUE(went_on);
    // A box belongs to the UI thread only; the worker's error reaches the standard error stream.
    EXPECT_EQ(seams.boxes, 0);
    EXPECT_TRUE(crash_files(dir).isEmpty());
}

TEST(CrashHook, OnlyTheActiveWindowHasAClientToSendWith) {
    QWidget main_window, other;
    main_window.show();
    other.show();
    QApplication::setActiveWindow(&main_window);
    EXPECT_TRUE(is_active_window(&main_window));
    EXPECT_FALSE(is_active_window(&other));
    EXPECT_FALSE(is_active_window(nullptr));
    // The user switched to another application: no window of ours is active.
    QApplication::setActiveWindow(nullptr);
    EXPECT_FALSE(is_active_window(&main_window));
}

TEST(CrashHook, SendGoesToTheSenderRedactedAndCut) {
    QString dir = test::fresh_appdata();
    Seams seams;
    seams.press_send = true;
    QStringList report;
    for (int i = 1; i <= 60; ++i) report << (i == 50 ? QStringLiteral("token key=abc") : QStringLiteral("frame %1").arg(i));
    run_crash_hook(report.join(QLatin1Char('\n')));
    ASSERT_EQ(seams.sent.size(), 1);
    EXPECT_EQ(seams.kind, QStringLiteral("crash"));
    QStringList lines = seams.sent.first().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 40);
    EXPECT_EQ(lines.first(), QStringLiteral("frame 21"));
    EXPECT_EQ(lines[29], QStringLiteral("redacted"));
    EXPECT_EQ(lines.last(), QStringLiteral("frame 60"));
    EXPECT_FALSE(seams.sent.first().contains(QStringLiteral("abc")));
}

TEST(CrashHook, NoCrashFolderMeansNoBox) {
    QString dir = test::fresh_appdata();
    QDir().mkpath(dir);
    // A plain file takes the folder's name, so the folder can't be created. The parent directory
    // is made first because opening a file doesn't create it.
    QFile blocker(dir + QStringLiteral("/crash"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Seams seams;
    EXPECT_THROW(_write_crash(QStringLiteral("x")), std::exception);
    // The same failed write that throws from _write_crash must not escape from here, as an
    // exception would fail the test.
    run_crash_hook(QStringLiteral("heading\nstd::logic_error: no folder"));
    EXPECT_EQ(seams.boxes, 0);
    // The log line is written all the same.
    EXPECT_TRUE(read_all(dir + QStringLiteral("/daza.log")).contains("FAILED"));
}

// A report of nothing but white space leaves no error line to log, yet the user still gets the
// box.
TEST(CrashHook, EmptyReportWritesNoLogLine) {
    QString dir = test::fresh_appdata();
    Seams seams;
    run_crash_hook(QStringLiteral("  \n "));
    EXPECT_FALSE(read_all(dir + QStringLiteral("/daza.log")).contains("FAILED"));
    EXPECT_EQ(seams.boxes, 1);
}

TEST(CrashBox, TheRealBoxInEitherLanguage) {
    struct Case {
        const char* lang;
        QString text, send;
    } cases[] = {
        {"en", QStringLiteral("The app hit a problem. A crash report was saved."), QStringLiteral("Send to support")},
        {"fa", QString(), QString()},  // filled from the table below
    };
    // The comma operator switches the language before t() reads it, and the next line relies on
    // Persian still being set. Both fill the second case by index, so the order of the table
    // matters.
    cases[1].text = (set_lang(QStringLiteral("fa")), t("crashed"));
    cases[1].send = t("send_support");
    for (const Case& c : cases) {
        set_lang(QString::fromLatin1(c.lang));
        test::fresh_appdata();
        QString title, text, send;
        int buttons = 0;
        // Starts as true, as the title starts empty and the button count at zero, so that a box
        // the timer never saw fails the checks.
        bool has_icon = true;
        // Look at the box once it is up, then close it with Escape.
        QTimer poll;
        // run_crash_hook doesn't return while the box is up, so the box is inspected from a timer
        // that fires inside the box's own event loop. A tick that finds no message box yet just
        // waits for the next one.
        QObject::connect(&poll, &QTimer::timeout, qApp, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            poll.stop();
            title = box->windowTitle();
            text = box->text();
            buttons = box->buttons().size();
            has_icon = box->icon() != QMessageBox::NoIcon;
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::ActionRole) send = b->text();
            // Comes last because it closes the box; everything needed from it has been copied out
            // by now.
            QTest::keyClick(box, Qt::Key_Escape);
        });
        poll.start(20);
        set_crash_sender([](const QString&, const QString&) { ADD_FAILURE() << "sent after Close"; });
        run_crash_hook(QStringLiteral("std::runtime_error: shown"));
        set_crash_sender(nullptr);
        EXPECT_EQ(title, QStringLiteral("Velk V Daza"));
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(send, c.send);
        EXPECT_EQ(buttons, 2);
        EXPECT_FALSE(has_icon);
    }
    // The current language is shared by all tests in the process, so it is set explicitly here
    // instead of depending on which case ran last.
    set_lang(QStringLiteral("fa"));
}

TEST(CrashReport, NamesTheTypeAndMessageLast) {
    try {
        throw std::invalid_argument("bad value");
    } catch (...) {
        // std::current_exception() is null outside a handler, so the report is built inside the
        // catch block.
        QString r = error_report(std::current_exception());
        QStringList lines = report_lines(r);
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines.last(), QStringLiteral("std::invalid_argument: bad value"));
    }
    try {
        throw 7;
    } catch (...) {
        // A thrown value without a message still gets the type name, the colon and the space, and
        // line splitting keeps that trailing space.
        EXPECT_EQ(report_lines(error_report(std::current_exception())).last(), QStringLiteral("int: "));
    }
}

}  // namespace
}  // namespace daza

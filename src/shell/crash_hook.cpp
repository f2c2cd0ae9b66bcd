/*
 * Turns an escaped exception into a text report and carries that report through the log, a file, a
 * message box and an optional sender. error_report() makes the text, and run_crash_hook() takes it
 * through the steps, with report_lines() and redact_line() preparing what is logged, stored or
 * sent. The box and the sender are replaceable callbacks shared under one mutex. Installing the
 * hook only sets a flag, which the code that catches the exception has to check.
 */
#include "shell/crash_hook.h"

#include "base/text.h"
#include "base/version.h"
#include "platform/shell_os.h"
#include "lang/i18n.h"
#include "transport/data_dir.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <typeinfo>

#if defined(__GNUC__)
#include <cxxabi.h>
#endif

namespace daza {

namespace {

std::atomic<bool> g_installed{false};
std::mutex g_hook_mutex;
// While this is empty, run_crash_hook() falls back to show_box(); while g_sender is empty, it
// prints a notice instead of sending.
CrashBox g_box;
CrashSender g_sender;

QString type_name(const std::type_info* ti) {
    if (!ti) return QStringLiteral("unknown error");
#if defined(__GNUC__)
    int status = 0;
    // The demangled name is allocated with malloc, so it is released with free() once copied; on
    // failure the raw name is used.
    char* name = abi::__cxa_demangle(ti->name(), nullptr, nullptr, &status);
    if (status == 0 && name) {
        QString out = QString::fromUtf8(name);
        std::free(name);
        return out;
    }
    std::free(name);
#endif
    return QString::fromUtf8(ti->name());
}

bool show_box(const QString& text, const QString& send_caption) {
    QMessageBox box;
    box.setWindowTitle(QString::fromUtf8(APP_NAME));
    box.setText(text);
    box.setIcon(QMessageBox::NoIcon);
    QPushButton* send = box.addButton(send_caption, QMessageBox::ActionRole);
    box.addButton(QMessageBox::Close);
    box.setEscapeButton(QMessageBox::Close);
    box.exec();
    // Only a click on the send button gives true; Close and Escape both count as a refusal.
    return box.clickedButton() == send;
}

bool is_break(char32_t c) {
    switch (c) {
        case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x1C: case 0x1D: case 0x1E:
        case 0x85: case 0x2028: case 0x2029:
            return true;
        default:
            return false;
    }
}

QStringList redacted_lines(const QString& report) {
    QStringList out;
    // Splitting comes before redacting, so a match hides its own line and leaves the others
    // readable.
    for (const QString& l : report_lines(report)) out << redact_line(l);
    return out;
}

}  // namespace

QString error_report(std::exception_ptr e) {
    QString last;
    try {
        // Rethrowing is the way to reach the type and message behind the pointer; a null pointer
        // throws nothing and gives "unknown error".
        if (e) std::rethrow_exception(e);
        last = QStringLiteral("unknown error");
    } catch (const std::exception& ex) {
        last = type_name(&typeid(ex)) + QStringLiteral(": ") + QString::fromUtf8(ex.what());
    } catch (...) {
#if defined(__GNUC__)
        // Something thrown that isn't a std::exception has no message to read, so only its type is
        // named.
        last = type_name(abi::__cxa_current_exception_type()) + QStringLiteral(": ");
#else
        last = QStringLiteral("unknown error: ");
#endif
    }
    QStringList lines{QStringLiteral("Unhandled error; call stack where it was caught (outermost first):")};
    for (const std::string& f : os::call_stack(1)) lines << QStringLiteral("  ") + QString::fromStdString(f);
    lines << last;
    return lines.join(QLatin1Char('\n'));
}

QStringList report_lines(const QString& report) {
    QStringList out;
    QString cur;
    const QVector<uint> cps = report.toUcs4();
    for (int i = 0; i < cps.size(); ++i) {
        char32_t c = cps[i];
        if (is_break(c)) {
            out << cur;
            cur.clear();
            // CR LF is one break: for "a\r\nb" the CR ends "a" and the LF is skipped, giving "a"
            // and "b" with no empty line between them.
            if (c == 0x0D && i + 1 < cps.size() && cps[i + 1] == 0x0A) ++i;
        } else {
            cur += QString::fromUcs4(&c, 1);
        }
    }
    // Empty lines inside the text are kept, so "a\n\nb" gives three lines; an empty report gives
    // none.
    if (!cur.isEmpty()) out << cur;
    return out;
}

QString redact_line(const QString& line) {
    if (line.contains(QLatin1String("://"))) return QStringLiteral("redacted");
    // Lower-casing a copy makes the match ignore case and leaves the returned line as it was:
    // "API_KEY=1" contains "key=" and is redacted.
    QString low = line.toLower();
    for (const char* word : {"password", "pbk", "key="})
        if (low.contains(QLatin1String(word))) return QStringLiteral("redacted");
    return line;
}

QString _write_crash(const QString& report) {
    QString dir = QDir(daza_dir()).filePath(QStringLiteral("crash"));
    if (!QDir().mkpath(dir)) throw std::runtime_error("cannot create the crash folder");
    QStringList lines = redacted_lines(report);
    // The end is kept because the type and message stand there: of 100 lines, mid(20) drops the
    // first 20.
    if (lines.size() > 80) lines = lines.mid(lines.size() - 80);
    // Local time, ASCII digits whatever the user's locale.
    QString name = QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyyMMdd-HHmmss")) +
                   QStringLiteral(".txt");
    QString path = QDir::toNativeSeparators(QDir(dir).filePath(name));
    QByteArray body = QByteArray("version ") + VERSION + "\r\n" + lines.join(QStringLiteral("\r\n")).toUtf8();
    // Binary mode keeps the CR LF pairs as written; text mode on Windows would add a second CR to
    // each.
    std::ofstream f(std::filesystem::u8path(path.toStdString()), std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot write the crash file");
    f.write(body.constData(), body.size());
    f.close();
    // Closing flushes the buffer, so a failed write, such as on a full disk, may show only now.
    if (!f) throw std::runtime_error("cannot write the crash file");
    return path;
}

void set_crash_box(CrashBox box) {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    g_box = std::move(box);
}

void set_crash_sender(CrashSender sender) {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    g_sender = std::move(sender);
}

// The null check matters when no window is active: activeWindow() is then null too and would equal
// a null `w`.
bool is_active_window(const QWidget* w) { return w && QApplication::activeWindow() == w; }

void run_crash_hook(const QString& report) {
    // The log line has its own try block, so a failure here doesn't stop the crash file and the
    // box.
    try {
        QString trimmed = trim_ws(report);
        if (!trimmed.isEmpty()) {
            QStringList lines = report_lines(trimmed);
            // Trimming first makes the last line the one with the type and message, not a blank
            // one.
            if (!lines.isEmpty()) log(QStringLiteral("FAILED — crash: ") + redact_line(lines.last()));
        }
    } catch (...) {
    }
    try {
        // The file is written before the box opens, so it exists whatever the user answers; if
        // writing throws, neither box nor sender runs.
        _write_crash(report);
        CrashBox box;
        {
            // The callback is copied under the lock and called without it. The box can run an
            // event loop, and an error there may enter this hook again, which would deadlock on a
            // mutex still held.
            std::lock_guard<std::mutex> lock(g_hook_mutex);
            box = g_box;
        }
        bool send = box ? box(t("crashed"), t("send_support")) : show_box(t("crashed"), t("send_support"));
        if (send) {
            CrashSender sender;
            {
                std::lock_guard<std::mutex> lock(g_hook_mutex);
                sender = g_sender;
            }
            QStringList lines = redacted_lines(report);
            if (lines.size() > 40) lines = lines.mid(lines.size() - 40);
            if (sender) {
                sender(lines.join(QLatin1Char('\n')), QStringLiteral("crash"));
            } else {
                std::fputs("crash report not sent: no service client in this build\n", stderr);
            }
        }
    } catch (...) {
        // Folder, file, box or sender failed: the rest of the block is skipped.
    }
    // This runs whatever happened above, so the report reaches standard error even when the file
    // or the box failed.
    QByteArray err = report.toUtf8();
    std::fwrite(err.constData(), 1, err.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void install_crash_hook() { g_installed.store(true); }

bool crash_hook_installed() { return g_installed.load(); }

}  // namespace daza

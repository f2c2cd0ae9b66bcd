#pragma once
// What happens when an error escapes to the top of the UI thread: a log line, a crash
// file in the data folder, a message box offering to send the report to support.

#include <QString>
#include <QStringList>

class QWidget;

#include <exception>
#include <functional>

namespace daza {

// The report of the error being handled (call inside a catch block, or with the
// captured pointer): a heading, the call stack where it was caught (outermost first)
// when the platform can give it, and last "<type>: <message>".
QString error_report(std::exception_ptr e);

// Lines of a report, split at every line break (LF, CR, CR LF, VT, FF, FS, GS, RS,
// NEL, U+2028, U+2029); a final break adds no empty line.
QStringList report_lines(const QString& report);

// A line holding "://", or "password", "pbk" or "key=" in any case, becomes "redacted".
QString redact_line(const QString& line);

// Writes crash/<yyyyMMdd-HHmmss>.txt in the data folder: "version 1.6.2", then the last
// 80 redacted lines, CR LF between lines and none after the last. Gives its path;
// every failure (folder, file) is thrown.
QString _write_crash(const QString& report);

// The box: gets the text and the send button's caption; true when the user chose to
// send. The default shows a modal message box titled "Velk V Daza".
using CrashBox = std::function<bool(const QString& text, const QString& send_caption)>;
void set_crash_box(CrashBox box);

// Sends a report to support. Called on the UI thread when the user asks for it, with
// the last 40 redacted lines joined by LF and the kind "crash". It must not block: the
// service client looks at the active window's account there and posts the report on a
// background job. Unset (no service client in this build): nothing is sent.
using CrashSender = std::function<void(const QString& text, const QString& kind)>;
void set_crash_sender(CrashSender sender);

// True when `w` is the application's active window (the top-level window with the
// keyboard focus) at this moment. Only that window's service client may send: with
// another window in front, or another application, nothing is sent.
bool is_active_window(const QWidget* w);

// The hook for one report: log line, crash file, box, optional send, then the report
// on the standard error stream. Never throws.
void run_crash_hook(const QString& report);

// From start-up on, errors escaping event, signal and timer handlers reach the hook.
void install_crash_hook();
bool crash_hook_installed();

}  // namespace daza

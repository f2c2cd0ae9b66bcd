/*
 * Prepares the log's tail in two steps, first by lines and then by characters; both cuts drop the
 * oldest text.
 */
#include "settings/log_report.h"

#include "base/text.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace daza {

QString log_excerpt(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    const QString text = decode_utf8(f.readAll());
    // Checked after the read, because readAll itself does not report a failure.
    if (f.error() != QFileDevice::NoError) return QString();
    // The CR LF pair stands first, so it counts as one break and not two.
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\n\r\v\f\x1c\x1d\x1e\u0085\u2028\u2029]"));
    QStringList lines = text.split(breaks);
    // A final line break ends the last line; it does not start an empty one.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    // Of 200 lines, mid(120) keeps the last 80.
    if (lines.size() > LOG_LINES) lines = lines.mid(lines.size() - LOG_LINES);
    return lines.join(QLatin1Char('\n'));
}

QString log_report_text(const QString& excerpt) {
    const QString text = excerpt.isEmpty() ? QStringLiteral("empty daza.log") : excerpt;
    return last_chars(trim_ws(text), LOG_REPORT_MAX);
}

}  // namespace daza

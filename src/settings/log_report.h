#pragma once
// The part of the log that goes to support with a log report.

#include <QString>

namespace daza {

inline constexpr int LOG_LINES = 80;
// The service keeps the first 800 characters of a report.
inline constexpr int LOG_REPORT_MAX = 800;

// The last 80 lines of the file joined by line feeds; empty when it cannot be read.
// Bytes that are not UTF-8 become U+FFFD.
QString log_excerpt(const QString& path);

// The report text: the excerpt (or "empty daza.log") without blanks at its ends, cut from
// its front to what the service keeps, so that the newest lines, the ones that show the
// problem, are the ones that arrive.
QString log_report_text(const QString& excerpt);

}  // namespace daza

#pragma once
// The per-user data folder and the log.

#include <QString>

#include <string>
#include <type_traits>

namespace daza {

// `VelkVDaza` in APPDATA when set and not empty, else in the home folder. Created
// (0700, with parents) when missing; throws std::runtime_error when it cannot be.
QString daza_dir();
QString cache_dir();
QString log_path();
QString session_path();

// A free name beside `path` for keeping a copy of that file aside: the same name, then the
// local time "yyyyMMdd-HHmmss" and ".bad" ("session.json.20261217-110512.bad"); "-2", "-3"
// and so on before ".bad" when that is taken, so an older kept copy is never replaced.
QString aside_path(const QString& path);

// One entry of daza.log: printed to standard output, then appended with CR LF line
// ends after a size rotation. Safe from any thread; file failures never escape. An entry
// longer than LOG_LINE_MAX characters is cut there and ends in an ellipsis.
void log(const QString& line);
void log(const std::string& line);
void log(const char* line);
// A number is logged in decimal digits.
template <typename T, typename = std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>
void log(T n) {
    log(QString::number(n));
}
// "--- [Velk V Daza] " + op + " " + phase + " ---"
void banner(const QString& op, const QString& phase);

// Size at which daza.log is rotated before the next entry.
constexpr qint64 LOG_ROTATE_BYTES = 1000000;
// The most characters of one entry: a text from outside never floods the log.
constexpr int LOG_LINE_MAX = 4000;

}  // namespace daza

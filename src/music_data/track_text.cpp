#include "music_data/track_text.h"

#include "base/text.h"

#include <QRegularExpression>

#include <cmath>
#include <optional>

namespace daza {

namespace {

std::optional<double> seconds_of(const Json& v) {
    // true and false are no durations, although JSON readers elsewhere count them as 1 and 0.
    if (v.is_number()) return v.get<double>();
    if (!v.is_string()) return std::nullopt;
    static const QRegularExpression number(QStringLiteral("^[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    const QString text = trim_ws(QString::fromStdString(v.get<std::string>()));
    if (!number.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const double x = text.toDouble(&ok);  // C locale; overflow gives inf, caught below
    if (!ok && !std::isinf(x)) return std::nullopt;
    return x;
}

}  // namespace

QString clock(const Json& seconds) {
    const std::optional<double> x = seconds_of(seconds);
    if (!x || !std::isfinite(*x)) return {};
    const double whole = std::trunc(*x);
    if (whole <= 0) return {};
    const double minutes = std::floor(whole / 60.0);
    const int rest = int(whole - minutes * 60.0);
    return QString::number(minutes, 'f', 0) + QLatin1Char(':') + QStringLiteral("%1").arg(rest, 2, 10, QLatin1Char('0'));
}

}  // namespace daza

/*
 * Converts the window rectangle between its stored JSON form and a QRect, and brings a rectangle
 * that lies off every screen back into view. Reading is all or nothing: each of the four entries
 * must become a 32-bit whole number, or the whole value is refused. The screen check is a separate
 * step on the resulting QRect.
 */
#include "window/geo.h"

#include "base/text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace daza {

namespace {

constexpr double LOW = double(std::numeric_limits<std::int32_t>::min());
constexpr double HIGH = double(std::numeric_limits<std::int32_t>::max());

// The range is tested before the cast, because converting an out-of-range or non-finite value to
// int is undefined.
std::optional<int> in_range(long double v) {
    if (!std::isfinite(double(v)) || v < LOW || v > HIGH) return std::nullopt;
    return int(v);
}

// Accepts an optional sign and plain digits: " -007 " gives -7, while "3.5", "+" and blank text
// are refused.
std::optional<int> whole_text(const QString& raw) {
    const QString s = trim_ws(raw);
    int i = 0;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) ++i;
    if (i == s.size()) return std::nullopt;
    for (int k = i; k < s.size(); ++k) {
        if (s[k] < QLatin1Char('0') || s[k] > QLatin1Char('9')) return std::nullopt;
    }
    // Leading zeros add nothing; past them, long digit runs are out of range anyway, so
    // stop before the conversion overflows.
    const bool negative = s[0] == QLatin1Char('-');
    while (i + 1 < s.size() && s[i] == QLatin1Char('0')) ++i;
    // Twelve digits always fit a qlonglong; in_range then makes the real 32-bit cut.
    if (s.size() - i > 12) return std::nullopt;
    bool ok = false;
    const qlonglong magnitude = s.mid(i).toLongLong(&ok);
    const qlonglong v = negative ? -magnitude : magnitude;
    if (!ok) return std::nullopt;
    return in_range(v);
}

std::optional<int> entry(const Json& v) {
    switch (v.type()) {
        case Json::value_t::boolean:
            return v.get<bool>() ? 1 : 0;
        case Json::value_t::number_integer:
            return in_range(v.get<std::int64_t>());
        case Json::value_t::number_unsigned:
            return in_range(v.get<std::uint64_t>());
        case Json::value_t::number_float:
            // Cut toward zero before the range test, so 12.9 gives 12 and 2147483647.5 still
            // passes.
            return in_range(std::trunc(v.get<double>()));
        case Json::value_t::string:
            return whole_text(QString::fromStdString(v.get<std::string>()));
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<QRect> saved_geometry(const Json& geo) {
    if (!geo.is_array() || geo.size() != 4) return std::nullopt;
    int n[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const auto v = entry(geo.at(i));
        if (!v) return std::nullopt;
        n[i] = *v;
    }
    // A rectangle keeps its far edges as whole numbers too: one that would run past the
    // 32-bit range cannot be represented, and counts as bad like its entries would.
    const long long right = (long long)n[0] + n[2] - 1;
    const long long bottom = (long long)n[1] + n[3] - 1;
    // For example, x 2147483000 with width 1000 ends at 2147483999, past the limit, and is
    // refused.
    if (!in_range(right) || !in_range(bottom)) return std::nullopt;
    return QRect(n[0], n[1], n[2], n[3]);
}

// The order must match the one saved_geometry() reads.
Json geometry_value(const QRect& r) {
    return Json::array({r.x(), r.y(), r.width(), r.height()});
}

// Any overlap with a screen, however small, leaves the rectangle as it is. Otherwise it is shrunk
// to fit the primary screen and centred: 2000 x 800 on a 1920 x 1040 screen at 0, 0 becomes 1920 x
// 800 at 0, 120.
QRect within_reach(const QRect& r, const QList<QRect>& screens, const QRect& primary) {
    for (const QRect& screen : screens) {
        if (screen.intersects(r)) return r;
    }
    if (screens.isEmpty() || primary.isEmpty()) return r;
    const int w = std::min(r.width(), primary.width());
    const int h = std::min(r.height(), primary.height());
    return QRect(primary.x() + (primary.width() - w) / 2, primary.y() + (primary.height() - h) / 2, w, h);
}

}  // namespace daza

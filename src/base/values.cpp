#include "base/values.h"

#include "base/text.h"

#include <QChar>
#include <QDateTime>
#include <QVector>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace daza {

namespace {

// Marks that paste in with ids copied from chats and profiles but are never part of one.
bool is_invisible(char32_t c) {
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
           c == 0xFEFF || c == 0x00A0;
}

QString from_ucs4(const QVector<uint>& cps) {
    return QString::fromUcs4(cps.constData(), cps.size());
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Checks the decimal real grammar: [sign] (digits [. digits] | . digits) [e [sign] digits].
bool is_decimal_real(const std::string& s) {
    size_t i = 0, n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t int_digits = 0, frac_digits = 0;
    while (i < n && is_ascii_digit(s[i])) ++i, ++int_digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && is_ascii_digit(s[i])) ++i, ++frac_digits;
    }
    if (int_digits + frac_digits == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exp_digits = 0;
        while (i < n && is_ascii_digit(s[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    return i == n;
}

// A decimal real text to a double; false when the text is not one or is not finite.
bool read_real(const QString& text, double& out) {
    std::string s = trim_ws(text).toStdString();
    if (!is_decimal_real(s)) return false;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    if (*first == '+') ++first;  // from_chars takes no plus sign
    double d = 0;
    auto r = std::from_chars(first, last, d, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Out of range is either an overflow (infinite, unusable) or an underflow, whose
        // whole part is 0. A negative exponent or no non-zero digit before the point means
        // the value is tiny.
        auto e = s.find_first_of("eE");
        bool neg_exp = e != std::string::npos && e + 1 < s.size() && s[e + 1] == '-';
        std::string whole = s.substr(0, s.find_first_of(".eE"));
        bool whole_zero = whole.find_first_of("123456789") == std::string::npos;
        if (neg_exp || whole_zero) {
            out = 0;
            return true;
        }
        return false;
    }
    if (r.ec != std::errc() || r.ptr != last) return false;
    out = d;
    return true;
}

std::int64_t cut_to_int64(double d) {
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double two63 = 9223372036854775808.0;
    if (d >= two63) return std::numeric_limits<std::int64_t>::max();
    if (d < -two63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::trunc(d));
}

}  // namespace

QString digits_ascii(const QString& raw) {
    if (raw.isEmpty()) return QString(QLatin1String(""));
    QString out = raw;
    for (QChar& c : out) {
        ushort u = c.unicode();
        if (u >= 0x06F0 && u <= 0x06F9)
            c = QChar(ushort('0' + (u - 0x06F0)));
        else if (u >= 0x0660 && u <= 0x0669)
            c = QChar(ushort('0' + (u - 0x0660)));
    }
    return out;
}

QString clean_id(const QString& raw) {
    QVector<uint> kept;
    for (uint c : digits_ascii(raw).toUcs4())
        if (!is_invisible(c)) kept.append(c);
    QString s = trim_ws(from_ucs4(kept));
    while (s.startsWith(QLatin1Char('@'))) s = trim_ws(s.mid(1));
    s = strip_all_ws(s);
    return first_chars(s, 40);
}

bool looks_valid(const QString& name) {
    if (name.isEmpty() || char_count(name) > 32) return false;
    for (QChar c : name) {
        ushort u = c.unicode();
        bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
                  u == '.' || u == '-' || u == '+';
        if (!ok) return false;
    }
    return true;
}

namespace {

// Marks that group thousands, or (as in "2,5") stand for the decimal mark.
bool is_group_mark(uint c) { return c == ',' || c == 0x060C || c == 0x066C; }

}  // namespace

namespace {

bool is_invisible_mark(uint c) { return is_invisible(c) || QChar::category(c) == QChar::Separator_Space; }

// The text's digits as ASCII when it holds only digits and thousands marks that group
// three digits, with white space and invisible marks around; nullopt otherwise.
std::optional<QString> plain_digits(const QString& raw) {
    const QVector<uint> chars = digits_ascii(raw).toUcs4();
    int first = 0;
    int last = chars.size();
    while (first < last && (is_invisible_mark(chars[first]) || QChar::isSpace(chars[first]))) ++first;
    while (last > first && (is_invisible_mark(chars[last - 1]) || QChar::isSpace(chars[last - 1]))) --last;
    QString digits;
    for (int i = first; i < last; ++i) {
        const uint c = chars[i];
        if (c >= '0' && c <= '9') {
            digits += QChar(c);
            continue;
        }
        // A thousands mark (a space too, as in "1 500") stands between a digit and
        // exactly three digits.
        const bool mark = is_group_mark(c) || QChar::category(c) == QChar::Separator_Space;
        if (!mark || digits.isEmpty()) return std::nullopt;
        int run = 0;
        while (i + 1 + run < last && chars[i + 1 + run] >= '0' && chars[i + 1 + run] <= '9') ++run;
        if (run != 3) return std::nullopt;
    }
    return digits;
}

}  // namespace

std::optional<std::int64_t> typed_amount(const QString& raw) {
    const std::optional<QString> digits = plain_digits(raw);
    if (!digits) return std::nullopt;
    if (digits->size() > 9) return std::nullopt;
    std::int64_t n = 0;
    for (QChar c : *digits) n = n * 10 + (c.unicode() - '0');
    return n;
}

std::int64_t count_gold(const QString& raw) { return typed_amount(raw).value_or(0); }

std::optional<std::int64_t> amount_or_one(const QString& raw) {
    const std::optional<std::int64_t> n = typed_amount(raw);
    if (!n) return std::nullopt;
    return *n > 0 ? *n : 1;
}

namespace {

// The whole part of an amount (a fraction of a toman is not shown); nullopt outside 0 to AMOUNT_MAX.
std::optional<std::int64_t> whole_amount(double d) {
    if (!std::isfinite(d) || d < 0 || d > static_cast<double>(AMOUNT_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(d));
}

}  // namespace

std::optional<std::int64_t> received_amount(const Json& value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            const auto u = value.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(AMOUNT_MAX)) return std::nullopt;
            return static_cast<std::int64_t>(u);
        }
        const auto n = value.get<std::int64_t>();
        if (n < 0 || n > AMOUNT_MAX) return std::nullopt;
        return n;
    }
    if (value.is_number()) return whole_amount(value.get<double>());
    if (!value.is_string()) return std::nullopt;
    const QString text = QString::fromStdString(value.get<std::string>());
    // Grouped digits ("120,000", "۱۲۰٬۰۰۰") first, then the number forms JSON has.
    if (const std::optional<QString> digits = plain_digits(text); digits && !digits->isEmpty()) {
        if (digits->size() > 16) return std::nullopt;
        return whole_amount(digits->toDouble());
    }
    double d = 0;
    if (!read_real(digits_ascii(text), d)) return std::nullopt;
    return whole_amount(d);
}

std::optional<std::int64_t> received_amount(const Json* value) {
    return value ? received_amount(*value) : std::nullopt;
}

std::int64_t num_of(const Json& value, std::int64_t fallback) {
    double d = 0;
    if (value.is_boolean()) {
        d = value.get<bool>() ? 1 : 0;
    } else if (value.is_number()) {
        d = value.get<double>();
    } else if (value.is_string()) {
        if (!read_real(QString::fromStdString(value.get<std::string>()), d)) return fallback;
    } else {
        return fallback;
    }
    if (!std::isfinite(d)) return fallback;
    return cut_to_int64(d);
}

std::int64_t num_of(const Json* value, std::int64_t fallback) {
    return value ? num_of(*value, fallback) : fallback;
}

std::int64_t days_left(const Json& until, std::int64_t now) {
    std::int64_t stamp = num_of(until, 0);
    if (stamp > 10000000000LL) stamp = floor_div(stamp, 1000);
    if (stamp <= 0) return -1;
    std::int64_t days = floor_div(stamp - now, 86400);
    return days < 0 ? 0 : days;
}

std::int64_t days_left(const Json& until) {
    return days_left(until, QDateTime::currentSecsSinceEpoch());
}

QString month_stamp(const QDate& day) {
    return QStringLiteral("%1-%2")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'));
}

QString month_stamp() { return month_stamp(QDate::currentDate()); }

}  // namespace daza

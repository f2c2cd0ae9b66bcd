#include "base/text.h"

#include <QVector>

#include <cstdio>
#include <cstring>
#include <limits>

namespace daza {

namespace {

// Whether the units at i and i + 1 are one character written as a surrogate pair.
bool pair_at(const QString& s, int i) {
    return i + 1 < s.size() && s.at(i).isHighSurrogate() && s.at(i + 1).isLowSurrogate();
}

// The same text with every lone surrogate read as U+FFFD, as the code point readers see it.
QString as_code_points(const QString& s) {
    const QVector<uint> u = s.toUcs4();
    return QString::fromUcs4(u.constData(), u.size());
}

}  // namespace

// Lengths and cuts walk the text's units and go no further than they must: a text from
// outside may be megabytes long, and a label keeps only its first few hundred characters.
int char_count(const QString& s) {
    int n = 0;
    for (int i = 0; i < s.size(); i += pair_at(s, i) ? 2 : 1) ++n;
    return n;
}

QString first_chars(const QString& s, int n) {
    if (n <= 0) return {};
    int units = 0;
    for (int seen = 0; units < s.size() && seen < n; ++seen) units += pair_at(s, units) ? 2 : 1;
    if (units >= s.size()) return s;
    return as_code_points(s.left(units));
}

QString last_chars(const QString& s, int n) {
    if (n <= 0) return {};
    int from = s.size();
    for (int seen = 0; from > 0 && seen < n; ++seen) from -= from >= 2 && pair_at(s, from - 2) ? 2 : 1;
    if (from <= 0) return s;
    return as_code_points(s.mid(from));
}

bool is_ws(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

QString trim_ws(const QString& s) {
    // Every white-space character is in the BMP, so UTF-16 units suffice here.
    int a = 0, b = s.size();
    while (a < b && is_ws(s.at(a).unicode())) ++a;
    while (b > a && is_ws(s.at(b - 1).unicode())) --b;
    return s.mid(a, b - a);
}

QString fold_ws(const QString& s) {
    QString out;
    out.reserve(s.size());
    bool pending = false;
    for (QChar c : s) {
        if (is_ws(c.unicode())) {
            pending = true;
            continue;
        }
        if (pending && !out.isEmpty()) out += QLatin1Char(' ');
        pending = false;
        out += c;
    }
    return out;
}

QString strip_all_ws(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if (!is_ws(c.unicode())) out += c;
    return out;
}

namespace {
// The value of each ASCII character in the Base64 alphabet; -1 outside it. The loose table
// also reads the URL-safe "-" and "_" as "+" and "/".
struct B64Values {
    signed char v[128];
    constexpr explicit B64Values(bool url_safe) : v() {
        for (int c = 0; c < 128; ++c) v[c] = -1;
        for (int c = 'A'; c <= 'Z'; ++c) v[c] = static_cast<signed char>(c - 'A');
        for (int c = 'a'; c <= 'z'; ++c) v[c] = static_cast<signed char>(c - 'a' + 26);
        for (int c = '0'; c <= '9'; ++c) v[c] = static_cast<signed char>(c - '0' + 52);
        v[int('+')] = 62;
        v[int('/')] = 63;
        if (url_safe) {
            v[int('-')] = 62;
            v[int('_')] = 63;
        }
    }
};
constexpr B64Values kB64(false);
constexpr B64Values kB64Loose(true);

bool is_break(ushort c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The lenient rules over p[0..len). With `pad`, as many "=" signs follow as make the text a
// multiple of four characters long, not counting blanks, tabs and line breaks when
// `drop_breaks`.
std::optional<QByteArray> b64_decode(const ushort* p, int len, const B64Values& values, bool pad_end, bool drop_breaks) {
    const signed char* const val = values.v;
    QByteArray out(len / 4 * 3 + 3, Qt::Uninitialized);
    char* const start = out.data();
    char* o = start;
    int group[4];
    int n = 0;      // data characters in the current group
    int pads = 0;   // "=" signs seen after data in the current group
    int breaks = 0;  // blanks, tabs and line breaks seen
    // Takes one "=": true when it completes the group, which ends the decoding.
    auto pad = [&]() {
        if (n != 2 && n != 3) return false;  // an "=" that completes nothing is skipped
        if (n + ++pads < 4) return false;
        *o++ = char((group[0] << 2) | (group[1] >> 4));
        if (n == 3) *o++ = char(((group[1] & 0xF) << 4) | (group[2] >> 2));
        return true;
    };
    int i = 0;
    while (i < len) {
        // Four data characters in a row at the start of a group, the usual case.
        if (n == 0 && i + 4 <= len && (p[i] | p[i + 1] | p[i + 2] | p[i + 3]) < 0x80) {
            const int a = val[p[i]], b = val[p[i + 1]], c = val[p[i + 2]], d = val[p[i + 3]];
            if ((a | b | c | d) >= 0) {
                *o++ = char((a << 2) | (b >> 4));
                *o++ = char(((b & 0xF) << 4) | (c >> 2));
                *o++ = char(((c & 0x3) << 6) | d);
                i += 4;
                continue;
            }
        }
        const ushort c = p[i++];
        // Any character outside ASCII fails, wherever it stands.
        if (c >= 0x80) return std::nullopt;
        if (c == '=') {
            if (pad()) {
                for (; i < len; ++i)
                    if (p[i] >= 0x80) return std::nullopt;
                out.resize(int(o - start));
                return out;
            }
            continue;
        }
        const int v = val[c];
        if (v < 0) {
            if (is_break(c)) ++breaks;
            continue;
        }
        // Data after an incomplete run of padding: the "=" completed nothing.
        pads = 0;
        group[n++] = v;
        if (n == 4) {
            *o++ = char((group[0] << 2) | (group[1] >> 4));
            *o++ = char(((group[1] & 0xF) << 4) | (group[2] >> 2));
            *o++ = char(((group[2] & 0x3) << 6) | group[3]);
            n = 0;
        }
    }
    const int counted = drop_breaks ? len - breaks : len;
    const int pads_after = pad_end ? (4 - counted % 4) % 4 : 0;
    for (int k = 0; k < pads_after; ++k)
        if (pad()) {
            out.resize(int(o - start));
            return out;
        }
    if (n != 0) return std::nullopt;
    out.resize(int(o - start));
    return out;
}
}  // namespace

std::optional<QByteArray> b64_lenient(const QString& s) { return b64_decode(s.utf16(), s.size(), kB64, false, false); }

std::optional<QByteArray> b64_loose(QStringView s, bool drop_breaks) {
    // Blanks and line breaks are skipped like any other character outside the alphabet; they
    // only do not count for the padding.
    return b64_decode(reinterpret_cast<const ushort*>(s.utf16()), int(s.size()), kB64Loose, true, drop_breaks);
}

QString pad_b64(const QString& s) {
    int r = s.size() % 4;
    return r ? s + QString(4 - r, QLatin1Char('=')) : s;
}

namespace {
int hexval(ushort c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

QString decode_utf8(const QByteArray& bytes) { return decode_utf8(bytes.constData(), bytes.size()); }

QString decode_utf8(const char* data, int n) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    // Never more UTF-16 units than bytes: a four-byte sequence makes two units, every other
    // sequence (and every replaced subpart) one.
    QString text(n, Qt::Uninitialized);
    ushort* const start = reinterpret_cast<ushort*>(text.data());
    ushort* o = start;
    // A leading byte-order mark is no part of the text.
    int i = n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF ? 3 : 0;
    while (i < n) {
        // Eight ASCII bytes at a time, the usual case.
        while (i + 8 <= n) {
            quint64 word;
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ULL) break;
            for (int k = 0; k < 8; ++k) o[k] = p[i + k];
            o += 8;
            i += 8;
        }
        if (i >= n) break;
        unsigned c = p[i];
        if (c < 0x80) {
            *o++ = ushort(c);
            ++i;
            continue;
        }
        int need;
        unsigned lo = 0x80, hi = 0xBF, cp;
        if (c >= 0xC2 && c <= 0xDF) { need = 1; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) {
            need = 2; cp = c & 0x0F;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3; cp = c & 0x07;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            *o++ = 0xFFFD;
            ++i;
            continue;
        }
        int j = i + 1;
        bool bad = false;
        for (int k = 0; k < need; ++k, ++j) {
            unsigned b = j < n ? p[j] : 0x100;
            unsigned l = k == 0 ? lo : 0x80, h = k == 0 ? hi : 0xBF;
            if (b < l || b > h) { bad = true; break; }
            cp = (cp << 6) | (b & 0x3F);
        }
        if (bad) {
            *o++ = 0xFFFD;
        } else if (cp >= 0x10000) {
            *o++ = ushort(0xD800 + ((cp - 0x10000) >> 10));
            *o++ = ushort(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            *o++ = ushort(cp);
        }
        i = j;
    }
    text.resize(int(o - start));
    return text;
}

QString percent_decode(const QString& in, bool plus_is_space) {
    QString s = in;
    if (plus_is_space) s.replace(QLatin1Char('+'), QLatin1Char(' '));
    if (!s.contains(QLatin1Char('%'))) return s;
    // Work on UTF-8 bytes so that multi-byte escapes decode together.
    QByteArray src = s.toUtf8(), out;
    out.reserve(src.size());
    for (int i = 0; i < src.size(); ++i) {
        if (src[i] == '%' && i + 2 < src.size()) {
            int h = hexval(uchar(src[i + 1])), l = hexval(uchar(src[i + 2]));
            if (h >= 0 && l >= 0) {
                out += char(h * 16 + l);
                i += 2;
                continue;
            }
        }
        out += src[i];
    }
    return decode_utf8(out);
}

QString path_segment(const QString& s) {
    return QString::fromLatin1(s.toUtf8().toPercentEncoding());
}

QString fill(const QString& tmpl, const QMap<QString, QString>& values) {
    QString out;
    out.reserve(tmpl.size());
    int i = 0;
    while (i < tmpl.size()) {
        if (tmpl.at(i) == QLatin1Char('{')) {
            int close = tmpl.indexOf(QLatin1Char('}'), i + 1);
            if (close > i) {
                QString name = tmpl.mid(i + 1, close - i - 1);
                auto it = values.constFind(name);
                if (it != values.constEnd()) {
                    out += it.value();
                    i = close + 1;
                    continue;
                }
            }
        }
        out += tmpl.at(i);
        ++i;
    }
    return out;
}

std::optional<long long> whole_number(const QString& text) {
    const QString t = trim_ws(text);
    int i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        neg = t[i] == QLatin1Char('-');
        ++i;
    }
    if (i >= t.size()) return std::nullopt;
    long long v = 0;
    const long long cap = std::numeric_limits<long long>::max() / 10 - 9;
    for (; i < t.size(); ++i) {
        const int d = t[i].digitValue();
        if (t[i].category() != QChar::Number_DecimalDigit || d < 0) return std::nullopt;
        if (v < cap) v = v * 10 + d;
    }
    return neg ? -v : v;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    // The one quotient outside the range: the smallest number over -1 stays at the top.
    if (b == -1 && a == std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::max();
    std::int64_t q = a / b, r = a % b;
    if (r != 0 && ((r < 0) != (b < 0))) --q;
    return q;
}

std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
    // From the remainder itself: quotient times divisor could leave the 64-bit range.
    if (b == -1) return 0;
    std::int64_t r = a % b;
    if (r != 0 && ((r < 0) != (b < 0))) r += b;
    return r;
}

std::string ascii_escape(const QString& s) {
    std::string out;
    char buf[16];
    for (uint cp : s.toUcs4()) {
        if (cp < 0x80) out += char(cp);
        else if (cp < 0x100) { std::snprintf(buf, sizeof buf, "\\x%02x", cp); out += buf; }
        else if (cp < 0x10000) { std::snprintf(buf, sizeof buf, "\\u%04x", cp); out += buf; }
        else { std::snprintf(buf, sizeof buf, "\\U%08x", cp); out += buf; }
    }
    return out;
}

}  // namespace daza

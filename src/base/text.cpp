#include "base/text.h"

#include <QVector>

#include <cstdio>
#include <limits>

namespace daza {

int char_count(const QString& s) { return s.toUcs4().size(); }

QString first_chars(const QString& s, int n) {
    if (n <= 0) return {};
    QVector<uint> u = s.toUcs4();
    if (u.size() <= n) return s;
    return QString::fromUcs4(u.constData(), n);
}

QString last_chars(const QString& s, int n) {
    if (n <= 0) return {};
    QVector<uint> u = s.toUcs4();
    if (u.size() <= n) return s;
    return QString::fromUcs4(u.constData() + (u.size() - n), n);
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
int b64_value(ushort c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::optional<QByteArray> b64_lenient(const QString& s) {
    // Any character outside ASCII fails, wherever it stands.
    for (QChar qc : s)
        if (qc.unicode() >= 0x80) return std::nullopt;
    QByteArray out;
    int group[4];
    int n = 0;      // data characters in the current group
    int pads = 0;   // "=" signs seen after data in the current group
    for (QChar qc : s) {
        ushort c = qc.unicode();
        if (c >= 0x80) return std::nullopt;
        if (c == '=') {
            if (n == 2 || n == 3) {
                ++pads;
                if (n + pads == 4) {
                    // The group is complete: decoding ends here.
                    if (n == 2) {
                        out += char((group[0] << 2) | (group[1] >> 4));
                    } else {
                        out += char((group[0] << 2) | (group[1] >> 4));
                        out += char(((group[1] & 0xF) << 4) | (group[2] >> 2));
                    }
                    return out;
                }
            }
            // An "=" that completes nothing is skipped.
            continue;
        }
        int v = b64_value(c);
        if (v < 0) continue;
        if (pads > 0) {
            // Data after an incomplete run of padding: the "=" completed nothing.
            pads = 0;
        }
        group[n++] = v;
        if (n == 4) {
            out += char((group[0] << 2) | (group[1] >> 4));
            out += char(((group[1] & 0xF) << 4) | (group[2] >> 2));
            out += char(((group[2] & 0x3) << 6) | group[3]);
            n = 0;
        }
    }
    if (n != 0) return std::nullopt;
    return out;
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

QString decode_utf8(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const int n = bytes.size();
    QVector<uint> out;
    out.reserve(n);
    int i = 0;
    while (i < n) {
        unsigned c = p[i];
        if (c < 0x80) {
            out.push_back(c);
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
            out.push_back(0xFFFD);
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
        out.push_back(bad ? 0xFFFD : cp);
        i = j;
    }
    return QString::fromUcs4(out.constData(), out.size());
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

// Character references of HTML pages decoded as browsers do: every named reference of
// the HTML standard (the legacy ones also without ";"), decimal and hexadecimal ones with
// the standard's replacements for NUL, surrogates, values past U+10FFFF and the C1 range.

#include "daily/feeds.h"

#include <QHash>

#include <cstring>

namespace daza::daily {

namespace {

struct NamedRef {
    const char* name;
    const char* value;
};

const NamedRef kNames[] = {
#include "daily/html_names.inc"
};

const QHash<QByteArray, QString>& names() {
    static const QHash<QByteArray, QString> table = [] {
        QHash<QByteArray, QString> t;
        t.reserve(static_cast<int>(sizeof kNames / sizeof kNames[0]));
        for (const NamedRef& r : kNames) t.insert(QByteArray(r.name), QString::fromUtf8(r.value));
        return t;
    }();
    return table;
}

// Windows-1252 meanings that the standard gives to references in the C1 range.
char32_t c1_remap(char32_t c) {
    static const char16_t table[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                       0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    if (c >= 0x80 && c <= 0x9F) return table[c - 0x80];
    return c;
}

QString from_code(unsigned long long n) {
    char32_t c;
    if (n == 0 || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF))
        c = 0xFFFD;
    else
        c = c1_remap(static_cast<char32_t>(n));
    const char32_t one[1] = {c};
    return QString::fromUcs4(one, 1);
}

bool is_hex(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}
bool is_dec(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

}  // namespace

QString decode_html(const QString& text) {
    if (!text.contains(QLatin1Char('&'))) return text;
    QString out;
    out.reserve(text.size());
    const int n = text.size();
    int i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c != QLatin1Char('&')) {
            out += c;
            ++i;
            continue;
        }
        int j = i + 1;
        if (j < n && text[j] == QLatin1Char('#')) {
            ++j;
            const bool hex = j < n && (text[j] == QLatin1Char('x') || text[j] == QLatin1Char('X'));
            if (hex) ++j;
            const int start = j;
            unsigned long long v = 0;
            while (j < n && (hex ? is_hex(text[j]) : is_dec(text[j]))) {
                if (v <= 0x10FFFF) v = v * (hex ? 16 : 10) + static_cast<unsigned>(hex ? QString(text[j]).toUInt(nullptr, 16)
                                                                                         : text[j].unicode() - '0');
                ++j;
            }
            if (j == start) {  // "&#" or "&#x" without digits stays as written
                out += c;
                ++i;
                continue;
            }
            if (j < n && text[j] == QLatin1Char(';')) ++j;
            out += from_code(v);
            i = j;
            continue;
        }
        // A name: up to 32 characters other than blanks, "<", "&", "#" and ";", then an optional ";".
        int k = j;
        while (k < n && k - j < 32) {
            const QChar d = text[k];
            if (d == QLatin1Char('\t') || d == QLatin1Char('\n') || d == QLatin1Char('\f') || d == QLatin1Char(' ') ||
                d == QLatin1Char('<') || d == QLatin1Char('&') || d == QLatin1Char('#') || d == QLatin1Char(';'))
                break;
            ++k;
        }
        if (k == j) {
            out += c;
            ++i;
            continue;
        }
        if (k < n && text[k] == QLatin1Char(';')) ++k;
        const QString word = text.mid(j, k - j);
        const auto& table = names();
        auto hit = table.constFind(word.toUtf8());
        if (hit != table.constEnd()) {
            out += *hit;
            i = k;
            continue;
        }
        // The longest legacy name at the start of the word (e.g. "&ampx" -> "&x").
        bool found = false;
        for (int len = word.size() - 1; len > 1; --len) {
            hit = table.constFind(word.left(len).toUtf8());
            if (hit != table.constEnd()) {
                out += *hit;
                out += word.mid(len);
                found = true;
                break;
            }
        }
        if (!found) {
            out += c;
            out += word;
        }
        i = k;
    }
    return out;
}

}  // namespace daza::daily

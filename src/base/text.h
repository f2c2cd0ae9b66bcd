#pragma once
// Text helpers shared by every subsystem: code points, white space, Base64 and
// percent coding, placeholders. Lengths and cuts count Unicode code points.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <string>

namespace daza {

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline std::string ss(const QString& s) { return s.toStdString(); }

// Number of code points.
int char_count(const QString& s);
// The first / last n code points (never splits a surrogate pair).
QString first_chars(const QString& s, int n);
QString last_chars(const QString& s, int n);

// The program's white-space set: U+0009-000D, U+001C-001F, U+0020, U+0085, U+00A0,
// U+1680, U+2000-200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_ws(char32_t c);
QString trim_ws(const QString& s);
// Runs of white space become one blank; both ends trimmed.
QString fold_ws(const QString& s);
// Every white-space character removed.
QString strip_all_ws(const QString& s);

// Lenient Base64: non-ASCII fails; other non-alphabet ASCII is skipped; decoding ends
// where "=" completes a group; a stray "=" is skipped; a leftover data character or a
// last group without its padding fails.
std::optional<QByteArray> b64_lenient(const QString& s);
// The same rules for Base64 that may be URL-safe ("-" and "_" read as "+" and "/") and may
// lack its padding: padded with "=" to a multiple of four characters counted on the text as
// given, or with drop_breaks on the text without its blanks, tabs and line breaks (which are
// skipped). Cut-down and URL-safe bodies decode like the standard text they stand for.
std::optional<QByteArray> b64_loose(QStringView s, bool drop_breaks = false);
// Pads with "=" to a multiple of four characters, counted on the text as given.
QString pad_b64(const QString& s);

// UTF-8 decoded with every maximal invalid subpart replaced by one U+FFFD (the usual
// "replace" error rule: a cut-off sequence E0 A4 gives one U+FFFD, a stray byte one each).
QString decode_utf8(const QByteArray& bytes);
QString decode_utf8(const char* data, int size);

// %XX decoded as UTF-8 (invalid sequences become U+FFFD, a "%" without two hex digits
// stays). With plus_is_space, "+" becomes a blank first.
QString percent_decode(const QString& s, bool plus_is_space = false);
// Percent-encodes a text as one path segment (only unreserved characters stay).
QString path_segment(const QString& s);

// Fills "{name}" placeholders in one pass; outside text is never scanned again.
QString fill(const QString& tmpl, const QMap<QString, QString>& values);

// A whole decimal number: blanks around it and one sign allowed, digits of any script.
// Saturates near the ends of the range instead of overflowing; no value for anything else.
std::optional<long long> whole_number(const QString& text);

// Floor division and modulo for integers, without overflow at the ends of the range (the
// one quotient beyond it, the smallest number over -1, gives the largest).
std::int64_t floor_div(std::int64_t a, std::int64_t b);
std::int64_t floor_mod(std::int64_t a, std::int64_t b);

// ASCII escape of text for consoles that cannot take it: \xNN below U+0100, \uNNNN
// below U+10000, \UNNNNNNNN above; lower-case hex; ASCII unchanged.
std::string ascii_escape(const QString& s);

}  // namespace daza

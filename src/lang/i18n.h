#pragma once
// Translations: the current language, the Persian and English tables, t and fa_digits.
//
// Texts live in src/lang/texts/*.inc, one file per area, each a list of rows
//   {"key", u8"Persian", u8"English"},
// collected into the tables at build time.

#include "base/json.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <type_traits>

namespace daza {

// "fa" (the default) or "en". Any other value reads as English.
QString lang();
// Also puts Qt's own Persian texts (from the system's Qt translations, when installed) in front
// of the application while the language is Persian, and takes them away otherwise; called on the
// application's thread once the application object exists (main does so at start).
void set_lang(const QString& code);

// The text of `key` in the current language; falls back to English, then the key.
QString t(const QString& key);
QString t(const char* key);

// ASCII digits to Extended Arabic-Indic digits (U+06F0..U+06F9) when the language is
// Persian; other characters unchanged.
QString fa_digits(const QString& text);
QString fa_digits(const char* text);
QString fa_digits(std::int64_t n);
QString fa_digits(double x);
QString fa_digits(const Json& v);
// Any other integer type (an int would otherwise be ambiguous between int64 and double).
template <typename T, typename = std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>
QString fa_digits(T n) {
    return fa_digits(QString::number(n));
}

// Every key in table order (for completeness checks).
QStringList all_text_keys();
// Whether the key's row carries a non-null English / non-empty Persian text.
bool has_english(const QString& key);
bool has_persian(const QString& key);
// Keys that have more than one row (the later row wins); empty when the tables are sound.
QStringList keys_defined_twice();

}  // namespace daza

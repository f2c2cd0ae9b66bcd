#pragma once
// Reading what the user typed (ids, amounts) and what the service answered (numbers,
// expiry stamps). Pure functions: no widgets, no translations, no state.

#include "base/json.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <optional>

namespace daza {

// Persian (U+06F0-06F9) and Arabic-Indic (U+0660-0669) digits become ASCII digits;
// everything else is unchanged. A null text gives the empty text.
QString digits_ascii(const QString& raw);

// A user id typed by hand, normalised: digits made ASCII, invisible marks removed,
// leading "@" signs and all white space dropped, cut to 40 characters. Letter case and
// any other character stay, so the result may still fail looks_valid.
QString clean_id(const QString& raw);

// 1 to 32 characters, each an ASCII letter or digit or one of "_", ".", "-", "+".
bool looks_valid(const QString& name);

// A whole amount as the user typed it, 0 to 999,999,999. The text may hold only digits
// (ASCII, Persian or Arabic-Indic), thousands marks (",", "،", "٬" or a space) each
// followed by exactly three digits as in "1,500", and white space or invisible marks
// around them.
// Anything else - a letter ("1O0", "5e3", "0x10"), a decimal mark (".", "٫", "/"), a
// minus sign, "2,5" - or more than nine digits gives nullopt: the text is no amount and
// is refused rather than read as a guess. A blank text gives 0.
std::optional<std::int64_t> typed_amount(const QString& raw);

// typed_amount, with 0 for a text that is no amount; 0 means "no amount".
std::int64_t count_gold(const QString& raw);

// An amount of silver to spend, where an empty or zero amount means the least, 1;
// nullopt for a text typed_amount refuses.
std::optional<std::int64_t> amount_or_one(const QString& raw);

// The largest amount (toman, coins, gold) a reply may carry: anything above is no amount.
inline constexpr std::int64_t AMOUNT_MAX = 1000000000000000LL;

// An amount the service sent, as a whole number (a fraction cut off) from 0 to AMOUNT_MAX:
// a JSON number (120000, 120000.0, 12e3) or a text holding one in any of these forms, with
// ASCII, Persian or Arabic-Indic digits and thousands marks that group three digits
// ("۱۲۰٬۰۰۰", "120,000"). nullopt for anything else: missing, null, true/false, a negative
// or larger value, 1e30, NaN, a text with other characters.
std::optional<std::int64_t> received_amount(const Json* value);
std::optional<std::int64_t> received_amount(const Json& value);

// A number out of a reply value: numbers as they are, true/false as 1/0, texts read as
// decimal reals; cut toward zero. Anything else, and non-finite values, give `fallback`.
// Values beyond the 64-bit range saturate at its ends.
std::int64_t num_of(const Json& value, std::int64_t fallback = 0);
std::int64_t num_of(const Json* value, std::int64_t fallback = 0);

// Whole days left until a stamp in seconds (or milliseconds above 10,000,000,000) since
// 1970; 0 once less than a day remains or it has passed; -1 when there is no usable stamp.
// `now` is the current Unix time in seconds.
std::int64_t days_left(const Json& until, std::int64_t now);
std::int64_t days_left(const Json& until);

// "YYYY-MM" of the given local date / of today in local time.
QString month_stamp(const QDate& day);
QString month_stamp();

}  // namespace daza

#pragma once
// Reading what the user typed (ids, amounts) and what the service answered (numbers,
// expiry stamps). Pure functions: no widgets, no translations, no state.

#include "base/json.h"

#include <QDate>
#include <QString>

#include <cstdint>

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

// A whole amount typed by the user, 0 to 999,999,999; 0 means "no amount". Digits of
// any script count and separators such as "1,500" are dropped, but a decimal mark (".",
// "٫", "/"), a comma not followed by exactly three digits ("2,5"), a minus sign or more
// than nine digits means the text is not a whole amount (0).
std::int64_t count_gold(const QString& raw);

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

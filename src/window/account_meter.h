#pragma once
// The account header of the top bar, worked out from a sync bundle: which header record
// applies, the meter's text, and whether the account's volume is nearly used up.

#include "base/json.h"

#include <QString>

#include <cstdint>

namespace daza {

// The header record of a sync bundle: its "header", or when that is missing or empty the
// "header" inside its "sync"; an empty object when neither is a non-empty object.
Json header_of(const Json& bundle);

// Level, gold and volume left, each only when the header holds it (gold only when it is an
// amount, see amount_text), joined by a middle dot, in the current language. Empty when
// there is nothing to show.
QString meter_text(const Json& header);

// True when 90 per cent or more of a limited volume is used. Values that are not numbers
// (and a header without a volume) give false.
bool volume_nearly_used(const Json& header);

// Bytes as decimal gigabytes with one decimal place ("37.7").
QString gigabytes(std::int64_t bytes);

}  // namespace daza

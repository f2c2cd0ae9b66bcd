#pragma once
// The duration text of a track. (The filter text is Track::blob.)

#include "base/json.h"

#include <QString>

namespace daza {

// Seconds as the service sends them (a number or a decimal text) -> "m:ss", minutes
// without an hours part. Cut toward zero; 0 or less, a non-number, a text that is not a
// plain decimal number, a non-finite value, true/false, lists and objects give "".
QString clock(const Json& seconds);

}  // namespace daza

#pragma once
// The window's place and size between runs: the saved "geo" list read back into a
// rectangle, and the rectangle written as that list.

#include "base/json.h"

#include <QList>
#include <QRect>

#include <optional>

namespace daza {

// [x, y, width, height] when `geo` is a list of exactly four whole numbers in the signed
// 32-bit range: numbers are cut toward zero, true and false count as 1 and 0, a text must
// spell a signed whole decimal number (blanks around it allowed). Anything else, in any
// entry, gives nothing at all; so does a rectangle whose far edge lies beyond that range.
std::optional<QRect> saved_geometry(const Json& geo);

// Where a restored window goes: `r` itself when it meets one of `screens`; otherwise (a
// screen unplugged since) `r` centred on `primary`, the primary screen's free area, and no
// larger than that area. No screens at all leave `r` as it is.
QRect within_reach(const QRect& r, const QList<QRect>& screens, const QRect& primary);

// The rectangle as the list saved_geometry reads.
Json geometry_value(const QRect& r);

}  // namespace daza

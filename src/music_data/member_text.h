#pragma once
// Reading members of outside replies as text.

#include "base/json.h"

#include <QString>

#include <initializer_list>

namespace daza {

// The text of the first of `keys` that is set (null, false, 0, "", [] and {} count as not
// set): a text unchanged, a number in its decimal form. Empty when none is set.
QString first_set(const Json& obj, std::initializer_list<const char*> keys);

}  // namespace daza

#pragma once
// The theme the program starts with.

#include "base/json.h"

#include <QString>

namespace daza {

// The session's "theme" trimmed when it is a non-blank text; DEFAULT_THEME otherwise
// (not an object, no such member, not a text, blank).
QString boot_theme_id(const Json& session);

}  // namespace daza

#pragma once
// Rules start-up and the window ask of the saved session: the theme the program starts
// with, and whether a close or a minimise only hides the window to the tray.

#include "base/json.h"

#include <QString>

namespace daza {

// The session's "theme" trimmed when it is a non-blank text; DEFAULT_THEME otherwise
// (not an object, no such member, not a text, blank).
QString boot_theme_id(const Json& session);

// Whether a close should go to the tray, from the session dictionary: on when the argument
// is not a dictionary or its "close_tray" is missing or null, else the truth of that value.
bool wants_tray(const Json& session);

// True exactly when close_tray and tray_ok hold and quitting does not.
bool close_hides(bool close_tray, bool tray_ok, bool quitting);

}  // namespace daza

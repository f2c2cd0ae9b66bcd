#pragma once
// Folders the program reads beside itself and keeps per user outside the data folder.

#include <QString>

namespace daza {

// The package folder `velk_v_windows` beside the executable (fonts, core, tools).
// DAZA_PACKAGE_DIR overrides it (tests lay out their own package folder).
QString package_dir();

// Per-user state that must live outside the data folder: the token key, the stand-in
// registry, the single-instance lock. DAZA_USER_DIR overrides it; otherwise
// $XDG_CONFIG_HOME/velk-v-daza or ~/.config/velk-v-daza. Created 0700 when missing.
QString user_state_dir();

}  // namespace daza

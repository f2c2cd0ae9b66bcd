#pragma once
// Start with the system: registering the packaged program to start when the user signs
// in. A run from the build folder (no packaged layout) never registers itself.

#include "platform/run_at_login.h"

#include <QString>

namespace daza {

// Whether this run is the packaged program: the package folder beside the executable
// holds its tools folder (a build folder has none).
bool is_packaged();

// The executable's full path in double quotes, or empty for a development run.
QString startup_command();

// Registers (enabled) or unregisters the program: "on", "off", "fail" (refused) or "dev"
// (a development run asked to register; nothing done).
QString apply_startup(bool enabled, RunAtLogin& store);
QString apply_startup(bool enabled);

// The store the settings page uses: the system's, unless another was put in its place
// (null puts the system's back).
RunAtLogin& startup_store();
void set_startup_store(RunAtLogin* store);

// Whether the store's entry names this program.
bool startup_registered(const RunAtLogin& store);
bool startup_registered();

}  // namespace daza

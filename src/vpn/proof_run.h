#pragma once
// The engine's self-test of the shipped core on a direct route (no share link).

#include <QString>

namespace daza {

// "ok" when the core opened both local ports within 4 s, "missing" without a usable
// core, else "exit " + the core's redacted output. Blocks for up to about 7 s; throws
// when the folder, the file or the process cannot be made.
QString prove_local();

}  // namespace daza

#pragma once
// The shipped core: where it is, whether it may run (present and matching the SHA-256
// its manifest names), and the short label the interface shows.

#include <QString>

#include <functional>

namespace daza {

// package_dir()/bin/xray.exe as an absolute path; never looks at the disk.
QString bundled_xray();

// "" when the core is present and matches its manifest, "missing" when no regular file
// is there, "mismatch" otherwise. Hashes the core afresh on every call; an unreadable
// core throws std::runtime_error.
QString core_problem();

// The core path when core_problem() is "", else "".
QString find_xray();

// True when the file at `path` matches the "sha256" of the MANIFEST.json beside it.
bool _manifest_ok(const QString& path);

// Asks a core for its version line (the engine's own runs the core with "version").
using VersionQuery = std::function<QString(const QString& core_path)>;

// "xray missing", or "bundled " + the version line. Runs the core: worker threads only.
QString core_label(const VersionQuery& version_of);
QString core_label();

// Works the label out and keeps it for cached_label(); gives the kept text.
QString warm_label(const VersionQuery& version_of);
QString warm_label();

// The kept label, or "..." until the first warm_label() has finished. Never blocks on
// the core.
QString cached_label();

}  // namespace daza

#pragma once
// Files that hold the user's private state: written readable by the owner only and
// put in place by one replacing rename. Both return an empty text on success, else a
// message. Paths are UTF-8.

#include <string>

namespace daza {

// Creates or empties `path` (owner-only access) and writes `bytes` to it.
std::string write_private_file(const std::string& path, const std::string& bytes);

// Moves `from` over `to` in one step, replacing a file there (never a folder).
std::string replace_file(const std::string& from, const std::string& to);

}  // namespace daza

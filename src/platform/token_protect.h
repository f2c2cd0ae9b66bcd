#pragma once
// Protection of small secrets (the sign-in token) under the current user account:
// DPAPI on Windows, AES-256-GCM under a per-user random key elsewhere.

#include <string>

namespace daza {

// Seals `plain` for the current user into `sealed` (raw bytes). False when the
// system refuses; `sealed` is then left empty.
bool protect_for_user(const std::string& plain, std::string& sealed);

// Opens bytes sealed by protect_for_user for this user. False when they were sealed
// for another user or key, or are damaged; `plain` is then left empty.
bool unprotect_for_user(const std::string& sealed, std::string& plain);

}  // namespace daza

#pragma once
// The session file: every user setting and the protected sign-in token.

#include "base/json.h"

namespace daza {

// Reads session.json; the plain token is restored under "key" from "key_dpapi".
Json load_session();
// Writes the session (never "key"; "key_dpapi" only while "remember_me" is not false)
// through session.json.part and a replacing rename. Saves never overlap. Throws on failure.
void save_session(const Json& session);

}  // namespace daza

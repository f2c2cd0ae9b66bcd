#pragma once
// The session file: every user setting and the protected sign-in token.

#include "base/json.h"

#include <QString>

#include <functional>

namespace daza {

// Reads session.json; the plain token is restored under "key" from "key_dpapi".
Json load_session();
// Writes the session (never "key"; "key_dpapi" only while "remember_me" is not false)
// through session.json.part and a replacing rename. Saves never overlap. Throws on failure.
void save_session(const Json& session);

// A session file that could not be read is moved aside, by the load (damaged) or by the
// first save (unreadable), under its own time-stamped name (aside_path). The path of the
// latest such copy, once; empty when there is none (taking it clears it).
QString take_kept_aside();
// Called, on the thread of the load or save that moved it, each time a session file is kept
// aside, with the copy's path (which take_kept_aside then also gives); the move is logged.
// One hook; an empty function removes it.
void set_kept_aside_hook(std::function<void(const QString& aside)> hook);

}  // namespace daza

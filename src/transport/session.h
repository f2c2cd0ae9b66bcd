#pragma once
// The session file: every user setting and the protected sign-in token.

#include "base/json.h"

#include <QString>

#include <cstddef>
#include <functional>

namespace daza {

// The session keeps copies of a few service replies; each is held within a size fit for
// its use, and the whole file within SESSION_FILE_MAX bytes, so the next start reads it at
// once. The summary of the last sync:
inline constexpr std::size_t SESSION_SYNC_MAX = 64 * 1024;
// A text of the account the reply named (user name, mail address, order id).
inline constexpr std::size_t SESSION_TEXT_MAX = 256;
// The share links the user imported ("imports"), written out. With the sync summary and the
// texts above, what the session keeps stays well within the file's size.
inline constexpr std::size_t SESSION_IMPORTS_MAX = 256 * 1024;
// The whole file, checked at every save.
inline constexpr std::size_t SESSION_FILE_MAX = 512 * 1024;

// The copy of a sync summary the session holds, in memory as in the file: the summary as it
// is while it fits SESSION_SYNC_MAX, else with its texts cut and its lists limited as a save
// cuts them. A session holding it stays small, so copying and saving it is quick wherever
// it is done.
Json bounded_sync(const Json& summary);

// The "imports" a session keeps of `links`: each entry in its order while the list written
// out stays within SESSION_IMPORTS_MAX; an entry that would pass it is left out (counted in
// `left_out`) and the later ones are still taken. Anything but a list is kept as it is.
Json bounded_imports(const Json& links, int* left_out = nullptr);

// Reads session.json; the plain token is restored under "key" from "key_dpapi". Kept
// replies over their size are bounded as a save bounds them.
Json load_session();
// Writes the session (never "key"; "key_dpapi" only while "remember_me" is not false)
// through session.json.part and a replacing rename. Saves never overlap. Kept replies are
// bounded first: a sync summary over SESSION_SYNC_MAX has its texts cut and its lists
// limited, and is left out when still too large; a reply text over SESSION_TEXT_MAX is left
// out; imports over SESSION_IMPORTS_MAX are bounded as bounded_imports bounds them. When the file would still pass SESSION_FILE_MAX the kept replies are left out, and
// a session still over it is not written. Throws on failure.
void save_session(const Json& session);

// A session file that could not be read is moved aside, by the load (damaged) or by the
// first save (unreadable), under its own time-stamped name (aside_path). The path of the
// latest such copy, once; empty when there is none (taking it clears it).
QString take_kept_aside();
// Called, on the thread of the load or save that moved it, each time a session file is kept
// aside, with the copy's path (which take_kept_aside then also gives); the move is logged.
// One hook; an empty function removes it.
void set_kept_aside_hook(std::function<void(const QString& aside)> hook);

// The path of a session file the latest load found but could not read, while it is still
// in place (the first save keeps it aside); empty otherwise. The load logs it.
QString unread_session();

}  // namespace daza

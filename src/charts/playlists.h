#pragma once
// The user's saved play lists: playlists.json in the data folder, one JSON array of lists
// on one line. Each list is an object {"id", "name", "tracks", "best"}; each of its tracks
// {"id", "title", "artist", "url"}, all texts. Nothing of it is sent to the service.
//
// Plain blocking functions for the UI thread; no widgets.

#include "base/json.h"
#include "transport/constants.h"

#include <QList>
#include <QString>

#include <string>

namespace daza {

// One saved list and one of its tracks, members in the order above.
using PlaylistRow = Json;
using PlaylistTrackRow = Json;

// Limits in characters (code points).
inline constexpr int PLAYLIST_NAME_MAX = 40;
inline constexpr int PLAYLIST_TRACK_ID_MAX = 80;
inline constexpr int PLAYLIST_TEXT_MAX = 120;
inline constexpr int PLAYLIST_URL_MAX = 500;

// The data folder's playlists.json (the folder is made when missing; throws when it
// cannot be).
QString playlist_path();

// What the file held when it was last read.
enum class PlaylistsFile {
    missing,     // no file: nothing to lose
    empty,       // a file of zero bytes
    lists,       // a JSON array (possibly repaired on reading)
    unreadable,  // the file is there but could not be opened or read
    foreign,     // bytes that are not our format: invalid UTF-8 or JSON, a byte-order mark, not an array
};

struct PlaylistsRead {
    QList<PlaylistRow> rows;
    PlaylistsFile state = PlaylistsFile::missing;
};

// Reads and repairs the lists; never fails. Anything but a readable JSON array gives no
// lists, and `state` tells why.
PlaylistsRead read_playlists();
// The repaired lists of the file (no lists for a missing, unreadable or foreign file).
QList<PlaylistRow> load_playlists();

// The repair of one parsed file value: the lists an array holds, cleaned; no lists for
// anything that is not an array.
QList<PlaylistRow> repair_playlists(const Json& value);

// Writes every list to playlists.json.part on one line and moves it over playlists.json
// in one step. Throws std::runtime_error when that fails; the old file is then untouched.
void save_playlists(const QList<PlaylistRow>& rows);

// The one-line bytes save_playlists writes.
std::string playlists_bytes(const QList<PlaylistRow>& rows);

// Moves a file that could not be taken as lists aside under a time-stamped name of its own
// ("playlists.json.<yyyyMMdd-HHmmss>.bad", never replacing a copy kept earlier), so that a
// save never silently drops what it held; gives that path. Throws std::runtime_error when
// the move fails.
QString keep_playlists_aside();

// A new list identifier: the first 12 hex digits of a random UUID, lower case.
QString new_playlist_id();

// The tracks of a list as the player takes them (source "Library"). A track without an
// id takes its title, or 8 fresh hex digits when that is empty too.
QList<Track> tracks_from_playlist(const PlaylistRow& row);

// The queue's tracks whose address begins with "http", as list tracks (texts cut).
QList<PlaylistTrackRow> queue_rows(const QList<Track>& queue);

}  // namespace daza

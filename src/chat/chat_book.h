#pragma once
// Reading the chat book: the service's whole friends reply ("friends", "presence",
// "rooms", "msgs", "me"). Values of the wrong kind are never errors: an absent or false
// field counts as empty, and entries of another kind than their list expects are skipped.
// Pure functions, no widgets.

#include "base/json.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace daza::chat {

// A field read as text: absent or false (null, false, 0, "", [], {}) gives the empty
// text; a number stands for its digits; a text is taken as it is.
QString text_of(const Json* v);
QString text_of(const Json& obj, const char* key);

// The account's own name, lower-cased: the book's "me" when it is set, else the name
// the client signed in with, else the empty text.
QString own_name(const Json& book, const QString& signed_in_as);

// The usable friend names in book order: text entries stripped, objects by "username"
// or else "name"; blanks and entries of other kinds are left out. Not de-duplicated.
// At most SERVICE_ROWS_MAX entries of the list are read; `more`, when given, is set to the
// count of entries past them.
QStringList friend_names(const Json& book, std::size_t* more = nullptr);

// Whether "presence" marks exactly this name (letter case included) as online.
bool is_online(const Json& book, const QString& name);

// Rooms of the people column: entries that are objects with an id. The label is the
// title, or the id when it has none, cut to 40 characters.
struct RoomRow {
    QString id;
    QString label;
};
// Read like the friends: at most SERVICE_ROWS_MAX entries, the rest counted in `more`.
std::vector<RoomRow> room_rows(const Json& book, std::size_t* more = nullptr);
// Whether "rooms" is a list with at least one entry, usable or not.
bool has_room_entries(const Json& book);

// One bubble of the thread: its text as shown and whether it is the account's own.
struct Bubble {
    QString text;
    bool mine = false;
};

// The order key of a direct message: a whole number, or a text holding one; anything
// else counts as 0.
std::int64_t at_of(const Json& msg);

// The direct messages with `peer` (and the own name, when known), oldest first, at most
// the newest `limit`. A message without words shows as "(photo)".
std::vector<Bubble> direct_bubbles(const Json& book, const QString& peer, const QString& me, int limit = 80);

// The open room: the first room object whose id text equals `room_id` exactly; an empty
// object when there is none.
Json current_room(const Json& book, const QString& room_id);

// The lines of a room with a sender and a text, the last `limit` of them in list order,
// each shown as "user: text".
std::vector<Bubble> room_bubbles(const Json& room, const QString& me, int limit = 80);

}  // namespace daza::chat

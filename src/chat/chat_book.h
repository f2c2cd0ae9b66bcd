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
#include <memory>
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
// Every entry is read: the list is as long as the service sent it.
QStringList friend_names(const Json& book);

// Whether "presence" marks exactly this name (letter case included) as online.
bool is_online(const Json& book, const QString& name);

// Rooms of the people column: entries that are objects with an id. The label is the
// title, or the id when it has none, cut to 40 characters.
struct RoomRow {
    QString id;
    QString label;
};
// Read like the friends: every entry.
std::vector<RoomRow> room_rows(const Json& book);
// Whether "rooms" is a list with at least one entry, usable or not.
bool has_room_entries(const Json& book);

// One friend row of the people column.
struct FriendRow {
    QString name;
    bool online = false;
};

// What the people column shows of a book: every usable friend with its mark, every usable
// room, and whether the rooms section stands. The presence is looked up through one index,
// so a book of n friends and n presence names costs about n log n.
struct People {
    std::vector<FriendRow> friends;
    std::vector<RoomRow> rooms;
    bool room_section = false;
    bool operator==(const People& o) const;
    bool operator!=(const People& o) const { return !(*this == o); }
};
People people_of(const Json& book);

// One bubble of the thread: its text as shown and whether it is the account's own.
struct Bubble {
    QString text;
    bool mine = false;
    bool operator==(const Bubble& o) const { return mine == o.mine && text == o.text; }
};

// The most characters of one message a bubble shows: what this program itself sends at
// most. A longer text from outside shows its beginning and an ellipsis.
inline constexpr int BUBBLE_TEXT_MAX = 4000;
// A message text as a bubble shows it: stripped, cut to BUBBLE_TEXT_MAX characters with
// "…" after a cut. Of a text of megabytes only its beginning is decoded.
QString bubble_text(const Json* text);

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
// each shown as "user: text". Read from the end: a room of any length costs its last lines.
std::vector<Bubble> room_bubbles(const Json& room, const QString& me, int limit = 80);

// The open conversation's bubbles as the thread view shows them: a room when `room_id` is
// set, else the direct thread with `peer`.
std::vector<Bubble> thread_bubbles(const Json& book, const QString& peer, const QString& room_id,
                                   const QString& me);

// A book read for the page, made where the book arrives (a job of the page): the book
// itself, shared and never changed again, what the people column shows, and the bubbles of
// the conversation that was open when the job started.
struct BookView {
    std::shared_ptr<const Json> book;
    People people;
    // The conversation and own name the bubbles were read for (`peer`/`room_id` as the
    // page held them, the own name lower-cased).
    QString peer;
    QString room_id;
    QString me;
    std::vector<Bubble> bubbles;
};
// `signed_in_as` stands for the own name when the book has no "me".
std::shared_ptr<const BookView> view_of(std::shared_ptr<const Json> book, const QString& signed_in_as,
                                        const QString& peer, const QString& room_id);

}  // namespace daza::chat

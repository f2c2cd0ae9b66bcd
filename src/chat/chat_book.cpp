/*
 * Turns the service's chat reply into plain rows and bubbles, so that drawing needs no further
 * look at the JSON. view_of drives the rest: it reads the people column, settles the own name, and
 * hands that lower-cased name on to the thread readers, which use it to tell the user's own
 * bubbles from the others. The thread readers first gather pointers into the book and build texts
 * just for the entries they keep, so the book must stay alive and unchanged while they run. No
 * state is held between calls.
 */
#include "chat/chat_book.h"

#include "base/json_text.h"
#include "base/text.h"
#include "pages_base/list_helpers.h"
#include "service/ops_chat.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace daza::chat {

namespace {

// A list field, or nothing when it is absent or of another kind.
const Json* list_of(const Json& obj, const char* key) {
    // The result points into obj, so it holds only as long as obj lives and is not changed.
    if (!obj.is_object()) return nullptr;
    const Json* v = member(obj, key);
    return v && v->is_array() ? v : nullptr;
}

}  // namespace

QString text_of(const Json* v) {
    // An id of 0 also reads as empty here, which makes room_rows skip that room.
    if (!v || !truthy(*v)) return {};
    return qs(text_form(*v));
}

QString text_of(const Json& obj, const char* key) {
    return obj.is_object() ? text_of(member(obj, key)) : QString();
}

QString own_name(const Json& book, const QString& signed_in_as) {
    // Lower-cased because the bubble readers lower-case the sender before comparing; a mixed-case
    // own name would match nobody.
    QString me = text_of(book, "me");
    if (me.isEmpty()) me = signed_in_as;
    return me.toLower();
}

QStringList friend_names(const Json& book) {
    QStringList names;
    if (const Json* list = list_of(book, "friends"))
        for (const Json& entry : *list) {
            const QString name = friend_name(entry);
            if (!name.isEmpty()) names << name;
        }
    return names;
}

bool is_online(const Json& book, const QString& name) {
    if (!book.is_object()) return false;
    const Json* presence = member(book, "presence");
    if (!presence || !presence->is_object()) return false;
    return truthy(member(*presence, ss(name)));
}

std::vector<RoomRow> room_rows(const Json& book) {
    std::vector<RoomRow> rows;
    const Json* list = list_of(book, "rooms");
    if (!list) return rows;
    for (const Json& r : *list) {
        if (!r.is_object()) continue;
        const QString id = text_of(r, "id");
        if (id.isEmpty()) continue;
        QString label = text_of(r, "title");
        if (label.isEmpty()) label = id;
        // Just the label is cut. The id stays whole, because current_room compares it in full.
        rows.push_back({id, first_chars(label, 40)});
    }
    return rows;
}

bool has_room_entries(const Json& book) {
    // Counts raw entries, so a list like [{}] gives true here while room_rows gives no row for it.
    const Json* list = list_of(book, "rooms");
    return list && !list->empty();
}

bool People::operator==(const People& o) const {
    // The sizes must be compared first: the loops below index the other side by this side's
    // length.
    if (room_section != o.room_section || friends.size() != o.friends.size() || rooms.size() != o.rooms.size())
        return false;
    for (std::size_t i = 0; i < friends.size(); ++i)
        if (friends[i].online != o.friends[i].online || friends[i].name != o.friends[i].name) return false;
    for (std::size_t i = 0; i < rooms.size(); ++i)
        if (rooms[i].id != o.rooms[i].id || rooms[i].label != o.rooms[i].label) return false;
    return true;
}

People people_of(const Json& book) {
    People out;
    if (!book.is_object()) return out;
    // The presence by name, indexed once: the object's own lookup walks its members one by one.
    std::unordered_map<std::string_view, bool> online;
    if (const Json* presence = member(book, "presence"); presence && presence->is_object()) {
        online.reserve(presence->size());
        // The index holds views of the key strings inside the book, not copies, so it must not
        // outlive this call's book.
        for (auto it = presence->begin(); it != presence->end(); ++it) online.emplace(it.key(), truthy(it.value()));
    }
    if (const Json* list = list_of(book, "friends")) {
        out.friends.reserve(list->size());
        for (const Json& entry : *list) {
            QString name = friend_name(entry);
            if (name.isEmpty()) continue;
            // Taken before the name is moved into its row below; it also owns the bytes the
            // lookup's view points at.
            const std::string key = ss(name);
            const auto at = online.find(key);
            out.friends.push_back({std::move(name), at != online.end() && at->second});
        }
    }
    out.rooms = room_rows(book);
    out.room_section = has_room_entries(book);
    return out;
}

QString bubble_text(const Json* text) {
    if (!text || !truthy(*text)) return {};
    // Decoded to twice what is shown: enough to strip the ends and to know whether more follows.
    const QString head = text_head(*text, 2 * BUBBLE_TEXT_MAX);
    const QString stripped = trim_ws(head);
    const bool goes_on = char_count(head) >= 2 * BUBBLE_TEXT_MAX;
    // A text of 4500 characters does not fill the 8000-character head, but it is over 4000, so its
    // first 4000 and the ellipsis are shown. Five spaces followed by 3990 characters come back as
    // those 3990, with no ellipsis.
    if (!goes_on && char_count(stripped) <= BUBBLE_TEXT_MAX) return stripped;
    return first_chars(stripped, BUBBLE_TEXT_MAX) + QChar(0x2026);
}

std::int64_t at_of(const Json& msg) {
    const Json* at = msg.is_object() ? member(msg, "at") : nullptr;
    if (!at || !truthy(*at)) return 0;
    if (at->is_number_integer()) {
        if (at->is_number_unsigned()) {
            const auto u = at->get<std::uint64_t>();
            // Without the cap the cast would turn a huge stamp negative and sort the message
            // before all normal ones.
            return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                       ? std::numeric_limits<std::int64_t>::max()
                       : static_cast<std::int64_t>(u);
        }
        return at->get<std::int64_t>();
    }
    if (at->is_number_float()) {
        // A real stamp keeps its whole part; out-of-range values saturate.
        const double d = at->get<double>();
        if (!std::isfinite(d)) return 0;
        // The bound lies just under 2^63, about 9.223e18; casting a double beyond the 64-bit range
        // is undefined, so such values must not reach the cast.
        if (d >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
        if (d <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(d);
    }
    if (at->is_string()) {
        if (auto n = whole_number(qs(at->get<std::string>()))) return *n;
    }
    return 0;
}

std::vector<Bubble> direct_bubbles(const Json& book, const QString& peer, const QString& me, int limit) {
    const QString friend_name = peer.toLower();
    std::vector<const Json*> kept;
    if (const Json* list = list_of(book, "msgs")) {
        for (const Json& m : *list) {
            if (!m.is_object()) continue;
            const QString from = text_of(m, "from").toLower();
            const QString to = text_of(m, "to").toLower();
            if (friend_name != from && friend_name != to) continue;
            // The peer alone is not enough: with peer "ann" and own name "bob", a message from
            // "ann" to "carl" passes the line above and is dropped here.
            if (!me.isEmpty() && me != from && me != to) continue;
            kept.push_back(&m);
        }
    }
    // Sorted before the limit is applied, so the cut falls on the oldest. Stable, so messages with
    // equal stamps, including those that count as 0, keep the book's order.
    std::stable_sort(kept.begin(), kept.end(), [](const Json* a, const Json* b) { return at_of(*a) < at_of(*b); });
    std::vector<Bubble> bubbles;
    for (const Json* m : last_items(kept, limit)) {
        QString text = bubble_text(member(*m, "text"));
        if (text.isEmpty()) text = QStringLiteral("(photo)");
        bubbles.push_back({text, text_of(*m, "from").toLower() == me});
    }
    return bubbles;
}

Json current_room(const Json& book, const QString& room_id) {
    if (const Json* list = list_of(book, "rooms"))
        for (const Json& r : *list)
            if (r.is_object() && text_of(r, "id") == room_id) return r;
    // An empty object has no "lines", so room_bubbles gives an empty thread for an unknown room.
    return Json::object();
}

std::vector<Bubble> room_bubbles(const Json& room, const QString& me, int limit) {
    std::vector<const Json*> kept;
    // A negative limit becomes 0; cast directly it would turn into a huge count and let the whole
    // room through.
    const std::size_t most = limit > 0 ? static_cast<std::size_t>(limit) : 0;
    if (const Json* lines = list_of(room, "lines"))
        for (auto it = lines->rbegin(); it != lines->rend() && kept.size() < most; ++it)
            if (it->is_object() && truthy(member(*it, "user")) && truthy(member(*it, "text"))) kept.push_back(&*it);
    // The lines were gathered newest end first, so they are turned back into list order.
    std::reverse(kept.begin(), kept.end());
    std::vector<Bubble> bubbles;
    for (const Json* line : kept) {
        const QString user = text_of(*line, "user");
        // The sender's name as a line shows it; the whole name decides what is the user's own.
        bubbles.push_back({first_chars(user, 64) + QStringLiteral(": ") + bubble_text(member(*line, "text")),
                           user.toLower() == me});
    }
    return bubbles;
}

std::vector<Bubble> thread_bubbles(const Json& book, const QString& peer, const QString& room_id, const QString& me) {
    // An open room wins over a peer. The copied room lives until room_bubbles returns, and the
    // bubbles own their texts.
    if (!room_id.isEmpty()) return room_bubbles(current_room(book, room_id), me);
    if (peer.isEmpty()) return {};
    return direct_bubbles(book, peer, me);
}

std::shared_ptr<const BookView> view_of(std::shared_ptr<const Json> book, const QString& signed_in_as,
                                        const QString& peer, const QString& room_id) {
    auto view = std::make_shared<BookView>();
    // A missing book is replaced by an empty object, so the view's book is not null.
    if (!book) book = std::make_shared<const Json>(Json::object());
    view->people = people_of(*book);
    view->me = own_name(*book, signed_in_as);
    view->peer = peer;
    view->room_id = room_id;
    view->bubbles = thread_bubbles(*book, peer, room_id, view->me);
    // Moved last, because the readers above still use the book through this pointer.
    view->book = std::move(book);
    return view;
}

}  // namespace daza::chat

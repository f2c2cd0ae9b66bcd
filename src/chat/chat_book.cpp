#include "chat/chat_book.h"

#include "base/rows.h"
#include "base/text.h"
#include "pages_base/list_helpers.h"
#include "service/ops_chat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace daza::chat {

namespace {

// A list field, or nothing when it is absent or of another kind.
const Json* list_of(const Json& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    const Json* v = member(obj, key);
    return v && v->is_array() ? v : nullptr;
}

}  // namespace

QString text_of(const Json* v) {
    if (!v || !truthy(*v)) return {};
    return qs(text_form(*v));
}

QString text_of(const Json& obj, const char* key) {
    return obj.is_object() ? text_of(member(obj, key)) : QString();
}

QString own_name(const Json& book, const QString& signed_in_as) {
    QString me = text_of(book, "me");
    if (me.isEmpty()) me = signed_in_as;
    return me.toLower();
}

QStringList friend_names(const Json& book, std::size_t* more) {
    QStringList names;
    const LimitedRows list = limited_rows_of(book, "friends");
    if (more) *more = list.more;
    for (const Json* entry : list.rows) {
        const QString name = friend_name(*entry);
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

std::vector<RoomRow> room_rows(const Json& book, std::size_t* more) {
    std::vector<RoomRow> rows;
    const LimitedRows list = limited_rows_of(book, "rooms");
    if (more) *more = list.more;
    for (const Json* entry : list.rows) {
        const Json& r = *entry;
        if (!r.is_object()) continue;
        const QString id = text_of(r, "id");
        if (id.isEmpty()) continue;
        QString label = text_of(r, "title");
        if (label.isEmpty()) label = id;
        rows.push_back({id, first_chars(label, 40)});
    }
    return rows;
}

bool has_room_entries(const Json& book) {
    const Json* list = list_of(book, "rooms");
    return list && !list->empty();
}

std::int64_t at_of(const Json& msg) {
    const Json* at = msg.is_object() ? member(msg, "at") : nullptr;
    if (!at || !truthy(*at)) return 0;
    if (at->is_number_integer()) {
        if (at->is_number_unsigned()) {
            const auto u = at->get<std::uint64_t>();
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
            if (!me.isEmpty() && me != from && me != to) continue;
            kept.push_back(&m);
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Json* a, const Json* b) { return at_of(*a) < at_of(*b); });
    std::vector<Bubble> bubbles;
    for (const Json* m : last_items(kept, limit)) {
        QString text = trim_ws(text_of(*m, "text"));
        if (text.isEmpty()) text = QStringLiteral("(photo)");
        bubbles.push_back({text, text_of(*m, "from").toLower() == me});
    }
    return bubbles;
}

Json current_room(const Json& book, const QString& room_id) {
    if (const Json* list = list_of(book, "rooms"))
        for (const Json& r : *list)
            if (r.is_object() && text_of(r, "id") == room_id) return r;
    return Json::object();
}

std::vector<Bubble> room_bubbles(const Json& room, const QString& me, int limit) {
    std::vector<const Json*> kept;
    if (const Json* lines = list_of(room, "lines"))
        for (const Json& line : *lines)
            if (line.is_object() && !text_of(line, "user").isEmpty() && !text_of(line, "text").isEmpty())
                kept.push_back(&line);
    std::vector<Bubble> bubbles;
    for (const Json* line : last_items(kept, limit)) {
        const QString user = text_of(*line, "user");
        bubbles.push_back({user + QStringLiteral(": ") + trim_ws(text_of(*line, "text")), user.toLower() == me});
    }
    return bubbles;
}

}  // namespace daza::chat

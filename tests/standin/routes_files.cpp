// File transfer: uploads (multipart) and announcements (JSON) to another user's inbox,
// the inbox, one entry, and rejection. The content itself is dropped: the desk offers
// no download.
#include <string>

#include "routes.h"
#include "routes_areas.h"
#include "standin.h"

namespace daza::standin {

using namespace areas;

namespace {

// Keeps a small record of each transferred file in the state's "files" area, one list per
// recipient. A send reads its fields from the JSON body when there is one, or else from a
// multipart upload, and appends an entry to the recipient's list; the other handlers list, look up
// or erase entries in the caller's own list. Every handler takes the state mutex before it touches
// anything, and inbox_of relies on that because it takes no lock itself.
std::string hex_of(const std::string& raw) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(raw.size() * 2);
    // The bytes must be unsigned: a signed char of 0xFF would be -1 and index outside the digits.
    // 0x4F gives "4" then "f".
    for (unsigned char c : raw) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Creates the list on first use and returns a reference into the state, so pushes and erases
// through it last. Call it with the state mutex held.
Json& inbox_of(DemoState& s, const std::string& user) {
    Json& f = area(s, "files");
    if (!f.contains(user)) f[user] = Json::array();
    return f[user];
}

}  // namespace

void add_file_routes(StandIn& server) {
    server.route("POST", "/api/files/send", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        std::string to, name;
        std::int64_t size = 0;
        if (call.body) {
            to = call.field("to");
            name = call.field("name");
        } else {
            auto parts = multipart_fields(call.req);
            to = parts["to"];
            name = parts["name"];
            size = static_cast<std::int64_t>(parts["file"].size());
            // Only uploads are checked for size; a JSON announcement keeps size 0.
            if (size == 0) return refuse(422, "The file is empty.");
            // Every upload's parts, kept for whoever checks what arrived (the bytes as hex).
            Json& uploads = area(call.state, "files")["@uploads"];
            if (!uploads.is_array()) uploads = Json::array();
            // Up to 65536 bytes are kept as hex, two digits a byte. A larger file gets an empty
            // "hex" but its true size.
            uploads.push_back({{"from", a->username}, {"to", to}, {"name", name}, {"size", size},
                               {"hex", size <= 65536 ? hex_of(parts["file"]) : std::string()}});
        }
        if (!call.state.account_by_name(to)) return Answer::json(404, {{"ok", false}, {"detail", "No such user"}});
        const std::string id = next_id(call.state, "f_");
        inbox_of(call.state, to).push_back({{"id", id}, {"name", name}, {"from", a->username}, {"size", size}});
        return ok({{"id", id}});
    });

    server.route("POST", "/api/files/inbox", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        // This is a copy, so the made-up entries below never enter the stored inbox.
        Json files = inbox_of(call.state, a->username);
        // A hostile service: an inbox far longer than anyone keeps.
        for (int i = 0; i < call.server.options().inbox; ++i)
            files.push_back({{"id", "B" + std::to_string(i)},
                             {"name", "file" + std::to_string(i) + ".txt"},
                             {"from", "sara"},
                             {"size", 1000 + i}});
        return Answer::json(200, {{"files", files}});
    });

    server.route("POST", "/api/files/{id}", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        // Only the caller's inbox is searched, so another user's file id is answered like an
        // unknown one.
        for (const Json& f : inbox_of(call.state, a->username))
            if (f["id"] == call.params["id"]) return Answer::json(200, f);
        return refuse(422, "No such file.");
    });

    server.route("POST", "/api/files/{id}/reject", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        Json& box = inbox_of(call.state, a->username);
        for (auto it = box.begin(); it != box.end(); ++it)
            if ((*it)["id"] == call.params["id"]) {
                // Erasing invalidates the iterator, so the handler returns at once.
                box.erase(it);
                return ok();
            }
        return refuse(422, "No such file.");
    });
}

}  // namespace daza::standin

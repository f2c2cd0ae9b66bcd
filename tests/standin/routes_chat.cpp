// Friends, direct messages, rooms, stories, chat media and calls between the demo
// accounts. The friends overview itself is the account's route; it hands the chat's
// operations and the chat's part of the book to chat_action and chat_book below.
#include <algorithm>
#include <string>

#include "routes.h"
#include "routes_areas.h"
#include "standin.h"

namespace daza::standin {

using namespace areas;

namespace {

// Keeps messages, rooms, stories and pictures in the chat area of the shared state and serves them
// to the accounts concerned. chat_action picks an operation by the op field and changes that
// record, and chat_book copies the caller's rooms and messages into a book that is being built.
// Both expect the state lock to be held already, while the seeding and the two phone routes lock
// the mutex themselves. Call operations leave the media route before it locks.
Json& chat(DemoState& s) {
    Json& c = area(s, "chat");
    // Whatever is absent is added in one go, so that a reference to one list is not moved by the
    // later creation of another.
    for (const char* list : {"rooms", "dms", "stories", "calls"})
        if (!c.contains(list)) c[list] = Json::array();
    for (const char* map : {"media", "avatars"})
        if (!c.contains(map)) c[map] = Json::object();
    return c;
}

// The friend list as the account routes keep it (ali and sara know each other).
Json friends_of(Account& a) {
    // A stored list wins even when it is empty. Without one, ali gets sara and every other account
    // gets ali.
    if (a.extra.is_object() && a.extra.contains("friends") && a.extra["friends"].is_array()) return a.extra["friends"];
    return a.username == "ali" ? Json::array({"sara"}) : Json::array({"ali"});
}

bool is_friend(Account& a, const std::string& who) {
    // The copy is kept in a local because begin and end must come from the same object; two calls
    // to friends_of would give two separate lists.
    const Json f = friends_of(a);
    return std::find(f.begin(), f.end(), Json(who)) != f.end();
}

bool has_member(const Json& room, const std::string& who) {
    // The room must already have a members list, as indexing a const Json cannot add a missing
    // one.
    const Json& m = room["members"];
    return std::find(m.begin(), m.end(), Json(who)) != m.end();
}

// The pointer leads into the list itself, so changes made through it are kept. Adding to or
// erasing from that list can leave it dangling.
Json* find_by_id(Json& list, const std::string& id) {
    for (Json& item : list)
        if (item.is_object() && str_of(item, "id") == id) return &item;
    return nullptr;
}

// A strictly increasing time for messages, so the thread order is stable.
std::int64_t next_at(Json& c) {
    // If last_at is 5000 and the clock also reads 5000, or has been set back, the result is 5001;
    // otherwise the clock's time is used.
    std::int64_t at = std::max<std::int64_t>(now_ms(), c.value("last_at", std::int64_t{0}) + 1);
    c["last_at"] = at;
    return at;
}

// Adds the caller's line to a room. A command is stored as an ordinary line too, followed by a
// second line from velk with the answer, so every member sees both.
Answer room_line(Call& call, Account& a, bool command) {
    Json& c = chat(call.state);
    Json* room = find_by_id(c["rooms"], call.field("id"));
    // An unknown room and a room the caller is not in get the same refusal.
    if (!room || !has_member(*room, a.username)) return refuse(409, "You are not in this room.");
    Json& lines = (*room)["lines"];
    const std::string text = call.field("text");
    Json line = {{"user", a.username}, {"text", text}};
    if (call.body && call.body->contains("media")) line["media"] = (*call.body)["media"];
    lines.push_back(line);
    if (command) {
        std::string answer = "Commands: /help, /who";
        // Only the start of the text is compared, so "/who" with more words after it still lists
        // the members, printed as a JSON array such as ["ali","sara"]. Any other command gets the
        // help line.
        if (text.rfind("/who", 0) == 0) answer = "In this room: " + (*room)["members"].dump();
        lines.push_back({{"user", "velk"}, {"text", answer}});
    }
    return ok();
}

Answer direct_message(Call& call, Account& a) {
    const std::string to = call.field("peer", call.field("username"));
    if (!call.state.account_by_name(to)) return refuse(422, "No such user.");
    Json& c = chat(call.state);
    Json msg = {{"from", a.username}, {"to", to}, {"text", call.field("text")}, {"at", next_at(c)}};
    if (call.body && call.body->contains("media")) msg["media"] = (*call.body)["media"];
    // A cid is stored only when one was sent, and chat_book returns it with the message because it
    // copies messages whole.
    if (!call.field("cid").empty()) msg["cid"] = call.field("cid");
    c["dms"].push_back(msg);
    return ok();
}

Answer create_room(Call& call, Account& a) {
    const std::string title = call.field("title");
    if (title.size() < 2) return refuse(422, "A room needs a title of at least 2 characters.");
    Json members = Json::array({a.username});
    // The creator is always in the list, and entries that are not strings, name no account or
    // repeat a member are dropped without a refusal. If ali sends ["sara", "ali", "nobody"] and
    // nobody has no account, the room gets ["ali", "sara"].
    if (call.body && call.body->contains("members") && (*call.body)["members"].is_array())
        for (const Json& m : (*call.body)["members"])
            if (m.is_string() && call.state.account_by_name(m.get<std::string>()) &&
                std::find(members.begin(), members.end(), m) == members.end())
                members.push_back(m);
    Json room = {{"id", next_id(call.state, "r")},
                 {"title", title},
                 {"members", members},
                 {"public", call.field("public", "0") == "1"},
                 {"lines", Json::array()}};
    // push_back copies the room, so its id can still be read for the answer.
    chat(call.state)["rooms"].push_back(room);
    return ok({{"id", room["id"]}});
}

Answer leave_room(Call& call, Account& a) {
    Json* room = find_by_id(chat(call.state)["rooms"], call.field("id"));
    if (!room || !has_member(*room, a.username)) return refuse(409, "You are not in this room.");
    Json& m = (*room)["members"];
    // remove moves the remaining names forward and erase cuts off the tail. The room and its lines
    // stay stored even when the last member leaves; chat_book then shows it to nobody.
    m.erase(std::remove(m.begin(), m.end(), Json(a.username)), m.end());
    return ok();
}

}  // namespace

// Runs the operation named by op on behalf of a. Sign-in is not checked here, so a must already be
// the caller's account.
Answer chat_action(Call& call, Account& a) {
    const std::string op = call.field("op");
    if (op == "msg") return direct_message(call, a);
    if (op == "say") return room_line(call, a, false);
    if (op == "cmd") return room_line(call, a, true);
    if (op == "create") return create_room(call, a);
    if (op == "leave") return leave_room(call, a);
    return refuse(400, "This chat action is not known.");
}

// Takes the book by value, sets its rooms and msgs, replacing what stood there, and returns it
// with its other members untouched.
Json chat_book(Call& call, Account& a, Json book) {
    Json& c = chat(call.state);
    Json rooms = Json::array();
    // Each room is copied without its members list and public flag.
    for (const Json& r : c["rooms"])
        if (has_member(r, a.username))
            rooms.push_back({{"id", r["id"]}, {"title", r["title"]}, {"lines", r["lines"]}});
    // Every direct message of the caller; the client keeps the open peer's ones itself.
    Json msgs = Json::array();
    for (const Json& m : c["dms"])
        if (m["from"] == a.username || m["to"] == a.username) msgs.push_back(m);
    // A hostile service: a long thread with sara, the newest of it, and one message of megabytes.
    const Options& o = call.server.options();
    // Read as milliseconds this falls in the year 2096, so the generated messages sort after those
    // stamped by the present clock.
    const std::int64_t late = 4000000000000;
    const std::string sara = "sara";
    // Even numbers come from sara and odd ones from the caller, each one millisecond after the
    // last. A thread of 0 adds nothing.
    for (int i = 0; i < o.thread; ++i) {
        const bool mine = i % 2 == 1;
        std::string text = "Line " + std::to_string(i) + " ";
        while (text.size() < 4000) text += "long words of a long message ";
        // The loop above stops at or past 4000 bytes, and this cuts the text to exactly that
        // length.
        text.resize(4000);
        msgs.push_back({{"from", mine ? a.username : sara}, {"to", mine ? sara : a.username}, {"text", text}, {"at", late + i}});
    }
    if (o.long_message > 0) {
        std::string text = "Start of a very long message. ";
        while (text.size() < std::size_t(o.long_message)) text += "and it goes on ";
        // This also shortens the opening words: a long_message of 10 leaves just "Start of a".
        text.resize(std::size_t(o.long_message));
        // The last thread line is stamped late + thread - 1, so this message is the newest.
        msgs.push_back({{"from", sara}, {"to", a.username}, {"text", text}, {"at", late + o.thread}});
    }
    book["rooms"] = rooms;
    book["msgs"] = msgs;
    return book;
}

// Locks the state itself, so the caller must not hold the mutex. If either account is missing it
// returns before setting the seeded mark, and a later call can still do the work.
void seed_demo_chat(DemoState& state) {
    std::lock_guard<std::mutex> lock(state.mutex);
    Account* ali = state.account_by_name("ali");
    Account* sara = state.account_by_name("sara");
    if (!ali || !sara) return;
    Json& c = chat(state);
    // A state read back from its file was seeded on its first run already.
    if (c.value("seeded", false)) return;
    c["seeded"] = true;
    // reza has no account here: he stays offline in both lists.
    ali->extra["friends"] = Json::array({"sara", "reza"});
    sara->extra["friends"] = Json::array({"ali", "reza"});
    // Stamps a few minutes in the past, in the order the talk happened.
    const std::int64_t t0 = now_ms() - 10 * 60 * 1000;
    const std::pair<const char*, const char*> talk[] = {
        {"sara", "Salam Ali! Did the new plan work on your laptop?"},
        {"ali", "Yes, the VPN connected on the first try."},
        {"sara", u8"عالیه! امشب رادیو گوش می‌دی؟"},
        {"ali", u8"آره، ساعت نه."},
    };
    std::int64_t at = t0;
    for (const auto& [from, text] : talk) {
        // The std::string makes this a comparison of text; two char pointers would be compared by
        // address.
        const std::string to = std::string(from) == "ali" ? "sara" : "ali";
        c["dms"].push_back({{"from", from}, {"to", to}, {"text", text}, {"at", at}});
        // The four lines fall 0, 45, 90 and 135 seconds after t0. The loop ends with at 180
        // seconds after t0, which becomes last_at and is still seven minutes in the past.
        at += 45 * 1000;
    }
    // Stored last but stamped an hour before t0, so the list is not in time order here.
    c["dms"].push_back({{"from", "reza"}, {"to", "ali"}, {"text", "See you at the weekend."}, {"at", t0 - 3600 * 1000}});
    c["last_at"] = at;
    c["rooms"].push_back({{"id", "r_demo"},
                          {"title", "Velk crew"},
                          {"members", Json::array({"ali", "sara"})},
                          {"public", false},
                          {"lines", Json::array({{{"user", "sara"}, {"text", "Welcome to the crew room."}},
                                                 {{"user", "ali"}, {"text", "Thanks! /help lists the commands."}}})}});
    // Story times are in seconds, unlike message times, which are in milliseconds; hence the
    // division.
    c["stories"].push_back({{"id", "s_demo"},
                            {"by", "sara"},
                            {"text", "Back from the mountains, photos soon."},
                            {"at", t0 / 1000},
                            {"views", Json::array()}});
    // A file sara sent earlier waits in ali's inbox.
    Json& files = area(state, "files");
    // The files area holds one list per account name, and an existing list is kept and added to.
    if (!files.contains("ali")) files["ali"] = Json::array();
    files["ali"].push_back({{"id", "f_demo"}, {"name", "trip-plan.pdf"}, {"from", "sara"}, {"size", 48213}});
}

void add_chat_routes(StandIn& server) {
    server.route("POST", "/api/phone/stories", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        Json& c = chat(call.state);
        const std::string op = call.field("op");
        if (op == "put") {
            std::string text = call.field("text");
            if (text.empty()) return refuse(422, "A story needs some words.");
            c["stories"].push_back({{"id", next_id(call.state, "s_")},
                                    {"by", a->username},
                                    {"text", text},
                                    {"at", now_ms() / 1000},
                                    {"views", Json::array()}});
            return ok();
        }
        if (op == "view") {
            Json* s = find_by_id(c["stories"], call.field("id"));
            if (!s) return Answer::json(404, {{"ok", false}, {"detail", "No such story"}});
            Json& v = (*s)["views"];
            // A viewer is recorded once, however often the story is opened.
            if (std::find(v.begin(), v.end(), Json(a->username)) == v.end()) v.push_back(a->username);
            return ok();
        }
        if (op != "list") return refuse(400, "This story action is not known.");
        Json out = Json::array();
        // The caller gets their own stories and those of people in their own friend list. The
        // views stay out of the answer.
        for (const Json& s : c["stories"])
            if (s["by"] == a->username || is_friend(*a, s["by"].get<std::string>()))
                out.push_back({{"id", s["id"]}, {"by", s["by"]}, {"text", s["text"]}, {"at", s["at"]}});
        // A hostile service: a stories list far longer than anyone posts.
        for (int i = 0; i < call.server.options().stories; ++i)
            out.push_back({{"id", "S" + std::to_string(i)}, {"by", "sara"}, {"text", "Story " + std::to_string(i)}, {"at", 1700000000 + i}});
        return Answer::json(200, {{"stories", out}});
    });

    server.route("POST", "/api/phone/chatmedia", [](Call& call) {
        // This has to come before the lock: call_route locks the same mutex, which is not
        // recursive, and may sleep for a long time while a call is held.
        if (call.field("op").rfind("call_", 0) == 0) return call_route(call);
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        Json& c = chat(call.state);
        const std::string op = call.field("op");
        if (op == "put") {
            const std::string image = call.field("image");
            if (image.empty()) return refuse(422, "The picture is empty.");
            const std::string id = next_id(call.state, "m_");
            // Only the sender, the scope and the length of the image text are kept, not the
            // picture. An avatar, below, is stored in full.
            c["media"][id] = {{"by", a->username}, {"scope", call.field("scope")}, {"bytes", image.size()}};
            return Answer::json(200, {{"id", id}});
        }
        if (op == "avatar_put") {
            const std::string image = call.field("image");
            if (image.empty()) return refuse(422, "The picture is empty.");
            c["avatars"][a->username] = image;
            return Answer::json(200, {{"detail", "Photo saved"}});
        }
        if (op == "avatar_of") {
            const std::string who = call.field("username", a->username);
            const Json* img = member(c["avatars"], who);
            // A user without a saved photo gets an empty image instead of a refusal.
            return Answer::json(200, {{"username", who}, {"image", img ? *img : Json("")}});
        }
        return refuse(400, "This media action is not known.");
    });
}

}  // namespace daza::standin

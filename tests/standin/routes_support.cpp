// Support tickets and reports, and the profile's requests: name styles and passwords.
// An operator answers a ticket with POST /_standin/ticket/{id}/answer {"text": ...}.
#include <string>

#include "routes.h"
#include "routes_areas.h"
#include "standin.h"

namespace daza::standin {

using namespace areas;

namespace {

// Keeps tickets and reports as two lists in the shared support area and serves a user's own
// tickets, name styles and password change from them and from the account. User routes lock the
// state, find the caller, then reach a ticket through ticket_of(), which also checks its owner;
// the operator's route searches by id alone. A ticket begins as "open" and moves to "answered" or
// "closed", and a closed one takes no more replies from its user. With the server's options set,
// made-up tickets with "H" ids are added to the replies without being stored.
Json& tickets(DemoState& s) {
    Json& t = area(s, "support");
    if (!t.contains("tickets")) t["tickets"] = Json::array();
    if (!t.contains("reports")) t["reports"] = Json::array();
    return t;
}

// Reads the id from the route, so it suits paths with {id}. Null means either no such ticket or
// someone else's. The pointer leads into the stored list: use it under the lock and before another
// ticket is added, which may move the elements.
Json* ticket_of(Call& call, Account& a) {
    for (Json& t : tickets(call.state)["tickets"])
        if (t["id"] == call.params["id"] && t["user"] == a.username) return &t;
    return nullptr;
}

// Both the list and the save route use this, so what is shown as unlocked is what can be chosen.
// An account without a level counts as 3: "gold" is open and "neon" is locked.
Json styles_for(Account& a) {
    const std::int64_t level = money(a).value("level", 3);
    return Json::array({
        {{"id", "plain"}, {"label_fa", "ساده"}, {"unlocked", true}},
        {{"id", "gold"}, {"label_fa", "طلایی"}, {"unlocked", level >= 2}},
        {{"id", "neon"}, {"label_fa", "نئون"}, {"unlocked", level >= 10}},
    });
}

}  // namespace

void add_support_routes(StandIn& server) {
    // Sara's profile shows the staff badge and an XP line: she works for the desk, level 5.
    if (Account* sara = server.state().account_by_name("sara")) {
        // Fields can be set by name only on an object; one that already exists keeps its other
        // fields.
        if (!sara->extra.is_object()) sara->extra = Json::object();
        sara->extra["staff"] = true;
        sara->extra["level"] = 5;
        sara->extra["xp"] = 1100;
    }

    server.route("POST", "/api/support/tickets", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        Json out = Json::array();
        for (const Json& t : tickets(call.state)["tickets"])
            if (t["user"] == a->username)
                out.push_back({{"id", t["id"]}, {"topic", t["topic"]}, {"status", t["status"]}});
        // A hostile service: a desk far busier than any person's (ids "H<n>", no topic: short
        // on the wire, so that 100,000 of them stay within a reply's size).
        const Options& o = call.server.options();
        // With 5 tickets set, the ids run from H0 to H4. If only a number of messages is set, one
        // ticket is still listed, so that there is something to open.
        for (int i = 0; i < std::max(o.tickets, o.ticket_messages > 0 ? 1 : 0); ++i)
            out.push_back({{"id", "H" + std::to_string(i)}, {"status", "open"}});
        return Answer::json(200, {{"tickets", out}});
    });

    server.route("POST", "/api/support/ticket", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        const std::string text = call.field("text");
        // Counted in bytes, not letters: one Persian letter takes two bytes in UTF-8 and passes.
        if (text.size() < 2) return refuse(422, "Write a little more about the problem.");
        // The text becomes the first message, so a ticket is never stored without one.
        Json t = {{"id", next_id(call.state, "T")},
                  {"user", a->username},
                  {"topic", call.field("topic", "other")},
                  {"status", "open"},
                  {"messages", Json::array({{{"from", a->username}, {"text", text}}})}};
        tickets(call.state)["tickets"].push_back(t);
        return Answer::json(200, {{"id", t["id"]}, {"detail", "Ticket opened"}});
    });

    server.route("POST", "/api/support/ticket/{id}", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        const std::string& id = call.params["id"];
        const Options& o = call.server.options();
        // Made-up tickets are caught before the stored ones are searched. If no message count is
        // set, the ticket count is used instead. Only the leading "H" and a second character are
        // checked, so H99 gets an answer even when the list is shorter.
        if (const int n = o.ticket_messages > 0 ? o.ticket_messages : o.tickets; n > 0 && id.size() > 1 && id[0] == 'H') {
            Json messages = Json::array();
            for (int i = 0; i < n; ++i)
                messages.push_back({{"from", i % 2 ? "desk" : a->username}, {"text", "m" + std::to_string(i)}});
            return Answer::json(200, {{"id", id}, {"topic", "connection"}, {"status", "open"}, {"messages", messages}});
        }
        Json* t = ticket_of(call, *a);
        if (!t) return refuse(422, "No such ticket.");
        return Answer::json(200, {{"id", (*t)["id"]}, {"topic", (*t)["topic"]}, {"status", (*t)["status"]},
                                  {"messages", (*t)["messages"]}});
    });

    server.route("POST", "/api/support/ticket/{id}/reply", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        Json* t = ticket_of(call, *a);
        if (!t) return refuse(422, "No such ticket.");
        // Closing is checked before the text, so even an empty reply to a closed ticket gets the
        // 409. A reply leaves the status as it is.
        if ((*t)["status"] == "closed") return refuse(409, "This ticket is closed.");
        if (call.field("text").empty()) return refuse(422, "Write your reply first.");
        (*t)["messages"].push_back({{"from", a->username}, {"text", call.field("text")}});
        return Answer::json(200, {{"detail", "Sent"}});
    });

    // Closing a ticket twice is accepted and changes nothing more.
    server.route("POST", "/api/support/ticket/{id}/close", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        Json* t = ticket_of(call, *a);
        if (!t) return refuse(422, "No such ticket.");
        (*t)["status"] = "closed";
        return ok();
    });

    server.route("POST", "/api/support/report", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        tickets(call.state)["reports"].push_back({{"user", a->username}, {"text", call.field("text")}});
        return Answer::json(200, {{"detail", "Report received"}});
    });

    server.route("POST", "/_standin/ticket/{id}/answer", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        // Not ticket_of(): an operator has no user account here and may answer anybody's ticket.
        for (Json& t : tickets(call.state)["tickets"])
            if (t["id"] == call.params["id"]) {
                t["messages"].push_back({{"from", "support"}, {"text", call.field("text", "We are looking into it.")}});
                t["status"] = "answered";
                return ok();
            }
        return refuse(422, "No such ticket.");
    });

    server.route("POST", "/api/phone/id-styles", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        // "plain" is what an account has until it saves a style, and it is open at every level.
        return Answer::json(200, {{"nicks", styles_for(*a)}, {"current", money(*a).value("nick_id", "plain")}});
    });

    server.route("POST", "/api/phone/id-style", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        for (const Json& s : styles_for(*a))
            if (s["id"] == call.field("nick_id")) {
                // Checked again here, because a client can send the id of a locked style without
                // having been offered it.
                if (!s["unlocked"].get<bool>()) return refuse(409, "This style is still locked.");
                money(*a)["nick_id"] = s["id"];
                return Answer::json(200, {{"detail", "Style saved"}});
            }
        return refuse(422, "No such style.");
    });

    // Whether or not the account exists, the answer is the same.
    server.route("POST", "/api/password/reset", [](Call&) { return ok(); });

    server.route("POST", "/api/password/change", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        // The current password comes first, so a wrong one is reported before the new one is
        // judged. Both checks come before the change, and a refusal leaves the old password in
        // force.
        if (call.field("old_password") != a->password) return refuse(422, "The current password is not right.");
        // A length in bytes, so letters outside ASCII count more than once.
        if (call.field("password").size() < 8) return refuse(422, "The new password needs at least 8 characters.");
        a->password = call.field("password");
        return ok();
    });
}

}  // namespace daza::standin

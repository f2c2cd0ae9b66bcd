// One-to-one calls between the demo accounts: ring, take, the audio poll with each side's
// clips numbered by one rising counter per call, and hang-up. Calls live in the chat
// area's "calls" list as {id, from, to, state: ring|live|end, clips: [{n, by, audio}], n}.
//
// Test controls (POST /standin/calls, or the functions in routes.h):
//   {"latency_ms": 500}                 every call request waits this long first
//   {"hold": "call_audio", "by": "sara"} requests of that op (by that user; any user when
//                                       "by" is empty) wait until released (at most 60 s)
//   {"release": true}                   lets every held request go on and ends the holds
// Taking an ended call, or sending it a clip, is refused with 409 and "state": "end".
// The reply shows the controls, with "waiting": how many requests are held right now.
// With DAZA_STANDIN_CALL_LOG set, each call request is logged on standard output.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "routes.h"
#include "routes_areas.h"
#include "standin.h"

namespace daza::standin {

using namespace areas;

namespace {

// The chat area's call list and the test controls beside it, both made in one go (adding
// a member to the area moves the others).
Json& chat_area(DemoState& s) {
    Json& c = area(s, "chat");
    if (!c.contains("calls") || !c["calls"].is_array()) c["calls"] = Json::array();
    if (!c.contains("call_controls") || !c["call_controls"].is_object())
        c["call_controls"] = {{"latency_ms", 0}, {"holds", Json::array()}, {"waiting", 0}};
    return c;
}

Json& calls_of(DemoState& s) { return chat_area(s)["calls"]; }

Json& controls(DemoState& s) {
    Json& c = chat_area(s)["call_controls"];
    if (!c.contains("latency_ms") || !c["latency_ms"].is_number_integer()) c["latency_ms"] = 0;
    if (!c.contains("holds") || !c["holds"].is_array()) c["holds"] = Json::array();
    if (!c.contains("waiting") || !c["waiting"].is_number_integer()) c["waiting"] = 0;
    return c;
}

bool is_friend(Account& a, const std::string& who) {
    Json f = a.username == "ali" ? Json::array({"sara"}) : Json::array({"ali"});
    if (a.extra.is_object() && a.extra.contains("friends") && a.extra["friends"].is_array()) f = a.extra["friends"];
    for (const Json& x : f)
        if (x == who) return true;
    return false;
}

Json* find_call(Json& list, const std::string& id) {
    for (Json& k : list)
        if (k.is_object() && k.contains("id") && k["id"] == id) return &k;
    return nullptr;
}

bool held(DemoState& s, const std::string& op, const std::string& user) {
    for (const Json& h : controls(s)["holds"]) {
        const std::string by = h.value("by", std::string());
        if (h.value("op", std::string()) == op && (by.empty() || by == user)) return true;
    }
    return false;
}

void log_call(const std::string& user, const std::string& op, const Call& call, const std::string& more) {
    static const bool on = std::getenv("DAZA_STANDIN_CALL_LOG") != nullptr;
    if (!on) return;
    std::string line = "call: " + user + " " + op + " id=" + call.field("id");
    if (op == "call_audio") line += " after=" + std::to_string(num_field(call, "after", 0));
    if (op == "call_ring") line += " peer=" + call.field("peer");
    line += more;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

Answer handle(Call& call, Account& a, const std::string& op) {
    Json& list = calls_of(call.state);
    if (op == "call_ring") {
        const std::string peer = call.field("peer");
        if (!call.state.account_by_name(peer) || !is_friend(a, peer)) return refuse(409, "That user cannot be called.");
        for (const Json& k : list)
            if (k["state"] != "end" && (k["to"] == peer || k["from"] == peer))
                return refuse(409, "That user is on another call.");
        Json k = {{"id", next_id(call.state, "c_")}, {"from", a.username}, {"to", peer}, {"state", "ring"},
                  {"clips", Json::array()}, {"n", 0}};
        list.push_back(k);
        log_call(a.username, op, call, " -> " + k["id"].get<std::string>());
        return Answer::json(200, {{"id", k["id"]}});
    }
    if (op == "call_poll") {
        Json mine = Json::array();
        for (const Json& k : list)
            if (k["state"] != "end" && (k["to"] == a.username || k["from"] == a.username))
                mine.push_back({{"id", k["id"]}, {"from", k["from"]}, {"to", k["to"]}, {"state", k["state"]}});
        return Answer::json(200, {{"calls", mine}});
    }
    Json* k = find_call(list, call.field("id"));
    if (!k || ((*k)["from"] != a.username && (*k)["to"] != a.username)) return refuse(409, "No such call.");
    // An ended call takes nothing more; the answer says so, for the dialog to show.
    if ((op == "call_take" || op == "call_chunk") && (*k)["state"] == "end")
        return Answer::json(409, {{"detail", "This call has ended."}, {"state", "end"}});
    if (op == "call_take") {
        if ((*k)["to"] != a.username) return refuse(409, "Only the called side can take the call.");
        if ((*k)["state"] == "ring") (*k)["state"] = "live";
        log_call(a.username, op, call, "");
        return ok();
    }
    if (op == "call_end") {
        (*k)["state"] = "end";
        log_call(a.username, op, call, "");
        return ok();
    }
    if (op == "call_chunk") {
        const std::string audio = call.field("audio");
        if (audio.empty()) return refuse(422, "The clip is empty.");
        const std::int64_t n = (*k)["n"].get<std::int64_t>() + 1;
        (*k)["n"] = n;
        Json& clips = (*k)["clips"];
        clips.push_back({{"n", n}, {"by", a.username}, {"audio", audio}});
        // Only the newest few clips matter to a live call.
        if (clips.size() > 8) clips.erase(clips.begin());
        log_call(a.username, op, call, " n=" + std::to_string(n) + " bytes64=" + std::to_string(audio.size()));
        return ok({{"n", n}});
    }
    if (op == "call_audio") {
        const std::int64_t after = num_field(call, "after", 0);
        Json reply = {{"state", (*k)["state"]}};
        for (auto it = (*k)["clips"].rbegin(); it != (*k)["clips"].rend(); ++it) {
            if ((*it)["by"] == a.username || (*it)["n"].get<std::int64_t>() <= after) continue;
            reply["n"] = (*it)["n"];
            reply["audio"] = (*it)["audio"];
            break;
        }
        log_call(a.username, op, call, reply.contains("n") ? " -> n=" + std::to_string(reply["n"].get<std::int64_t>()) : "");
        return Answer::json(200, reply);
    }
    return refuse(400, "This call action is not known.");
}

}  // namespace

Answer call_route(Call& call) {
    const std::string op = call.field("op");
    std::string user;
    int latency = 0;
    {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        user = a->username;
        latency = controls(call.state)["latency_ms"].get<int>();
    }
    if (latency > 0) std::this_thread::sleep_for(std::chrono::milliseconds(latency));
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool waiting = false;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(call.state.mutex);
            Json& ctl = controls(call.state);
            if (!held(call.state, op, user) || std::chrono::steady_clock::now() > give_up) {
                if (waiting) ctl["waiting"] = ctl.value("waiting", 0) - 1;
                Account* a = caller(call);
                if (!a) return sign_in_first();
                return handle(call, *a, op);
            }
            if (!waiting) ctl["waiting"] = ctl.value("waiting", 0) + 1;
            waiting = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int held_calls(DemoState& state) {
    std::lock_guard<std::mutex> lock(state.mutex);
    return controls(state).value("waiting", 0);
}

void set_call_latency(DemoState& state, int ms) {
    std::lock_guard<std::mutex> lock(state.mutex);
    controls(state)["latency_ms"] = ms;
}

void hold_calls(DemoState& state, const std::string& op, const std::string& by) {
    std::lock_guard<std::mutex> lock(state.mutex);
    controls(state)["holds"].push_back({{"op", op}, {"by", by}});
}

void release_calls(DemoState& state) {
    std::lock_guard<std::mutex> lock(state.mutex);
    controls(state)["holds"] = Json::array();
}

void add_call_routes(StandIn& server) {
    // Controls are for one run: a latency or hold kept in a state file does not come back.
    {
        DemoState& state = server.state();
        std::lock_guard<std::mutex> lock(state.mutex);
        Json& ctl = controls(state);
        ctl["latency_ms"] = 0;
        ctl["holds"] = Json::array();
        ctl["waiting"] = 0;
    }
    server.route("POST", "/standin/calls", [](Call& call) {
        if (!call.body) return refuse(400, "A JSON object is expected.");
        const Json& b = *call.body;
        if (b.contains("latency_ms") && b["latency_ms"].is_number_integer())
            set_call_latency(call.state, b["latency_ms"].get<int>());
        if (b.contains("release") && b["release"] == true) release_calls(call.state);
        if (b.contains("hold") && b["hold"].is_string())
            hold_calls(call.state, b["hold"].get<std::string>(), b.value("by", std::string()));
        std::lock_guard<std::mutex> lock(call.state.mutex);
        return Answer::json(200, controls(call.state));
    });
}

}  // namespace daza::standin

// Helpers shared by the area routes.
#include "routes_areas.h"

#include <QDateTime>
#include <cstdlib>
#include <stdexcept>

namespace daza::standin::areas {

namespace {

// Finds the caller's account, builds the usual JSON answers, and hands out references into an
// account's extra record or an area's record, so that handlers change the demo state in place.
// Absent numbers and areas are filled in on access, which lets a handler index them straight away.
// Nothing here takes the state mutex, so a caller keeps it locked for as long as it uses a
// returned reference.
void put_default(Json& obj, const char* name, const Json& value) {
    if (!obj.contains(name)) obj[name] = value;
}

}  // namespace

Account* caller(Call& call) { return call.state.account_by_key(call.id.key); }

Answer sign_in_first() { return Answer::json(401, {{"detail", "Sign in first."}}); }

Answer refuse(int status, const std::string& detail, const std::string& reason) {
    Json body = {{"ok", false}, {"detail", detail}};
    if (!reason.empty()) body["reason"] = reason;
    return Answer::json(status, body);
}

Answer ok(Json more) {
    Json body = {{"ok", true}};
    // Members of more are laid over the body, so one named ok would replace the true set above;
    // anything but an object is ignored.
    if (more.is_object())
        for (auto it = more.begin(); it != more.end(); ++it) body[it.key()] = it.value();
    return Answer::json(200, body);
}

Json& money(Account& a) {
    Json& x = a.extra;
    if (!x.is_object()) x = Json::object();
    // Only absent members are filled: a balance spent down to 0 stays 0.
    put_default(x, "gold", 12);
    put_default(x, "silver", 35);
    put_default(x, "balance", 250000);
    put_default(x, "quota_bytes", std::int64_t{50000000000});
    put_default(x, "used_bytes", std::int64_t{12345678901});
    put_default(x, "history", Json::array());
    return x;
}

Json& area(DemoState& state, const char* name) {
    // Every record is made at once: adding a member to an ordered object moves its other
    // members, and handlers hold on to one area's record while another is touched.
    static const char* const NAMES[] = {"seq", "chat", "shop", "gifts", "support", "files"};
    // The seq record marks the whole set as made; without it all six areas start again empty.
    if (!state.areas.is_object() || !state.areas.contains("seq")) {
        state.areas = Json::object();
        for (const char* n : NAMES) state.areas[n] = Json::object();
    }
    if (!state.areas.contains(name)) throw std::logic_error(std::string("no such area: ") + name);
    return state.areas[name];
}

std::string next_id(DemoState& state, const std::string& prefix) {
    Json& seq = area(state, "seq");
    // The first number is 101 and the next is 102 whatever the prefix, so c_101 can be followed by
    // r102.
    const std::int64_t n = seq.contains("n") ? seq["n"].get<std::int64_t>() + 1 : 101;
    seq["n"] = n;
    return prefix + std::to_string(n);
}

std::int64_t now_ms() { return QDateTime::currentMSecsSinceEpoch(); }

std::int64_t num_field(const Call& call, const char* name, std::int64_t fallback) {
    if (!call.body) return fallback;
    const Json* v = member(*call.body, name);
    if (!v) return fallback;
    if (v->is_number_integer()) return v->get<std::int64_t>();
    // The cast cuts toward zero, so 2.9 gives 2.
    if (v->is_number_float()) return static_cast<std::int64_t>(v->get<double>());
    if (v->is_string()) {
        const std::string s = v->get<std::string>();
        char* end = nullptr;
        const long long n = std::strtoll(s.c_str(), &end, 10);
        // The number must run to the end of the text: "12" gives 12, while "12a" and an empty text
        // give the fallback.
        if (!s.empty() && end && *end == '\0') return n;
    }
    return fallback;
}

void add_history(Account& a, Json entry) {
    Json& h = money(a)["history"];
    h.insert(h.begin(), std::move(entry));
}

}  // namespace daza::standin::areas

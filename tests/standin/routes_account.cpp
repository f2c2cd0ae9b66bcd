// The account: sign-in and sign-out, the sync sources (pulse, wallet, balance,
// snapshot, progress, friends list), the VPN plan and its subscription.
//
// Per-account numbers live in Account::extra; missing ones get demo defaults the first
// time a route needs them, so accounts added by tests work as well as the seeded ones.
#include <QByteArray>
#include <QUuid>
#include <algorithm>
#include <string>

#include "routes.h"
#include "standin.h"

namespace daza::standin {

namespace {

// A plan valid until 2030-01-01 00:00:00 UTC, in seconds.
constexpr std::int64_t DEMO_UNTIL = 1893456000;

// Share links of the demo plan. They name this machine only.
Json demo_links(const std::string& who) {
    return Json::array({
        "vless://00000000-0000-4000-8000-000000000001@127.0.0.1:8443?type=ws&security=tls&sni=localhost&path=%2Fws#" +
            who + "%20WS",
        "trojan://demo-pass@127.0.0.1:8444?security=tls&sni=localhost#" + who + "%20Trojan",
    });
}

void put_default(Json& obj, const char* name, const Json& value) {
    if (!obj.contains(name)) obj[name] = value;
}

// Fills what the account routes read and returns the account's data.
Json& data_of(Account& a) {
    Json& x = a.extra;
    if (!x.is_object()) x = Json::object();
    put_default(x, "level", 3);
    put_default(x, "xp", 420);
    put_default(x, "gold", 12);
    put_default(x, "silver", 35);
    put_default(x, "balance", 250000);
    put_default(x, "streak", 4);
    put_default(x, "quota_bytes", std::int64_t{50000000000});
    put_default(x, "used_bytes", std::int64_t{12345678901});
    put_default(x, "staff", false);
    put_default(x, "vip", false);
    put_default(x, "broadcast", "");
    put_default(x, "friends", a.username == "ali" ? Json::array({"sara"}) : Json::array({"ali"}));
    // The plan: "links" sent in the reply, or (with "via_sub") only a subscription address.
    put_default(x, "plan", Json::object());
    Json& plan = x["plan"];
    put_default(plan, "active", true);
    put_default(plan, "until", DEMO_UNTIL);
    put_default(plan, "links", demo_links(a.username));
    put_default(plan, "via_sub", a.username == "sara");
    put_default(plan, "sub_id", "sub-" + a.username);
    return x;
}

Answer sign_in_first() { return Answer::json(401, {{"detail", "Sign in first."}}); }

// The account of the request's token, under the state lock held by the caller.
Account* holder(Call& call) { return call.state.account_by_key(call.id.key); }

std::string fresh_token(const std::string& who) {
    return "tok_" + who + "_" + QUuid::createUuid().toString(QUuid::Id128).left(12).toStdString();
}

}  // namespace

void add_account_routes(StandIn& server) {
    server.route("POST", "/api/phone/login", [](Call& call) {
        if (!call.body) return Answer::json(400, {{"detail", "Send a JSON object."}});
        std::string who = call.field("email_or_username");
        const std::string password = call.field("password");
        while (!who.empty() && who.front() == '@') who.erase(0, 1);
        if (who.empty() || password.empty())
            return Answer::json(422, {{"detail", "Enter your username or email and your password."}});
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = call.state.account_by_name(who);
        if (!a)
            for (auto& [name, acc] : call.state.accounts)
                if (!acc.email.empty() && acc.email == who) a = &acc;
        if (!a || a->password != password) return Answer::json(401, {{"detail", "Wrong username or password."}});
        a->key = fresh_token(a->username);
        return Answer::json(
            200, {{"key", a->key}, {"username", a->username}, {"email", a->email}, {"verified", a->verified}});
    });

    server.route("POST", "/api/phone/logout", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = holder(call);
        if (!a) return sign_in_first();
        a->key.clear();
        return Answer::json(200, {{"ok", true}});
    });

    server.route("POST", "/api/phone/pulse", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = holder(call);
        if (!a) return sign_in_first();
        const Json& x = data_of(*a);
        const Json& plan = x["plan"];
        const bool vip = x["vip"].get<bool>();
        // No token fields here: the client keeps the pulse like a sign-in reply.
        Json pulse = {{"username", a->username},
                      {"email", a->email},
                      {"verified", a->verified},
                      {"staff", x["staff"]},
                      {"mode", "normal"},
                      {"v2ray_until", plan["active"].get<bool>() ? plan["until"] : Json(0)},
                      {"quota_bytes", x["quota_bytes"]},
                      {"used_bytes", x["used_bytes"]},
                      {"broadcast", x["broadcast"]},
                      {"gold", x["gold"]},
                      {"level", x["level"]},
                      {"isVip", vip},
                      {"vip", vip},
                                  {"vip_approved", vip}};
        // A hostile service: the broadcast text fills the reply to the asked length.
        const auto wanted = static_cast<std::size_t>(std::max(0, call.server.options().pulse_bytes));
        if (const std::size_t now = pulse.dump().size(); wanted > now) {
            const std::string words = "News from the desk. ";
            std::string pad;
            pad.reserve(wanted - now);
            while (pad.size() + words.size() <= wanted - now) pad += words;
            pad.append(wanted - now - pad.size(), '.');
            pulse["broadcast"] = (x["broadcast"].is_string() ? x["broadcast"].get<std::string>() : std::string()) + pad;
        }
        return Answer::json(200, pulse);
    });

    server.route("POST", "/api/phone/wallet", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = holder(call);
        if (!a) return sign_in_first();
        const Json& x = data_of(*a);
        const Json& plan = x["plan"];
        // Hook: the card details and the history come from the wallet (routes_shop.cpp).
        return Answer::json(200, wallet_extras(*a, {{"ok", true},
                                  {"gold", x["gold"]},
                                  {"toman", x["balance"]},
                                  {"balance_toman", x["balance"]},
                                  {"v2ray",
                                   {{"active", plan["active"]},
                                    {"limit_bytes", x["quota_bytes"]},
                                    {"used_bytes", x["used_bytes"]},
                                    {"until", plan["until"]}}},
                                  {"history", Json::array()}}));
    });

    server.route("POST", "/api/wallet/balance", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = holder(call);
        if (!a) return sign_in_first();
        const Json& x = data_of(*a);
        return Answer::json(
            200, {{"balance", x["balance"]}, {"gold", x["gold"]}, {"silver", x["silver"]}, {"events", Json::array()}});
    });

    server.route("POST", "/api/account/snapshot", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = holder(call);
        if (!a) return sign_in_first();
        const Json& x = data_of(*a);
        return Answer::json(200, {{"account",
                                   {{"level", x["level"]},
                                    {"gold", x["gold"]},
                                    {"quota_bytes", x["quota_bytes"]},
                                    {"used_bytes", x["used_bytes"]}}},
                                  {"fields", {{"xp", x["xp"]}}}});
    });

    server.route("POST", "/api/phone/progress", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = holder(call);
        if (!a) return sign_in_first();
        const Json& x = data_of(*a);
        return Answer::json(200, {{"progress", {{"level", x["level"]}, {"xp", x["xp"]}, {"streak", x["streak"]}}}});
    });

    // The friends overview; the chat's other operations on this path come with the chat.
    server.route("POST", "/api/phone/friends", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = holder(call);
        if (!a) return sign_in_first();
        // Hook: the chat's own operations on this path live in routes_chat.cpp.
        if (call.field("op") != "list") return chat_action(call, *a);
        const Json& x = data_of(*a);
        Json presence = Json::object();
        for (const Json& f : x["friends"]) {
            if (!f.is_string()) continue;
            const Account* peer = call.state.account_by_name(f.get<std::string>());
            presence[f.get<std::string>()] = peer && !peer->key.empty();
        }
        Json friends = x["friends"];
        // A hostile service: a friends list far longer than anyone has, and a presence of as
        // many names (every odd one online).
        for (int i = 0; i < call.server.options().friends; ++i) friends.push_back("f" + std::to_string(i));
        auto& names = static_cast<std::vector<std::pair<const std::string, Json>>&>(presence.get_ref<Json::object_t&>());
        for (int i = 0; i < call.server.options().presence; ++i) names.emplace_back("f" + std::to_string(i), i % 2 == 1);
        // Hook: rooms and direct messages come from the chat (routes_chat.cpp).
        return Answer::json(200, chat_book(call, *a,
                                           {{"me", a->username},
                                            {"friends", friends},
                                            {"presence", presence},
                                            {"rooms", Json::array()},
                                            {"messages", Json::array()}}));
    });

    server.route("POST", "/api/phone/v2ray", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = holder(call);
        if (!a) return sign_in_first();
        const Json& plan = data_of(*a)["plan"];
        const bool active = plan["active"].get<bool>();
        Json reply = {{"active", active},
                      {"v2ray_until", active ? plan["until"] : Json(0)},
                      {"detail", ""},
                      {"links", Json::array()},
                      {"sub_url", ""}};
        // A subscription address is only useful over HTTPS: the client fetches nothing else.
        const std::string origin = call.server.origin();
        if (plan["via_sub"].get<bool>() && origin.rfind("https://", 0) == 0)
            reply["sub_url"] = origin + "/sub/" + plan["sub_id"].get<std::string>();
        else
            reply["links"] = plan["links"];
        return Answer::json(200, reply);
    });

    // A plan's subscription: the Base64 of its share links, one a line.
    server.route("GET", "/sub/{id}", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        for (auto& [name, acc] : call.state.accounts) {
            const Json& plan = data_of(acc)["plan"];
            if (plan["sub_id"] != call.params["id"]) continue;
            std::string lines;
            for (const Json& link : plan["links"]) lines += link.get<std::string>() + "\n";
            return Answer::text(200, QByteArray::fromStdString(lines).toBase64().toStdString());
        }
        return Answer::text(404, "No such subscription.");
    });
}

}  // namespace daza::standin

#include "routes.h"

#include "routes_areas.h"
#include "standin.h"

namespace daza::standin {

namespace {

// Late replies for trying the program by hand: the replies to a path are made at once and
// sent when released ("count": only the next so many, later ones go at once).
//   POST /_standin/hold     {"path": "/api/friends", "count": 1}
//   POST /_standin/release  {"path": "/api/friends"}
// The next reply to a path in place of the service's own: a status with a JSON body, or
// "lost" (the connection closes without a reply).
//   POST /_standin/answer-once  {"path": "/api/agent/chat", "status": 401, "body": {"detail": "…"}}
//   POST /_standin/answer-once  {"path": "/api/agent/chat", "lost": true}
void add_hold_routes(StandIn& server) {
    server.route("POST", "/_standin/hold", [](Call& call) {
        const std::string path = call.field("path");
        if (path.empty()) return areas::refuse(422, "Name the path.");
        call.server.hold(path, static_cast<int>(areas::num_field(call, "count", -1)));
        return Answer::json(200, {{"ok", true}});
    });
    server.route("POST", "/_standin/answer-once", [](Call& call) {
        const std::string path = call.field("path");
        if (path.empty() || !call.body) return areas::refuse(422, "Name the path.");
        const Json* lost = member(*call.body, "lost");
        if (lost && lost->is_boolean() && lost->get<bool>()) {
            call.server.script_once(path, Answer::dropped());
        } else {
            const Json* body = member(*call.body, "body");
            call.server.script_once(path, Answer::json(static_cast<int>(areas::num_field(call, "status", 200)),
                                                       body ? *body : Json::object()));
        }
        return Answer::json(200, {{"ok", true}});
    });
    server.route("POST", "/_standin/release", [](Call& call) {
        const std::string path = call.field("path");
        if (path.empty()) return areas::refuse(422, "Name the path.");
        call.server.release_held(path);
        return Answer::json(200, {{"ok", true}});
    });
}

}  // namespace

void add_all_routes(StandIn& server) {
    add_hold_routes(server);
    add_feedback_routes(server);
    add_account_routes(server);
    add_chat_routes(server);
    add_shop_routes(server);
    add_gift_routes(server);
    add_support_routes(server);
    add_file_routes(server);
    add_assistant_routes(server);
    add_vpn_routes(server);
    add_settings_routes(server);
    add_music_routes(server);
    add_daily_routes(server);
    add_call_routes(server);
}

}  // namespace daza::standin

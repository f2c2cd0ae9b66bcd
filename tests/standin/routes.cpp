#include "routes.h"

#include "routes_areas.h"
#include "standin.h"

namespace daza::standin {

namespace {

// Late replies for trying the program by hand: the replies to a path are made at once and
// sent when released.
//   POST /_standin/hold     {"path": "/api/friends"}
//   POST /_standin/release  {"path": "/api/friends"}
void add_hold_routes(StandIn& server) {
    server.route("POST", "/_standin/hold", [](Call& call) {
        const std::string path = call.field("path");
        if (path.empty()) return areas::refuse(422, "Name the path.");
        call.server.hold(path);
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

#include "routes.h"

namespace daza::standin {

void add_all_routes(StandIn& server) {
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

// Reports to support: crash reports, VPN problems and the log.
#include "routes.h"
#include "standin.h"

namespace daza::standin {

void add_feedback_routes(StandIn& server) {
    server.route("POST", "/api/agent/feedback", [](Call& call) {
        if (!call.body) return Answer::json(400, {{"detail", "Send a JSON object."}});
        std::lock_guard<std::mutex> lock(call.state.mutex);
        if (!call.state.account_by_key(call.id.key))
            return Answer::json(401, {{"detail", "Sign in first."}});
        call.state.feedback.push_back(*call.body);
        return Answer::json(200, {{"ok", true}});
    });
}

}  // namespace daza::standin

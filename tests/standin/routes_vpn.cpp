// The VPN page's service side: the public server status and the account's WireGuard
// configuration for the two locations. The keys are fake and name this machine only.
#include <string>

#include "routes.h"
#include "routes_areas.h"
#include "standin.h"

namespace daza::standin {

using namespace areas;

void add_vpn_routes(StandIn& server) {
    // Public: no body, no token.
    server.route("GET", "/api/servers/status", [](Call&) {
        return Answer::json(200, {{"ok", true},
                                  {"servers", {{{"name", "de-1"}, {"up", true}}, {{"name", "tr-1"}, {"up", true}}}},
                                  {"load", 0.42},
                                  {"note", "All fine"}});
    });

    server.route("POST", "/api/phone/awg", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        const std::string node = call.field("node") == "tr" ? "tr" : "de";
        const Json& x = money(*a);
        const std::string port = node == "tr" ? "51821" : "51820";
        return Answer::json(
            200, {{"ok", true},
                  {"node", node},
                  {"expires", "2030-01-01"},
                  {"limit_bytes", x["quota_bytes"]},
                  {"used_bytes", x["used_bytes"]},
                  {"conf", "[Interface]\nPrivateKey = AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\nAddress = 10.8.0.2/32\n\n"
                           "[Peer]\nPublicKey = BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB=\nEndpoint = 127.0.0.1:" +
                               port + "\nAllowedIPs = 0.0.0.0/0\n"}});
    });
}

}  // namespace daza::standin

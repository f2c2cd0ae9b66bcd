// The VPN page's service side: the public server status and the account's WireGuard
// configuration for the two locations. The keys are fake and name this machine only.
#include <QByteArray>
#include <string>

#include "routes.h"
#include "routes_areas.h"
#include "standin.h"

namespace daza::standin {

using namespace areas;

namespace {

std::string b64(const std::string& text) { return QByteArray::fromStdString(text).toBase64().toStdString(); }

// The demo accounts' plan: one link of each scheme the program speaks. They name this
// machine only.
Json demo_plan_links(const std::string& who) {
    const Json vmess = {{"v", "2"},     {"ps", who + " VMess"}, {"add", "127.0.0.1"}, {"port", "8445"},
                        {"id", "00000000-0000-4000-8000-000000000002"}, {"aid", "0"}, {"net", "ws"},
                        {"type", "none"}, {"host", "localhost"}, {"path", "/vm"}, {"tls", "tls"}, {"sni", "localhost"}};
    return Json::array({
        "vless://00000000-0000-4000-8000-000000000001@127.0.0.1:8443?type=ws&security=tls&sni=localhost&path=%2Fws#" +
            who + "%20WS",
        "vmess://" + b64(vmess.dump()),
        "trojan://demo-pass@127.0.0.1:8444?security=tls&sni=localhost#" + who + "%20Trojan",
        "ss://" + b64("aes-256-gcm:demo-pass") + "@127.0.0.1:8446#" + who + "%20SS",
    });
}

// The demo links, or n links made of them, each with a remark of its own.
Json plan_links(const std::string& who, int n) {
    const Json demo = demo_plan_links(who);
    if (n <= 0) return demo;
    Json out = Json::array();
    for (int i = 0; i < n; ++i) {
        const std::string link = demo[static_cast<size_t>(i) % demo.size()].get<std::string>();
        const size_t hash = link.find('#');
        // The vmess link carries its name inside; the others get theirs after "#".
        out.push_back(hash == std::string::npos ? link : link.substr(0, hash) + "#" + who + "%20" + std::to_string(i + 1));
    }
    return out;
}

}  // namespace

void add_vpn_routes(StandIn& server) {
    {
        DemoState& state = server.state();
        std::lock_guard<std::mutex> lock(state.mutex);
        for (const char* who : {"ali", "sara"}) {
            Account* a = state.account_by_name(who);
            if (!a) continue;
            if (!a->extra.is_object()) a->extra = Json::object();
            if (!a->extra.contains("plan")) a->extra["plan"] = Json::object();
            if (!a->extra["plan"].contains("links")) a->extra["plan"]["links"] = plan_links(who, server.options().plan_links);
        }
    }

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

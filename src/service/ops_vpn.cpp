/*
 * Sends the VPN page's two requests; a null or unknown node is asked for as "de".
 */
#include "service/ops_vpn.h"

namespace daza {

Reply server_status(const DazaApi& api) { return send(api, ops::SERVER_STATUS); }

Reply phone_awg(const DazaApi& api, const Text& node) {
    Json f = Json::object();
    f["node"] = text_or_empty(node).toLower() == QLatin1String("tr") ? "tr" : "de";
    return send(api, ops::PHONE_AWG, f);
}

}  // namespace daza

/*
 * Builds the JSON configuration the core runs on, with one outbound at its centre, and then
 * reshapes it when TLS fragmentation was asked for. _document copies the outbound with any
 * "_fragment" record still inside, so _apply_fragment has to run on the finished document before
 * the core reads it. Both rely on the proxy being the first outbound: Xray sends whatever no
 * routing rule matches to that one.
 */
#include "vpn/xray_document.h"

#include "vpn/engine_settings.h"
#include "vpn/vpn_core.h"

namespace daza {

Json _document(const Json& outbound) {
    Json proxy = outbound;
    proxy["tag"] = "proxy";

    Json socks = Json::object();
    socks["tag"] = "socks-in";
    socks["listen"] = "127.0.0.1";
    socks["port"] = PORT;
    socks["protocol"] = "socks";
    socks["settings"] = Json{{"udp", true}, {"auth", "noauth"}};
    // QUIC is sniffed here and not on the HTTP inbound because only this one takes UDP.
    socks["sniffing"] = Json{{"enabled", true}, {"destOverride", Json::array({"http", "tls", "quic"})}};

    Json http = Json::object();
    http["tag"] = "http-in";
    http["listen"] = "127.0.0.1";
    http["port"] = HTTP_PORT;
    http["protocol"] = "http";
    http["settings"] = Json::object();
    http["sniffing"] = Json{{"enabled", true}, {"destOverride", Json::array({"http", "tls"})}};

    Json direct = Json::object();
    direct["protocol"] = "freedom";
    direct["tag"] = "direct";
    direct["settings"] = Json{{"domainStrategy", "UseIPv4"}};

    Json block = Json::object();
    block["protocol"] = "blackhole";
    block["tag"] = "block";

    Json rule = Json::object();
    rule["type"] = "field";
    rule["ip"] = Json::array({"geoip:private"});
    rule["outboundTag"] = "direct";

    Json doc = Json::object();
    doc["log"] = Json{{"loglevel", "warning"}};
    doc["dns"] = Json{{"queryStrategy", "UseIPv4"},
                      {"servers", Json::array({engine_settings::DNS_PRIMARY, engine_settings::DNS_SECONDARY})}};
    doc["inbounds"] = Json::array({socks, http});
    doc["outbounds"] = Json::array({proxy, direct, block});
    doc["routing"] = Json{{"domainStrategy", "AsIs"}, {"rules", Json::array({rule})}};
    return doc;
}

Json& _apply_fragment(Json& body) {
    // Needs a non-empty "outbounds" array: at(0) throws when it is empty or absent.
    Json& outbounds = body["outbounds"];
    Json& first = outbounds.at(0);
    Json fragment;
    if (first.is_object()) {
        const auto it = first.find("_fragment");
        if (it != first.end()) {
            fragment = *it;
            first.erase(it);
        }
    }
    // The record has been erased by now, so even an empty one never reaches the core.
    if (!truthy(fragment)) return body;
    Json hop = Json::object();
    hop["protocol"] = "freedom";
    hop["tag"] = "fragment";
    hop["settings"] = Json{{"fragment", fragment}};
    // Index 1 keeps the proxy first, giving proxy, fragment, direct, block. The insert may move
    // the array's storage, so `first` must not be used after it.
    outbounds.insert(outbounds.begin() + 1, hop);
    return body;
}

}  // namespace daza

/*
 * Turns split share links into outbound objects for the core, with one builder for each protocol.
 * A builder first settles that the link names a usable server, returning nullopt if not, then
 * fills the settings and lets _stream produce the transport part. A vmess link keeps its fields in
 * an encoded JSON body, which is rewritten as a query map so that it can use the same _stream.
 * _stream_kind_of applies the builders' acceptance tests through shared helpers without building
 * anything, so a changed rule belongs in those helpers. _endpoint is looser and reads just the
 * address and port.
 */
#include "vpn/outbound.h"

#include "base/text.h"
#include "vpn/stream_settings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace daza {

namespace {

// A vmess field counts as missing when it is absent, null, "", 0 or false.
bool present(const Json& doc, const char* key) { return truthy(member(doc, key)); }

// The fallback replaces falsy values as well as absent ones, so "" and 0 both give it. Other
// values pass through text_form, so a field need not be a JSON string.
QString field_text(const Json& doc, const char* key, const QString& fallback = QString()) {
    const Json* v = member(doc, key);
    if (!truthy(v)) return fallback;
    return qs(text_form(*v));
}

// A JSON integer, a real cut toward zero, or a decimal text; anything else 0.
long long field_int(const Json& doc, const char* key) {
    const Json* v = member(doc, key);
    if (!v) return 0;
    if (v->is_number_integer()) {
        if (v->is_number_unsigned()) {
            const auto u = v->get<unsigned long long>();
            // Clamped because a plain cast would turn 2^63 into a negative number.
            return u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())
                       ? std::numeric_limits<long long>::max()
                       : static_cast<long long>(u);
        }
        return v->get<long long>();
    }
    if (v->is_number_float()) {
        // 443.9 becomes 443. Infinity and NaN have no integer form and count as 0.
        const double d = std::trunc(v->get<double>());
        if (!std::isfinite(d)) return 0;
        // The limits lie just inside the 64-bit range of about 9.22e18, since casting a double
        // beyond that range is undefined.
        if (d >= 9.2e18) return std::numeric_limits<long long>::max();
        if (d <= -9.2e18) return std::numeric_limits<long long>::min();
        return static_cast<long long>(d);
    }
    if (v->is_string()) return whole_number(qs(v->get<std::string>())).value_or(0);
    return 0;
}

// _vless and _trojan dereference the user name, host and port with no test of their own, so each
// has to be confirmed here. The user name carries the id in one and the password in the other.
bool has_server(const SplitLink& p) {
    return p.username && !p.username->isEmpty() && p.hostname && !p.port_unreadable && p.port && *p.port != 0;
}

// Trojan always runs over TLS: links that leave the security out mean "tls", and only an
// explicit "none" turns it off.
bool trojan_security_left_out(const QString& security) { return security.isEmpty(); }

// A server behind a plugin (obfs, v2ray-plugin, ...) answers only through that plugin,
// which the core cannot run: without it the link could never carry traffic.
bool needs_plugin(const QString& plugin) { return !trim_ws(plugin).isEmpty(); }

// A vmess document's server, once its fields are known to make a usable one.
struct VmessServer {
    QString address;
    long long port = 0;
    QString id;
    long long alter_id = 0;
};

// Expects an object or nothing, which is what _vmess_json delivers; an empty object counts as
// nothing.
std::optional<VmessServer> vmess_server(const std::optional<Json>& doc) {
    if (!doc || doc->empty()) return std::nullopt;
    VmessServer server;
    server.address = field_text(*doc, "add");
    server.port = field_int(*doc, "port");
    server.id = field_text(*doc, "id");
    if (server.address.isEmpty() || server.id.isEmpty() || server.port == 0) return std::nullopt;
    // The core refuses a whole configuration over one number it cannot hold.
    if (!port_in_range(server.port)) return std::nullopt;
    server.alter_id = field_int(*doc, "aid");
    // A missing "aid" reads as 0 and passes, while -1 or 70000 drops the whole link.
    if (server.alter_id < 0 || server.alter_id > 65535) return std::nullopt;
    return server;
}

// The "type" and "security" a vmess document stands for in the query of its stream.
QString vmess_network(const Json& doc) { return field_text(doc, "net", QStringLiteral("tcp")); }
QString vmess_security(const Json& doc) { return field_text(doc, "tls", QStringLiteral("none")); }

}  // namespace

std::optional<Json> _vless(const SplitLink& parsed, const QueryMap& query) {
    if (!has_server(parsed)) return std::nullopt;
    Json user = Json::object();
    user["id"] = ss(percent_decode(*parsed.username));
    user["encryption"] = "none";
    const QString flow = _first(query, QStringLiteral("flow"));
    // The key is left out when the link has no flow, rather than written with an empty value.
    if (!flow.isEmpty()) user["flow"] = ss(flow);
    Json server = Json::object();
    server["address"] = ss(*parsed.hostname);
    server["port"] = *parsed.port;
    // Json::array states the list outright, because braces around a single value may be taken as a
    // copy of that value instead of a list of one.
    server["users"] = Json::array({user});
    Json out = Json::object();
    out["protocol"] = "vless";
    out["settings"] = Json{{"vnext", Json::array({server})}};
    out["streamSettings"] = _stream(query, *parsed.hostname);
    return out;
}

std::optional<Json> _trojan(const SplitLink& parsed, const QueryMap& given) {
    if (!has_server(parsed)) return std::nullopt;
    // Copied because the default has to be in the map that _stream reads, and the caller's map
    // must stay as it was.
    QueryMap query = given;
    if (trojan_security_left_out(_first(query, QStringLiteral("security"))))
        query[QStringLiteral("security")] = QStringList{QStringLiteral("tls")};
    Json server = Json::object();
    server["address"] = ss(*parsed.hostname);
    server["port"] = *parsed.port;
    server["password"] = ss(percent_decode(*parsed.username));
    Json out = Json::object();
    out["protocol"] = "trojan";
    out["settings"] = Json{{"servers", Json::array({server})}};
    out["streamSettings"] = _stream(query, *parsed.hostname);
    return out;
}

std::optional<Json> _vmess_json(const SplitLink& parsed) {
    const std::optional<QByteArray> bytes = _b64_link_bytes(parsed.body());
    if (!bytes) return std::nullopt;
    // The body is read as UTF-8 with bad sequences replaced; ASCII, which nearly every
    // document is, reads as itself, so those bytes go to the JSON reader as they stand.
    const bool ascii = std::all_of(bytes->cbegin(), bytes->cend(), [](char c) { return uchar(c) < 0x80; });
    std::optional<Json> doc = ascii ? parse_strict(std::string_view(bytes->constData(), size_t(bytes->size())))
                                    : parse_strict(decode_utf8(*bytes).toStdString());
    // A bare number or a list is valid JSON too, but the field lookups that follow need an object.
    if (!doc || !doc->is_object()) return std::nullopt;
    return doc;
}

std::optional<Json> _vmess(const SplitLink& parsed) { return _vmess_outbound(_vmess_json(parsed)); }

// The server test also covers an absent document, so dereferencing doc after it is sound.
std::optional<Json> _vmess_outbound(const std::optional<Json>& doc) {
    const std::optional<VmessServer> vmess = vmess_server(doc);
    if (!vmess) return std::nullopt;
    const QString& address = vmess->address;

    QueryMap q;
    q[QStringLiteral("type")] = QStringList{vmess_network(*doc)};
    q[QStringLiteral("security")] = QStringList{vmess_security(*doc)};
    // The server name falls back in two steps: "sni", then "host", then the address. A document
    // with only "add" therefore uses its address, while the "host" entry below stays empty.
    q[QStringLiteral("sni")] = QStringList{present(*doc, "sni") ? field_text(*doc, "sni")
                                                                : field_text(*doc, "host", address)};
    q[QStringLiteral("path")] = QStringList{field_text(*doc, "path", QStringLiteral("/"))};
    q[QStringLiteral("host")] = QStringList{field_text(*doc, "host")};
    q[QStringLiteral("fp")] = QStringList{field_text(*doc, "fp", QStringLiteral("chrome"))};
    q[QStringLiteral("alpn")] = QStringList{field_text(*doc, "alpn")};
    // In the document "type" names the header type; the network, which a query calls "type", comes
    // from "net".
    q[QStringLiteral("headerType")] = QStringList{field_text(*doc, "type", QStringLiteral("none"))};
    // The one "path" field fills two entries. As a path it defaults to "/", but as a service name
    // it stays empty when absent.
    q[QStringLiteral("serviceName")] = QStringList{field_text(*doc, "path")};

    Json user = Json::object();
    user["id"] = ss(vmess->id);
    user["alterId"] = vmess->alter_id;
    user["security"] = ss(field_text(*doc, "scy", QStringLiteral("auto")));
    Json server = Json::object();
    server["address"] = ss(address);
    server["port"] = vmess->port;
    server["users"] = Json::array({user});
    Json out = Json::object();
    out["protocol"] = "vmess";
    out["settings"] = Json{{"vnext", Json::array({server})}};
    out["streamSettings"] = _stream(q, address);
    return out;
}

// Reads the older form, where the whole body encodes method:password@host:port. The outermost
// separators count, so a password may contain both signs: "aes-256-gcm:p@ss:1@host:8388" gives the
// password "p@ss:1" and the host "host".
std::optional<SsServer> _ss_legacy(const SplitLink& parsed) {
    const std::optional<QString> text = _b64_link_text(parsed.body());
    if (!text || !text->contains(QLatin1Char('@')) || !text->contains(QLatin1Char(':'))) return std::nullopt;
    const int at = text->lastIndexOf(QLatin1Char('@'));
    const QString left = text->left(at);
    const QString right = text->mid(at + 1);
    // The test above saw the text as a whole; "a:b@host" passes it but has no port and stops here.
    if (!left.contains(QLatin1Char(':')) || !right.contains(QLatin1Char(':'))) return std::nullopt;
    SsServer out;
    const int mc = left.indexOf(QLatin1Char(':'));
    out.method = left.left(mc);
    out.password = left.mid(mc + 1);
    // The last colon is used so that the colons inside an IPv6 host stay with the host.
    const int hc = right.lastIndexOf(QLatin1Char(':'));
    out.host = right.left(hc);
    const std::optional<long long> port = whole_number(right.mid(hc + 1));
    // Text that is no whole number ends the attempt here; a zero or out-of-range port is refused
    // further down.
    if (!port) return std::nullopt;
    out.port = *port;
    if (out.method.isEmpty() || out.password.isEmpty() || out.host.isEmpty() || out.port == 0) return std::nullopt;
    if (!port_in_range(out.port)) return std::nullopt;
    return out;
}

// Tries three shapes: a plain method and password, a user part that encodes "method:password",
// and, when host, port or user is missing, the legacy body. An unreadable port ends the search
// before any of them.
std::optional<SsServer> _ss_server(const SplitLink& parsed) {
    if (parsed.port_unreadable) return std::nullopt;
    SsServer server;
    server.host = parsed.hostname.value_or(QString());
    server.port = parsed.port.value_or(0);
    const bool user = parsed.username && !parsed.username->isEmpty();
    if (!server.host.isEmpty() && server.port != 0 && user && parsed.password && !parsed.password->isEmpty()) {
        server.method = percent_decode(*parsed.username);
        server.password = percent_decode(*parsed.password);
    } else if (!server.host.isEmpty() && server.port != 0 && user) {
        // Percent signs are undone first because base64 padding may arrive as "%3D". A failed
        // decoding becomes "", which has no colon and leaves the method empty for the final test.
        const QString info = _b64_link_text(percent_decode(*parsed.username)).value_or(QString());
        const int c = info.indexOf(QLatin1Char(':'));
        if (c >= 0) {
            server.method = info.left(c);
            server.password = info.mid(c + 1);
        }
    } else {
        const std::optional<SsServer> legacy = _ss_legacy(parsed);
        if (!legacy) return std::nullopt;
        // Replaces the host and port as well, so nothing from the split link mixes with the
        // decoded body.
        server = *legacy;
    }
    // This is where an encoded user part that gave no method or password is turned down.
    if (server.method.isEmpty() || server.password.isEmpty() || server.host.isEmpty() || server.port == 0)
        return std::nullopt;
    return server;
}

std::optional<Json> _shadowsocks(const SplitLink& parsed, const QueryMap& query) {
    // Checked before the server is read, so a link with a plugin is refused even when its address
    // and password are complete.
    if (needs_plugin(_first(query, QStringLiteral("plugin")))) return std::nullopt;
    const std::optional<SsServer> ss_server = _ss_server(parsed);
    if (!ss_server) return std::nullopt;
    Json server = Json::object();
    server["address"] = ss(ss_server->host);
    server["port"] = ss_server->port;
    server["method"] = ss(ss_server->method);
    server["password"] = ss(ss_server->password);
    Json out = Json::object();
    out["protocol"] = "shadowsocks";
    out["settings"] = Json{{"servers", Json::array({server})}};
    out["streamSettings"] = _stream(query, ss_server->host);
    return out;
}

// Gives nullopt for the links the builders would refuse and for any scheme but these four. The
// document matters for vmess alone and has to be the one decoded from this link.
std::optional<StreamKind> _stream_kind_of(const SplitLink& parsed, const std::optional<Json>& vmess_doc) {
    const QString& scheme = parsed.scheme;
    const QString& query = parsed.query;
    const QString type_key = QStringLiteral("type");
    const QString security_key = QStringLiteral("security");
    if (scheme == QLatin1String("vless")) {
        if (!has_server(parsed)) return std::nullopt;
        return _stream_kind(query_value(query, type_key), query_value(query, security_key));
    }
    if (scheme == QLatin1String("trojan")) {
        if (!has_server(parsed)) return std::nullopt;
        const QString security = query_value(query, security_key);
        // Uses the same default as _trojan, so the kind reported here agrees with the
        // configuration built there.
        return _stream_kind(query_value(query, type_key),
                            trojan_security_left_out(security) ? QStringLiteral("tls") : security);
    }
    if (scheme == QLatin1String("vmess")) {
        if (!vmess_server(vmess_doc)) return std::nullopt;
        // _stream reads the document's values through _first, which decodes them once more.
        return _stream_kind(percent_decode(vmess_network(*vmess_doc)), percent_decode(vmess_security(*vmess_doc)));
    }
    if (scheme == QLatin1String("ss")) {
        if (needs_plugin(query_value(query, QStringLiteral("plugin"))) || !_ss_server(parsed)) return std::nullopt;
        return _stream_kind(query_value(query, type_key), query_value(query, security_key));
    }
    return std::nullopt;
}

// Reports where a link points without asking whether it is complete: a vmess document with no id
// still gives its address. Either half can be empty or zero on its own, so callers have to look at
// both.
QPair<QString, long long> _endpoint(const QString& link) {
    const QPair<QString, long long> none{QString(), 0};
    const std::optional<SplitLink> parsed = split_link(trim_ws(link));
    if (!parsed) return none;
    if (parsed->scheme == QLatin1String("vmess")) {
        // An unreadable body becomes an empty object, whose address "" and port 0 equal the result
        // for no endpoint.
        const Json doc = _vmess_json(*parsed).value_or(Json::object());
        const long long port = field_int(doc, "port");
        if (!port_in_range(port)) return none;
        return {field_text(doc, "add"), port};
    }
    if (parsed->port_unreadable) return none;
    const bool user = parsed->username && !parsed->username->isEmpty();
    // Only a missing host, port or user leads to the legacy body. A user without a password is the
    // encoded-user shape, whose host and port are already in plain text.
    if (parsed->scheme == QLatin1String("ss") && (!parsed->hostname || parsed->port.value_or(0) == 0 || !user)) {
        const std::optional<SsServer> legacy = _ss_legacy(*parsed);
        if (!legacy) return none;
        return {legacy->host, legacy->port};
    }
    // Other schemes arrive here unchecked, so a link that names a host but no port gives that host
    // with port 0.
    return {parsed->hostname.value_or(QString()), parsed->port.value_or(0)};
}

}  // namespace daza

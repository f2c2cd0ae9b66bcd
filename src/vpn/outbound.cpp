#include "vpn/outbound.h"

#include "base/text.h"
#include "vpn/stream_settings.h"

#include <cmath>
#include <limits>

namespace daza {

namespace {

// A vmess field counts as missing when it is absent, null, "", 0 or false.
bool present(const Json& doc, const char* key) { return truthy(member(doc, key)); }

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
            return u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())
                       ? std::numeric_limits<long long>::max()
                       : static_cast<long long>(u);
        }
        return v->get<long long>();
    }
    if (v->is_number_float()) {
        const double d = std::trunc(v->get<double>());
        if (!std::isfinite(d)) return 0;
        if (d >= 9.2e18) return std::numeric_limits<long long>::max();
        if (d <= -9.2e18) return std::numeric_limits<long long>::min();
        return static_cast<long long>(d);
    }
    if (v->is_string()) return whole_number(qs(v->get<std::string>())).value_or(0);
    return 0;
}

bool has_server(const SplitLink& p) {
    return p.username && !p.username->isEmpty() && p.hostname && !p.port_unreadable && p.port && *p.port != 0;
}

}  // namespace

std::optional<Json> _vless(const SplitLink& parsed, const QueryMap& query) {
    if (!has_server(parsed)) return std::nullopt;
    Json user = Json::object();
    user["id"] = ss(percent_decode(*parsed.username));
    user["encryption"] = "none";
    const QString flow = _first(query, QStringLiteral("flow"));
    if (!flow.isEmpty()) user["flow"] = ss(flow);
    Json server = Json::object();
    server["address"] = ss(*parsed.hostname);
    server["port"] = *parsed.port;
    server["users"] = Json::array({user});
    Json out = Json::object();
    out["protocol"] = "vless";
    out["settings"] = Json{{"vnext", Json::array({server})}};
    out["streamSettings"] = _stream(query, *parsed.hostname);
    return out;
}

std::optional<Json> _trojan(const SplitLink& parsed, const QueryMap& given) {
    if (!has_server(parsed)) return std::nullopt;
    // Trojan always runs over TLS: links that leave the security out mean "tls", and only
    // an explicit "none" turns it off.
    QueryMap query = given;
    if (_first(query, QStringLiteral("security")).isEmpty())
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
    const std::optional<QString> text = _b64_link_text(parsed.body());
    if (!text) return std::nullopt;
    std::optional<Json> doc = parse_strict(text->toStdString());
    if (!doc || !doc->is_object()) return std::nullopt;
    return doc;
}

std::optional<Json> _vmess(const SplitLink& parsed) { return _vmess_outbound(_vmess_json(parsed)); }

std::optional<Json> _vmess_outbound(const std::optional<Json>& doc) {
    if (!doc || doc->empty()) return std::nullopt;
    const QString address = field_text(*doc, "add");
    const long long port = field_int(*doc, "port");
    const QString id = field_text(*doc, "id");
    if (address.isEmpty() || id.isEmpty() || port == 0) return std::nullopt;
    // The core refuses a whole configuration over one number it cannot hold.
    if (!port_in_range(port)) return std::nullopt;
    const long long alter_id = field_int(*doc, "aid");
    if (alter_id < 0 || alter_id > 65535) return std::nullopt;

    QueryMap q;
    q[QStringLiteral("type")] = QStringList{field_text(*doc, "net", QStringLiteral("tcp"))};
    q[QStringLiteral("security")] = QStringList{field_text(*doc, "tls", QStringLiteral("none"))};
    q[QStringLiteral("sni")] = QStringList{present(*doc, "sni") ? field_text(*doc, "sni")
                                                                : field_text(*doc, "host", address)};
    q[QStringLiteral("path")] = QStringList{field_text(*doc, "path", QStringLiteral("/"))};
    q[QStringLiteral("host")] = QStringList{field_text(*doc, "host")};
    q[QStringLiteral("fp")] = QStringList{field_text(*doc, "fp", QStringLiteral("chrome"))};
    q[QStringLiteral("alpn")] = QStringList{field_text(*doc, "alpn")};
    q[QStringLiteral("headerType")] = QStringList{field_text(*doc, "type", QStringLiteral("none"))};
    q[QStringLiteral("serviceName")] = QStringList{field_text(*doc, "path")};

    Json user = Json::object();
    user["id"] = ss(id);
    user["alterId"] = alter_id;
    user["security"] = ss(field_text(*doc, "scy", QStringLiteral("auto")));
    Json server = Json::object();
    server["address"] = ss(address);
    server["port"] = port;
    server["users"] = Json::array({user});
    Json out = Json::object();
    out["protocol"] = "vmess";
    out["settings"] = Json{{"vnext", Json::array({server})}};
    out["streamSettings"] = _stream(q, address);
    return out;
}

std::optional<SsLegacy> _ss_legacy(const SplitLink& parsed) {
    const std::optional<QString> text = _b64_link_text(parsed.body());
    if (!text || !text->contains(QLatin1Char('@')) || !text->contains(QLatin1Char(':'))) return std::nullopt;
    const int at = text->lastIndexOf(QLatin1Char('@'));
    const QString left = text->left(at);
    const QString right = text->mid(at + 1);
    if (!left.contains(QLatin1Char(':')) || !right.contains(QLatin1Char(':'))) return std::nullopt;
    SsLegacy out;
    const int mc = left.indexOf(QLatin1Char(':'));
    out.method = left.left(mc);
    out.password = left.mid(mc + 1);
    const int hc = right.lastIndexOf(QLatin1Char(':'));
    out.host = right.left(hc);
    const std::optional<long long> port = whole_number(right.mid(hc + 1));
    if (!port) return std::nullopt;
    out.port = *port;
    if (out.method.isEmpty() || out.password.isEmpty() || out.host.isEmpty() || out.port == 0) return std::nullopt;
    if (!port_in_range(out.port)) return std::nullopt;
    return out;
}

std::optional<Json> _shadowsocks(const SplitLink& parsed, const QueryMap& query) {
    if (parsed.port_unreadable) return std::nullopt;
    // A server behind a plugin (obfs, v2ray-plugin, ...) answers only through that plugin,
    // which the core cannot run: without it the link could never carry traffic.
    if (!trim_ws(_first(query, QStringLiteral("plugin"))).isEmpty()) return std::nullopt;
    QString method;
    QString password;
    QString host = parsed.hostname.value_or(QString());
    long long port = parsed.port.value_or(0);
    const bool user = parsed.username && !parsed.username->isEmpty();
    if (!host.isEmpty() && port != 0 && user && parsed.password && !parsed.password->isEmpty()) {
        method = percent_decode(*parsed.username);
        password = percent_decode(*parsed.password);
    } else if (!host.isEmpty() && port != 0 && user) {
        const QString info = _b64_link_text(percent_decode(*parsed.username)).value_or(QString());
        const int c = info.indexOf(QLatin1Char(':'));
        if (c >= 0) {
            method = info.left(c);
            password = info.mid(c + 1);
        }
    } else {
        const std::optional<SsLegacy> legacy = _ss_legacy(parsed);
        if (!legacy) return std::nullopt;
        method = legacy->method;
        password = legacy->password;
        host = legacy->host;
        port = legacy->port;
    }
    if (method.isEmpty() || password.isEmpty() || host.isEmpty() || port == 0) return std::nullopt;
    Json server = Json::object();
    server["address"] = ss(host);
    server["port"] = port;
    server["method"] = ss(method);
    server["password"] = ss(password);
    Json out = Json::object();
    out["protocol"] = "shadowsocks";
    out["settings"] = Json{{"servers", Json::array({server})}};
    out["streamSettings"] = _stream(query, host);
    return out;
}

QPair<QString, long long> _endpoint(const QString& link) {
    const QPair<QString, long long> none{QString(), 0};
    const std::optional<SplitLink> parsed = split_link(trim_ws(link));
    if (!parsed) return none;
    if (parsed->scheme == QLatin1String("vmess")) {
        const Json doc = _vmess_json(*parsed).value_or(Json::object());
        const long long port = field_int(doc, "port");
        if (!port_in_range(port)) return none;
        return {field_text(doc, "add"), port};
    }
    if (parsed->port_unreadable) return none;
    const bool user = parsed->username && !parsed->username->isEmpty();
    if (parsed->scheme == QLatin1String("ss") && (!parsed->hostname || parsed->port.value_or(0) == 0 || !user)) {
        const std::optional<SsLegacy> legacy = _ss_legacy(*parsed);
        if (!legacy) return none;
        return {legacy->host, legacy->port};
    }
    return {parsed->hostname.value_or(QString()), parsed->port.value_or(0)};
}

}  // namespace daza

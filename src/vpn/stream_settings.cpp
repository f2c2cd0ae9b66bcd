/*
 * Turns the query parameters of a link into the transport part of its outbound. _stream has
 * _stream_kind settle the network and security names, then uses them to choose which settings
 * objects to write, and finishes with the socket options. _attach_extras works on an outbound that
 * is already built: it reads the flow out of its settings and extends its stream. Nothing is kept
 * between calls, and parameters are read through _first, so only the first value of a repeated
 * name counts.
 */
#include "vpn/stream_settings.h"

#include "base/text.h"

#include <limits>

namespace daza {

namespace {

// _first uses its fallback only for a missing key; this also covers a value that is present but
// empty.
QString nonempty_or(const QString& v, const QString& fallback) { return v.isEmpty() ? fallback : v; }

Json keep_alive() {
    Json s = Json::object();
    s["tcpKeepAliveIdle"] = 30;
    s["tcpKeepAliveInterval"] = 15;
    s["tcpNoDelay"] = true;
    return s;
}

// Reads settings.vnext[0].users[0].flow, looking at the first server and user only. An outbound of
// another shape gives an empty text, which _attach_extras treats as no vision flow.
QString flow_of(const Json& outbound) {
    const Json* settings = member(outbound, "settings");
    if (!settings || !settings->is_object()) return {};
    const Json* vnext = member(*settings, "vnext");
    if (!vnext || !vnext->is_array() || vnext->empty()) return {};
    const Json& server = vnext->front();
    const Json* users = member(server, "users");
    if (!users || !users->is_array() || users->empty() || !users->front().is_object()) return {};
    const Json* flow = member(users->front(), "flow");
    return truthy(flow) ? qs(text_form(*flow)) : QString();
}

// The texts of a comma-separated list parameter, trimmed, empty ones dropped.
Json text_list(const QString& value) {
    // For example, "h2, ,http/1.1" gives ["h2", "http/1.1"], and "," gives an empty list.
    Json list = Json::array();
    for (const QString& piece : value.split(QLatin1Char(','))) {
        const QString p = trim_ws(piece);
        if (!p.isEmpty()) list.push_back(ss(p));
    }
    return list;
}

// The http disguise of a tcp link: the request carries the link's path and Host, each of
// which may list several texts (the core picks one per connection). A link with neither
// (or only the path "/") leaves the core its own request, as before.
Json http_header(const QueryMap& query) {
    Json header = Json::object();
    header["type"] = "http";
    Json paths = text_list(_first(query, QStringLiteral("path")));
    // A missing path and one made only of commas both become "/", so the comparison below covers
    // them too.
    if (paths.empty()) paths.push_back("/");
    const Json hosts = text_list(_first(query, QStringLiteral("host")));
    // With path "/a,/b" and no host, the request carries both paths and no headers; with path "/"
    // and no host, only the type is returned.
    if (hosts.empty() && paths == Json::array({"/"})) return header;
    Json request = Json::object();
    request["path"] = paths;
    if (!hosts.empty()) request["headers"] = Json{{"Host", hosts}};
    header["request"] = request;
    return header;
}

}  // namespace

// Empty names become "tcp" and "none". A name not known here passes through in lower case, and
// _stream then writes it without a settings object of its own.
StreamKind _stream_kind(const QString& type, const QString& security) {
    StreamKind kind;
    kind.network = type.toLower();
    if (kind.network.isEmpty()) kind.network = QStringLiteral("tcp");
    // Must be worked out before the network is renamed below. Both "h2" and "splithttp" end as
    // "xhttp", but only "h2" is legacy, and _stream picks the default mode by that.
    kind.legacy = kind.network == QLatin1String("h2") || kind.network == QLatin1String("http") ||
                  kind.network == QLatin1String("quic");
    if (kind.legacy || kind.network == QLatin1String("splithttp")) kind.network = QStringLiteral("xhttp");
    kind.security = security.toLower();
    if (kind.security.isEmpty()) kind.security = QStringLiteral("none");
    return kind;
}

Json _stream(const QueryMap& query, const QString& host) {
    const StreamKind kind =
        _stream_kind(_first(query, QStringLiteral("type")), _first(query, QStringLiteral("security")));
    const QString& network = kind.network;
    const QString& security = kind.security;
    const bool legacy = kind.legacy;

    Json s = Json::object();
    s["network"] = ss(network);
    s["security"] = ss(security);

    // Tried in the order sni, peer, host argument. It is worked out even without tls or reality,
    // because ws, xhttp and httpupgrade use it as their default host.
    QString server_name = _first(query, QStringLiteral("sni"));
    if (server_name.isEmpty()) server_name = _first(query, QStringLiteral("peer"));
    if (server_name.isEmpty()) server_name = host;
    const QString fingerprint = nonempty_or(_first(query, QStringLiteral("fp"), QStringLiteral("chrome")),
                                            QStringLiteral("chrome"));

    if (security == QLatin1String("tls")) {
        Json tls = Json::object();
        tls["serverName"] = ss(server_name);
        tls["fingerprint"] = ss(fingerprint);
        const QString alpn = _first(query, QStringLiteral("alpn"));
        if (!alpn.isEmpty()) tls["alpn"] = text_list(alpn);
        const QString insecure = _first(query, QStringLiteral("allowInsecure"));
        if (insecure == QLatin1String("1") || insecure == QLatin1String("true")) tls["allowInsecure"] = true;
        s["tlsSettings"] = tls;
    } else if (security == QLatin1String("reality")) {
        Json r = Json::object();
        r["serverName"] = ss(server_name);
        r["fingerprint"] = ss(fingerprint);
        r["publicKey"] = ss(_first(query, QStringLiteral("pbk")));
        const QString sid = _first(query, QStringLiteral("sid"));
        if (!sid.isEmpty()) r["shortId"] = ss(sid);
        const QString spx = _first(query, QStringLiteral("spx"));
        if (!spx.isEmpty()) r["spiderX"] = ss(spx);
        s["realitySettings"] = r;
    }

    if (network == QLatin1String("ws")) {
        const QString h = _first(query, QStringLiteral("host"), server_name);
        Json ws = Json::object();
        ws["path"] = ss(_first(query, QStringLiteral("path"), QStringLiteral("/")));
        ws["host"] = ss(h);
        ws["headers"] = Json{{"Host", ss(h)}};
        s["wsSettings"] = ws;
    } else if (network == QLatin1String("grpc")) {
        Json g = Json::object();
        g["serviceName"] = ss(_first(query, QStringLiteral("serviceName")));
        // Any other mode leaves the key out. The xhttp branch reads the same parameter with a
        // different set of values.
        if (_first(query, QStringLiteral("mode")) == QLatin1String("multi")) g["multiMode"] = true;
        const QString authority = _first(query, QStringLiteral("authority"));
        if (!authority.isEmpty()) g["authority"] = ss(authority);
        s["grpcSettings"] = g;
    } else if (network == QLatin1String("xhttp")) {
        Json x = Json::object();
        x["path"] = ss(_first(query, QStringLiteral("path"), QStringLiteral("/")));
        x["host"] = ss(_first(query, QStringLiteral("host"), server_name));
        // An explicit mode wins. Without one, type=h2 gives "stream-one" and type=xhttp gives
        // "auto".
        x["mode"] = ss(_first(query, QStringLiteral("mode"),
                              legacy ? QStringLiteral("stream-one") : QStringLiteral("auto")));
        const QString extra = _first(query, QStringLiteral("extra"));
        if (!extra.isEmpty()) {
            // The parameter holds JSON text. Text that does not parse, or parses to something
            // other than an object, is dropped and the rest of the stream is still built.
            const std::optional<Json> parsed = parse_strict(extra.toStdString());
            if (parsed && parsed->is_object()) x["extra"] = *parsed;
        }
        s["xhttpSettings"] = x;
    } else if (network == QLatin1String("kcp")) {
        Json k = Json::object();
        k["header"] = Json{{"type", ss(_first(query, QStringLiteral("headerType"), QStringLiteral("none")))}};
        const QString seed = _first(query, QStringLiteral("seed"));
        if (!seed.isEmpty()) k["seed"] = ss(seed);
        s["kcpSettings"] = k;
    } else if (network == QLatin1String("httpupgrade")) {
        Json u = Json::object();
        u["path"] = ss(_first(query, QStringLiteral("path"), QStringLiteral("/")));
        u["host"] = ss(_first(query, QStringLiteral("host"), server_name));
        s["httpupgradeSettings"] = u;
    } else if (network == QLatin1String("tcp")) {
        // The core knows two tcp headers, none and http; generators also put other words
        // here (a vmess "type" of "auto", say), which the core refuses outright: no header.
        const QString header = _first(query, QStringLiteral("headerType"), QStringLiteral("none"));
        if (header.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0)
            s["tcpSettings"] = Json{{"header", http_header(query)}};
    }

    s["sockopt"] = keep_alive();
    return s;
}

// Changes the outbound in place. Fragmenting and mux are decided separately, but a flow containing
// "vision" rules out both.
void _attach_extras(Json& outbound, const QueryMap& query) {
    Json stream = Json::object();
    // A copy, written back only when fragmenting applies; otherwise the outbound's stream stays as
    // it was.
    if (const Json* st = member(outbound, "streamSettings"); truthy(st) && st->is_object()) stream = *st;
    const QString flow = flow_of(outbound);
    const bool vision = flow.contains(QLatin1String("vision"));

    // This is a query parameter, not the text after "#" in the link. It takes precedence over
    // "packets".
    QString packets = _first(query, QStringLiteral("fragment"));
    if (packets.isEmpty()) packets = _first(query, QStringLiteral("packets"));
    if (!packets.isEmpty() && !vision) {
        Json sockopt = Json::object();
        // Starts from the existing options so that the keep-alive values set by _stream survive
        // beside dialerProxy.
        if (const Json* so = member(stream, "sockopt"); so && so->is_object()) sockopt = *so;
        // The core reads this as the tag of another outbound, so it must match the tag of the one
        // that does the fragmenting.
        sockopt["dialerProxy"] = "fragment";
        stream["sockopt"] = sockopt;
        outbound["streamSettings"] = stream;
        Json frag = Json::object();
        // A plain switch value selects "tlshello"; other text, such as "1-3", is passed on
        // unchanged.
        const bool hello = packets == QLatin1String("1") || packets == QLatin1String("true");
        frag["packets"] = hello ? std::string("tlshello") : ss(packets);
        frag["length"] = ss(_first(query, QStringLiteral("length"), QStringLiteral("100-200")));
        frag["interval"] = ss(_first(query, QStringLiteral("interval"), QStringLiteral("10-20")));
        outbound["_fragment"] = frag;
    }

    const QString mux = _first(query, QStringLiteral("mux"));
    if ((mux == QLatin1String("1") || mux == QLatin1String("true")) && !vision) {
        const QString text = nonempty_or(_first(query, QStringLiteral("concurrency"), QStringLiteral("8")),
                                         QStringLiteral("8"));
        // Clamped while still a long long, so the cast to int below cannot lose digits: 0 becomes
        // 1, 500 becomes 128, and text that gives no number counts as 8.
        long long n = whole_number(text).value_or(8);
        if (n < 1) n = 1;
        if (n > 128) n = 128;
        Json m = Json::object();
        m["enabled"] = true;
        m["concurrency"] = static_cast<int>(n);
        outbound["mux"] = m;
    }
}

}  // namespace daza

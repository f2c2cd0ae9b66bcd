// Share links: splitting, the four parsers, stream settings, extras, link rows and
// subscription bodies.

#include "json_walk.h"

#include "vpn/outbound.h"
#include "vpn/share_links.h"
#include "vpn/stream_settings.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

using daza::Json;

namespace {

QString b64(const QByteArray& raw) { return QString::fromLatin1(raw.toBase64()); }

// The outbound of a link as its one-line text, or "none".
std::string out_line(const QString& link) {
    const std::optional<Json> o = daza::build_outbound(link);
    return o ? daza::dump_line(*o) : std::string("none");
}

Json stream_of(const QString& link) {
    const std::optional<Json> o = daza::build_outbound(link);
    EXPECT_TRUE(o.has_value()) << link.toStdString();
    return o ? o->at("streamSettings") : Json();
}

Json server_of(const QString& link) {
    const std::optional<Json> o = daza::build_outbound(link);
    EXPECT_TRUE(o.has_value()) << link.toStdString();
    if (!o) return Json();
    const Json& s = o->at("settings");
    return s.contains("vnext") ? s.at("vnext")[0] : s.at("servers")[0];
}

const char* const KEEP_ALIVE = "\"sockopt\": {\"tcpKeepAliveIdle\": 30, \"tcpKeepAliveInterval\": 15, \"tcpNoDelay\": true}";

}  // namespace

TEST(LinkSplit, HostsPortsAndUserInfo) {
    struct Case {
        const char* link;
        const char* address;  // nullptr: no outbound
        int port;
    };
    const Case cases[] = {
        {"vless://u@[2001:DB8::1]:443", "2001:db8::1", 443},
        {"vless://u@[fe80::1%25Eth0]:443", "fe80::1%25Eth0", 443},
        {"vless://u@[::1]:443", "::1", 443},
        {"vless://u@[::FFFF:192.0.2.1]:443", "::ffff:192.0.2.1", 443},
        {"vless://u@[v1.x]:443", "v1.x", 443},
        {"vless://u@[1:2:3:4:5:6:7:8:9]:443", nullptr, 0},
        {"vless://u@[1::2::3]:443", nullptr, 0},
        {"vless://UsEr@HOST.Example:443", "host.example", 443},
        {"vless://u@h.example", nullptr, 0},
        {"vless://u@h.example:", nullptr, 0},
        {"vless://u@h.example:0", nullptr, 0},
        {"vless://u@h.example:443x", nullptr, 0},
        {"vless://u@h.example:+443", nullptr, 0},
        {"vless://u@h.example:65536", nullptr, 0},
        {"vless://u@h.example:70000", nullptr, 0},
        {"vless://u@h.example:٤٤٣", nullptr, 0},
        {"vless://u@h.example:0443", "h.example", 443},
        {"vless://u@h.example:65535", "h.example", 65535},
        {"vless://u@[h.example]:443", nullptr, 0},
        {"vless://u@[192.0.2.1]:443", nullptr, 0},
        {"vless://u@[2001:db8::1:443", nullptr, 0},
        {"vless://u@2001:db8::1]:443", nullptr, 0},
        {"vless://@h.example:443", nullptr, 0},
        {"vless://h.example:443", nullptr, 0},
        {"vless://a@b@c.example:443", "c.example", 443},
        {"\t vl\ress://u@h.exa\nmple:443", "h.example", 443},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const std::optional<Json> o = daza::build_outbound(QString::fromUtf8(c.link));
        if (!c.address) {
            EXPECT_FALSE(o.has_value());
            continue;
        }
        ASSERT_TRUE(o.has_value());
        const Json& server = o->at("settings").at("vnext")[0];
        EXPECT_EQ(server.at("address"), c.address);
        EXPECT_EQ(server.at("port"), c.port);
    }
    // Two "@": everything before the last one is user info.
    EXPECT_EQ(server_of(QStringLiteral("vless://a@b@c.example:443")).at("users")[0].at("id"), "a@b");
    // The user name keeps its case and is percent-decoded once.
    EXPECT_EQ(server_of(QStringLiteral("vless://AbC%2Dd@h.example:443")).at("users")[0].at("id"), "AbC-d");
}

TEST(LinkSplit, QueryMapDecodesFormsAndKeepsEveryValue) {
    const daza::QueryMap q = daza::query_map(QStringLiteral("a=1&flag&empty=&a=2&sp=x+y&plus=%2B&k%20=v&==&%41=%2541"));
    EXPECT_EQ(q.value(QStringLiteral("a")), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_FALSE(q.contains(QStringLiteral("flag")));
    EXPECT_FALSE(q.contains(QStringLiteral("empty")));
    EXPECT_EQ(q.value(QStringLiteral("sp")), QStringList{QStringLiteral("x y")});
    EXPECT_EQ(q.value(QStringLiteral("plus")), QStringList{QStringLiteral("+")});
    EXPECT_EQ(q.value(QStringLiteral("k ")), QStringList{QStringLiteral("v")});
    EXPECT_EQ(q.value(QStringLiteral("")), QStringList{QStringLiteral("=")});
    // Values are decoded once more when read: %2541 is %41 in the map and "A" when read.
    EXPECT_EQ(q.value(QStringLiteral("A")), QStringList{QStringLiteral("%41")});
    EXPECT_EQ(daza::_first(q, QStringLiteral("A")), QStringLiteral("A"));
    EXPECT_EQ(daza::_first(q, QStringLiteral("missing"), QStringLiteral("dflt")), QStringLiteral("dflt"));
    EXPECT_EQ(stream_of(QStringLiteral("vless://u@h.example:443?type=ws&path=%252F")).at("wsSettings").at("path"), "/");
}

TEST(VlessTrojan, FlowPasswordsAndShapes) {
    EXPECT_EQ(out_line(QStringLiteral("vless://id@h.example:443?flow=")),
              std::string("{\"protocol\": \"vless\", \"settings\": {\"vnext\": [{\"address\": \"h.example\", "
                          "\"port\": 443, \"users\": [{\"id\": \"id\", \"encryption\": \"none\"}]}]}, "
                          "\"streamSettings\": {\"network\": \"tcp\", \"security\": \"none\", ") +
                  KEEP_ALIVE + "}}");
    EXPECT_EQ(server_of(QStringLiteral("vless://id@h.example:443?flow=a&flow=b")).at("users")[0].at("flow"), "a");
    EXPECT_EQ(server_of(QStringLiteral("trojan://pa%3Ass@h.example:443")).at("password"), "pa:ss");
    EXPECT_EQ(server_of(QStringLiteral("trojan://pa:ss@h.example:443")).at("password"), "pa");
    EXPECT_EQ(out_line(QStringLiteral("trojan://pw@h.example:443")),
              std::string("{\"protocol\": \"trojan\", \"settings\": {\"servers\": [{\"address\": \"h.example\", "
                          "\"port\": 443, \"password\": \"pw\"}]}, \"streamSettings\": {\"network\": \"tcp\", "
                          "\"security\": \"none\", ") +
                  KEEP_ALIVE + "}}");
    EXPECT_EQ(out_line(QStringLiteral("trojan://@h.example:443")), "none");
    EXPECT_EQ(daza::build_outbound(QStringLiteral("TROJAN://pw@h.example:443"))->at("protocol"), "trojan");
    EXPECT_EQ(out_line(QStringLiteral("wireguard://pw@h.example:443")), "none");
}

TEST(StreamSettings, TransportsAndSecurity) {
    struct Case {
        const char* query;
        const char* want;  // the record without its sockopt, as one line
    };
    const Case cases[] = {
        {"", "{\"network\": \"tcp\", \"security\": \"none\"}"},
        {"type=H2", "{\"network\": \"xhttp\", \"security\": \"none\", \"xhttpSettings\": {\"path\": \"/\", "
                    "\"host\": \"h.example\", \"mode\": \"stream-one\"}}"},
        {"type=quic&mode=auto", "{\"network\": \"xhttp\", \"security\": \"none\", \"xhttpSettings\": {\"path\": "
                                "\"/\", \"host\": \"h.example\", \"mode\": \"auto\"}}"},
        {"type=splithttp", "{\"network\": \"xhttp\", \"security\": \"none\", \"xhttpSettings\": {\"path\": \"/\", "
                           "\"host\": \"h.example\", \"mode\": \"auto\"}}"},
        {"type=xhttp&extra=%7B%22a%22%3A%7B%22b%22%3A1%7D%7D",
         "{\"network\": \"xhttp\", \"security\": \"none\", \"xhttpSettings\": {\"path\": \"/\", \"host\": "
         "\"h.example\", \"mode\": \"auto\", \"extra\": {\"a\": {\"b\": 1}}}}"},
        {"type=xhttp&extra=%5B1%5D", "{\"network\": \"xhttp\", \"security\": \"none\", \"xhttpSettings\": "
                                     "{\"path\": \"/\", \"host\": \"h.example\", \"mode\": \"auto\"}}"},
        {"type=xhttp&extra=nope", "{\"network\": \"xhttp\", \"security\": \"none\", \"xhttpSettings\": {\"path\": "
                                  "\"/\", \"host\": \"h.example\", \"mode\": \"auto\"}}"},
        {"type=httpupgrade", "{\"network\": \"httpupgrade\", \"security\": \"none\"}"},
        {"type=raw&headerType=http", "{\"network\": \"raw\", \"security\": \"none\"}"},
        {"type=tcp&headerType=http", "{\"network\": \"tcp\", \"security\": \"none\", \"tcpSettings\": {\"header\": "
                                     "{\"type\": \"http\"}}}"},
        {"security=TLS", "{\"network\": \"tcp\", \"security\": \"tls\", \"tlsSettings\": {\"serverName\": "
                         "\"h.example\", \"fingerprint\": \"chrome\"}}"},
        {"security=xtls", "{\"network\": \"tcp\", \"security\": \"xtls\"}"},
        {"security=tls&peer=p.example", "{\"network\": \"tcp\", \"security\": \"tls\", \"tlsSettings\": "
                                        "{\"serverName\": \"p.example\", \"fingerprint\": \"chrome\"}}"},
        {"security=tls&peer=p.example&sni=s.example&fp=ios",
         "{\"network\": \"tcp\", \"security\": \"tls\", \"tlsSettings\": {\"serverName\": \"s.example\", "
         "\"fingerprint\": \"ios\"}}"},
        {"security=tls&alpn=h2,%20http/1.1&allowInsecure=true",
         "{\"network\": \"tcp\", \"security\": \"tls\", \"tlsSettings\": {\"serverName\": \"h.example\", "
         "\"fingerprint\": \"chrome\", \"alpn\": [\"h2\", \"http/1.1\"], \"allowInsecure\": true}}"},
        {"security=tls&alpn=,&allowInsecure=True", "{\"network\": \"tcp\", \"security\": \"tls\", \"tlsSettings\": "
                                                   "{\"serverName\": \"h.example\", \"fingerprint\": \"chrome\", "
                                                   "\"alpn\": []}}"},
        {"security=reality&alpn=h2", "{\"network\": \"tcp\", \"security\": \"reality\", \"realitySettings\": "
                                     "{\"serverName\": \"h.example\", \"fingerprint\": \"chrome\", "
                                     "\"publicKey\": \"\"}}"},
        {"security=reality&pbk=K&sid=ab&spx=%2Fx",
         "{\"network\": \"tcp\", \"security\": \"reality\", \"realitySettings\": {\"serverName\": \"h.example\", "
         "\"fingerprint\": \"chrome\", \"publicKey\": \"K\", \"shortId\": \"ab\", \"spiderX\": \"/x\"}}"},
        {"type=ws", "{\"network\": \"ws\", \"security\": \"none\", \"wsSettings\": {\"path\": \"/\", \"host\": "
                    "\"h.example\", \"headers\": {\"Host\": \"h.example\"}}}"},
        {"type=grpc&mode=gun", "{\"network\": \"grpc\", \"security\": \"none\", \"grpcSettings\": "
                               "{\"serviceName\": \"\"}}"},
        {"type=grpc&mode=Multi&authority=a.example",
         "{\"network\": \"grpc\", \"security\": \"none\", \"grpcSettings\": {\"serviceName\": \"\", "
         "\"authority\": \"a.example\"}}"},
        {"type=kcp", "{\"network\": \"kcp\", \"security\": \"none\", \"kcpSettings\": {\"header\": {\"type\": "
                     "\"none\"}}}"},
        {"type=kcp&headerType=wechat-video&seed=s",
         "{\"network\": \"kcp\", \"security\": \"none\", \"kcpSettings\": {\"header\": {\"type\": "
         "\"wechat-video\"}, \"seed\": \"s\"}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        Json s = stream_of(QStringLiteral("vless://u@h.example:443?") + QLatin1String(c.query));
        ASSERT_TRUE(s.is_object());
        // The keep-alive record always closes the settings.
        ASSERT_EQ(s.back(), Json::parse("{\"tcpKeepAliveIdle\": 30, \"tcpKeepAliveInterval\": 15, \"tcpNoDelay\": true}"));
        s.erase("sockopt");
        EXPECT_EQ(daza::dump_line(s), c.want);
    }
}

TEST(StreamSettings, EveryRecordHasItsOwnSockopt) {
    const daza::QueryMap q;
    Json a = daza::_stream(q, QStringLiteral("h"));
    const Json b = daza::_stream(q, QStringLiteral("h"));
    a["sockopt"]["dialerProxy"] = "fragment";
    EXPECT_FALSE(b.at("sockopt").contains("dialerProxy"));
}

TEST(Extras, FragmentRecords) {
    struct Case {
        const char* query;
        const char* fragment;  // nullptr: no fragmentation
    };
    const Case cases[] = {
        {"fragment=1", "{\"packets\": \"tlshello\", \"length\": \"100-200\", \"interval\": \"10-20\"}"},
        {"fragment=true", "{\"packets\": \"tlshello\", \"length\": \"100-200\", \"interval\": \"10-20\"}"},
        {"fragment=TRUE", "{\"packets\": \"TRUE\", \"length\": \"100-200\", \"interval\": \"10-20\"}"},
        {"packets=tlshello", "{\"packets\": \"tlshello\", \"length\": \"100-200\", \"interval\": \"10-20\"}"},
        {"packets=1-3&fragment=1", "{\"packets\": \"tlshello\", \"length\": \"100-200\", \"interval\": \"10-20\"}"},
        {"fragment=1-3&length=5-9&interval=1-2", "{\"packets\": \"1-3\", \"length\": \"5-9\", \"interval\": \"1-2\"}"},
        {"length=5-9", nullptr},
        {"fragment=1&flow=xtls-rprx-vision", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const auto o = daza::build_outbound(QStringLiteral("vless://u@h.example:443?") + QLatin1String(c.query));
        ASSERT_TRUE(o.has_value());
        const Json& sockopt = o->at("streamSettings").at("sockopt");
        if (!c.fragment) {
            EXPECT_FALSE(o->contains("_fragment"));
            EXPECT_FALSE(sockopt.contains("dialerProxy"));
            continue;
        }
        EXPECT_EQ(daza::dump_line(o->at("_fragment")), c.fragment);
        // The keep-alive keys stay, with the dialer added last.
        EXPECT_EQ(daza::dump_line(sockopt), "{\"tcpKeepAliveIdle\": 30, \"tcpKeepAliveInterval\": 15, "
                                            "\"tcpNoDelay\": true, \"dialerProxy\": \"fragment\"}");
    }
    // A vision flow also turns multiplexing off; a trojan link has no flow to stop it.
    EXPECT_FALSE(daza::build_outbound(QStringLiteral("vless://u@h.example:443?flow=xtls-rprx-vision&mux=1"))
                     ->contains("mux"));
    EXPECT_TRUE(daza::build_outbound(QStringLiteral("trojan://p@h.example:443?mux=1&flow=xtls-rprx-vision"))
                    ->contains("mux"));
}

TEST(Extras, OutboundWithoutStreamGetsOnlyTheDialer) {
    Json out = Json{{"protocol", "x"}};
    daza::_attach_extras(out, daza::query_map(QStringLiteral("fragment=1")));
    EXPECT_EQ(daza::dump_line(out), "{\"protocol\": \"x\", \"streamSettings\": {\"sockopt\": {\"dialerProxy\": "
                                    "\"fragment\"}}, \"_fragment\": {\"packets\": \"tlshello\", \"length\": "
                                    "\"100-200\", \"interval\": \"10-20\"}}");
}

TEST(Vmess, DocumentFields) {
    auto vm = [](const QByteArray& doc) { return QStringLiteral("vmess://") + b64(doc); };
    auto vm_server = [&](const QByteArray& doc) { return server_of(vm(doc)); };
    auto vm_stream = [&](const QByteArray& doc) { return stream_of(vm(doc)); };

    EXPECT_EQ(vm_server(R"({"add":"a.example","port":443,"id":"i"})").at("port"), 443);
    EXPECT_EQ(vm_server(R"({"add":"a.example","port":"443","id":"i"})").at("port"), 443);
    EXPECT_EQ(vm_server(R"({"add":"a.example","port":" -7 ","id":"i"})").at("port"), -7);
    EXPECT_EQ(vm_server(R"({"add":"a.example","port":443.9,"id":"i"})").at("port"), 443);
    EXPECT_EQ(vm_server(R"({"add":"a.example","port":70000,"id":"i"})").at("port"), 70000);
    for (const char* bad : {R"({"add":"a.example","port":"443.5","id":"i"})", R"({"add":"a.example","port":"44x","id":"i"})",
                            R"({"add":"a.example","port":443})", R"({"port":443,"id":"i"})", R"({})", R"([1])",
                            R"({"add":"a.example","port":0,"id":"i"})"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(out_line(vm(bad)), "none");
    }

    const Json user = vm_server(R"({"add":"a.example","port":1,"id":"i","aid":"xx"})").at("users")[0];
    EXPECT_EQ(daza::dump_line(user), "{\"id\": \"i\", \"alterId\": 0, \"security\": \"auto\"}");
    EXPECT_EQ(vm_server(R"({"add":"a.example","port":1,"id":"i","aid":"3","scy":"aes-128-gcm"})").at("users")[0].at("security"),
              "aes-128-gcm");

    EXPECT_EQ(vm_stream(R"({"add":"a.example","port":1,"id":"i","tls":""})").at("security"), "none");
    EXPECT_EQ(vm_stream(R"({"add":"a.example","port":1,"id":"i","tls":"tls","host":"h.example"})")
                  .at("tlsSettings").at("serverName"),
              "h.example");
    EXPECT_EQ(vm_stream(R"({"add":"a.example","port":1,"id":"i","tls":"tls"})").at("tlsSettings").at("serverName"),
              "a.example");
    EXPECT_EQ(vm_stream(R"({"add":"a.example","port":1,"id":"i","net":"grpc","path":"svc"})").at("grpcSettings").at("serviceName"),
              "svc");
    EXPECT_EQ(vm_stream(R"({"add":"a.example","port":1,"id":"i","net":"grpc"})").at("grpcSettings").at("serviceName"), "");
    // Without a host field the ws host is the empty text, not the server name.
    EXPECT_EQ(daza::dump_line(vm_stream(R"({"add":"a.example","port":1,"id":"i","net":"ws","path":"/p"})").at("wsSettings")),
              "{\"path\": \"/p\", \"host\": \"\", \"headers\": {\"Host\": \"\"}}");
    EXPECT_EQ(vm_stream(R"({"add":"a.example","port":1,"id":"i","net":"ws"})").at("wsSettings").at("path"), "/");

    // A body whose Base64 holds "/" (split into authority and path) and ends in padding.
    QString body;
    for (int n = 1; n < 40 && body.isEmpty(); ++n) {
        const QString candidate =
            b64(QByteArray(R"({"add":"a.example","port":1,"id":"i","net":"ws","ps":")") + QByteArray(n, '?') + "\"}");
        if (candidate.contains(QLatin1Char('/')) && candidate.endsWith(QLatin1Char('='))) body = candidate;
    }
    ASSERT_FALSE(body.isEmpty());
    EXPECT_NE(out_line(QStringLiteral("vmess://") + body), "none");
    QString unpadded = body;
    while (unpadded.endsWith(QLatin1Char('='))) unpadded.chop(1);
    EXPECT_NE(out_line(QStringLiteral("vmess://") + unpadded), "none");
    // The query of a vmess link is not read by its parser.
    EXPECT_EQ(stream_of(QStringLiteral("vmess://") + body + QStringLiteral("?type=grpc")).at("network"), "ws");
    // The URL-safe alphabet is not Base64 here.
    const QByteArray safe_doc = R"({"add":"a.example","port":1,"id":"i","ps":"??>>"})";
    const QString url_safe = QString::fromLatin1(safe_doc.toBase64(QByteArray::Base64UrlEncoding));
    ASSERT_NE(url_safe, b64(safe_doc));
    EXPECT_EQ(out_line(QStringLiteral("vmess://") + url_safe), "none");
}

TEST(Shadowsocks, PlainBase64AndLegacyForms) {
    struct Case {
        QString link;
        const char* server;  // nullptr: no outbound
    };
    const QString userinfo_pad = b64("aes-256-gcm:pw");  // ends in "="
    const Case cases[] = {
        {QStringLiteral("ss://aes-256-gcm:p%2Fw@s.example:8388"),
         "{\"address\": \"s.example\", \"port\": 8388, \"method\": \"aes-256-gcm\", \"password\": \"p/w\"}"},
        {QStringLiteral("ss://") + QString(userinfo_pad).replace(QLatin1String("="), QLatin1String("%3D")) +
             QStringLiteral("@s.example:8388"),
         "{\"address\": \"s.example\", \"port\": 8388, \"method\": \"aes-256-gcm\", \"password\": \"pw\"}"},
        {QStringLiteral("ss://") + QString(userinfo_pad).remove(QLatin1Char('=')) + QStringLiteral("@s.example:8388"),
         "{\"address\": \"s.example\", \"port\": 8388, \"method\": \"aes-256-gcm\", \"password\": \"pw\"}"},
        {QStringLiteral("ss://aes-256-gcm:@s.example:8388"), nullptr},
        {QStringLiteral("ss://") + b64("aes-256-gcm") + QStringLiteral("@s.example:8388"), nullptr},
        {QStringLiteral("ss://aes-256-gcm:pw@s.example:88x"), nullptr},
        {QStringLiteral("ss://") + b64("m:pa:ss@w@[2001:db8::1]:8443"),
         "{\"address\": \"[2001:db8::1]\", \"port\": 8443, \"method\": \"m\", \"password\": \"pa:ss@w\"}"},
        {QStringLiteral("ss://") + b64("m:pw@2001:db8::1:8443"),
         "{\"address\": \"2001:db8::1\", \"port\": 8443, \"method\": \"m\", \"password\": \"pw\"}"},
        {QStringLiteral("ss://") + b64("m:pw@Host.Example: 8443 "),
         "{\"address\": \"Host.Example\", \"port\": 8443, \"method\": \"m\", \"password\": \"pw\"}"},
        {QStringLiteral("ss://") + b64("m:pw@h.example:0"), nullptr},
        {QStringLiteral("ss://") + b64("m:pw@h.example:x1"), nullptr},
        {QStringLiteral("ss://") + b64("m:pw-h.example:1"), nullptr},
        {QStringLiteral("ss://") + b64(":pw@h.example:1"), nullptr},
        {QStringLiteral("ss://not*base64*at*all"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        const std::optional<Json> o = daza::build_outbound(c.link);
        if (!c.server) {
            EXPECT_FALSE(o.has_value());
            continue;
        }
        ASSERT_TRUE(o.has_value());
        EXPECT_EQ(o->at("protocol"), "shadowsocks");
        EXPECT_EQ(daza::dump_line(o->at("settings").at("servers")[0]), c.server);
    }
}

TEST(Endpoint, HostAndPortOfEveryForm) {
    struct Case {
        QString link;
        QString host;
        long long port;
    };
    const Case cases[] = {
        {QStringLiteral(" vless://u@V.Example:443?type=ws#x "), QStringLiteral("v.example"), 443},
        {QStringLiteral("trojan://p@[2001:db8::2]:8443"), QStringLiteral("2001:db8::2"), 8443},
        {QStringLiteral("vmess://") + b64(R"({"add":"m.example","port":"10086","id":"i"})"), QStringLiteral("m.example"), 10086},
        {QStringLiteral("vmess://!!!"), QString(), 0},
        {QStringLiteral("ss://") + b64("m:pw@l.example:8389"), QStringLiteral("l.example"), 8389},
        {QStringLiteral("ss://m:pw@s.example:8388"), QStringLiteral("s.example"), 8388},
        {QStringLiteral("vless://u@h.example:99999"), QString(), 0},
        {QStringLiteral("vless://u@[bad]:443"), QString(), 0},
        {QStringLiteral("https://w.example:8080/x"), QStringLiteral("w.example"), 8080},
        {QStringLiteral("vless://u@h.example"), QStringLiteral("h.example"), 0},
        {QString(), QString(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        const QPair<QString, long long> ep = daza::_endpoint(c.link);
        EXPECT_EQ(ep.first, c.host);
        EXPECT_EQ(ep.second, c.port);
    }
}

TEST(Describe, RowsOfLinks) {
    struct Case {
        QString link;
        const char* row;  // nullptr: no row
    };
    const QString persian = QString::fromUtf8("سرور آلمان شماره یک برای تست طول برچسب که بیش از چهل و هشت حرف دارد");
    const QString sixty = QString(60, QLatin1Char('x'));
    const Case cases[] = {
        {QStringLiteral("  VLESS://u@h.example:443?security=reality&type=tcp#Hello%20%F0%9F%98%80  "),
         "{\"remark\": \"Hello \\ud83d\\ude00\", \"scheme\": \"vless\", \"lane\": \"vless:reality/tcp\", "
         "\"host\": \"\", \"port\": 0}"},
        {QStringLiteral("vless://u@h.example:443"),
         "{\"remark\": \"vless\", \"scheme\": \"vless\", \"lane\": \"vless:none/tcp\", \"host\": \"\", \"port\": 0}"},
        {QStringLiteral("vless://u@h.example:443#") + sixty,
         "{\"remark\": \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\", \"scheme\": \"vless\", "
         "\"lane\": \"vless:none/tcp\", \"host\": \"\", \"port\": 0}"},
        {QStringLiteral("vless://u@h.example:443#%FF"),
         "{\"remark\": \"\\ufffd\", \"scheme\": \"vless\", \"lane\": \"vless:none/tcp\", \"host\": \"\", \"port\": 0}"},
        {QStringLiteral("vmess://") + b64(R"({"add":"a.example","port":1,"id":"i","ps":"From ps","net":"ws","tls":"tls"})") +
             QStringLiteral("#frag"),
         "{\"remark\": \"From ps\", \"scheme\": \"vmess\", \"lane\": \"vmess:tls/ws\", \"host\": \"\", \"port\": 0}"},
        {QStringLiteral("vmess://") + b64(R"({"add":"a.example","port":1,"id":"i","ps":42})"),
         "{\"remark\": \"42\", \"scheme\": \"vmess\", \"lane\": \"vmess:none/tcp\", \"host\": \"\", \"port\": 0}"},
        {QStringLiteral("vmess://") + b64(R"({"add":"a.example","port":1,"id":"i","ps":""})"),
         "{\"remark\": \"vmess\", \"scheme\": \"vmess\", \"lane\": \"vmess:none/tcp\", \"host\": \"\", \"port\": 0}"},
        {QStringLiteral("vmess://") + b64(R"({"add":"a.example","port":1,"id":"i"})") + QStringLiteral("#tag"),
         "{\"remark\": \"tag\", \"scheme\": \"vmess\", \"lane\": \"vmess:none/tcp\", \"host\": \"\", \"port\": 0}"},
        {QStringLiteral("ss://m:p@s.example:1?type=grpc&security=tls#S"),
         "{\"remark\": \"S\", \"scheme\": \"ss\", \"lane\": \"ss:tls/grpc\", \"host\": \"\", \"port\": 0}"},
        {QStringLiteral("https://www.example.com/#x"), nullptr},
        {QStringLiteral("no scheme here"), nullptr},
        {QStringLiteral("vless://u@h.example:70000#x"), nullptr},
        {QStringLiteral("vless://u@h.example:abc#x"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        const std::optional<daza::LinkRow> row = daza::describe(c.link);
        EXPECT_EQ(row.has_value(), daza::build_outbound(c.link).has_value());
        if (!c.row) {
            EXPECT_FALSE(row.has_value());
            continue;
        }
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(daza::dump_line(row->to_json()), c.row);
    }
    // A Persian label is cut at 48 characters, not bytes.
    const auto row = daza::describe(QStringLiteral("vless://u@h.example:443#") +
                                     QString::fromLatin1(persian.toUtf8().toPercentEncoding()));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->remark, persian.left(48));
    // An emoji straddling the cut is kept whole or not at all.
    const auto emoji = daza::describe(QStringLiteral("vless://u@h.example:443#") + QString(47, QLatin1Char('a')) +
                                       QStringLiteral("%F0%9F%98%80b"));
    ASSERT_TRUE(emoji.has_value());
    EXPECT_EQ(emoji->remark, QString(47, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80"));
}

TEST(Subscription, PlainAndBase64Bodies) {
    const QString vless = QStringLiteral("vless://u@h.example:443#A");
    const QString ss = QStringLiteral("ss://m:p@s.example:1#BC");
    const QString two = vless + QStringLiteral("\n") + ss;
    QString unpadded = b64(two.toUtf8());
    ASSERT_TRUE(unpadded.endsWith(QLatin1Char('=')));
    while (unpadded.endsWith(QLatin1Char('='))) unpadded.chop(1);
    QString wrapped = b64(two.toUtf8());
    wrapped.insert(20, QStringLiteral("\r\n"));

    struct Case {
        std::optional<QString> text;
        QStringList want;
    };
    const Case cases[] = {
        {std::nullopt, {}},
        {QString(), {}},
        {QStringLiteral("   "), {}},
        {vless + QStringLiteral("\r\nsome prose here\n  ") + ss + QStringLiteral("  \nhttps://example.com/x"), {vless, ss}},
        {unpadded, {vless, ss}},
        {wrapped, {vless, ss}},
        {QStringLiteral("  ") + b64((vless + QStringLiteral("\r") + vless).toUtf8()) + QStringLiteral("\n"), {vless, vless}},
        {QString::fromUtf8("سلام دنیا"), {}},
        {QStringLiteral("Y"), {}},
        {QStringLiteral("VLESS://u@h.example:443\nvmess://abc\nwireguard://x\nss:/x"),
         {QStringLiteral("VLESS://u@h.example:443"), QStringLiteral("vmess://abc")}},
        // Text that holds "://" anywhere is never decoded, even when it is mostly Base64.
        {b64(two.toUtf8()) + QStringLiteral(" http://x"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(daza::decode_subscription(c.text), c.want);
    }
}

TEST(Base64Bodies, InvalidUtf8BecomesOneReplacementPerBadSequence) {
    // E0 A4 is a three-byte sequence cut short: one U+FFFD, not one per byte.
    const QString bad = QString(QChar(0xFFFD)) + QStringLiteral("x");
    const QByteArray doc = QByteArray(R"({"add":"a.example","port":1,"id":"i","ps":")") + "\xE0\xA4x" + "\"}";
    const std::optional<daza::LinkRow> row = daza::describe(QStringLiteral("vmess://") + b64(doc));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->remark, bad);

    const QByteArray line = QByteArray("vless://u@h.example:443#") + "\xE0\xA4x";
    EXPECT_EQ(daza::decode_subscription(b64(line)), QStringList{QStringLiteral("vless://u@h.example:443#") + bad});
}

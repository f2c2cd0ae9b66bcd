// Share links: splitting, the four parsers, stream settings, extras, link rows and
// subscription bodies.

#include "json_walk.h"
#include "base/text.h"
#include "lang/i18n.h"

#include "base/text.h"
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

TEST(LinkSplit, OneValueReadsFromTheQueryTextAsFromItsMap) {
    struct Case {
        const char* query;
        const char* key;
        const char* want;  // nullptr: not there, the fallback comes back
    };
    const Case cases[] = {
        {"type=ws&security=tls", "type", "ws"},
        {"type=ws&security=tls", "security", "tls"},
        {"type=ws&type=grpc", "type", "ws"},
        {"type=&type=grpc", "type", "grpc"},  // an empty value is no value
        {"type&type=grpc", "type", "grpc"},   // nor is a piece without "="
        {"ty%70e=h2", "type", "h2"},          // names are decoded before they compare
        {"sec+urity=x&security=y", "sec urity", "x"},
        {"security+=x", "security", nullptr},
        {"path=%252F", "path", "/"},          // values are decoded twice, as _first does
        {"path=a+b%2Bc", "path", "a b+c"},
        {"=v&x=1", "", "v"},
        {"&&&x=1&", "x", "1"},
        {"", "type", nullptr},
        {"TYPE=ws", "type", nullptr},
        {"type=%E2%98%83", "type", "\xE2\x98\x83"},
    };
    for (const Case& c : cases) {
        const QString query = QString::fromUtf8(c.query);
        const QString key = QString::fromUtf8(c.key);
        SCOPED_TRACE(std::string(c.query) + " / " + c.key);
        const QString want = c.want ? QString::fromUtf8(c.want) : QStringLiteral("<fallback>");
        EXPECT_EQ(daza::query_value(query, key, QStringLiteral("<fallback>")), want);
        EXPECT_EQ(daza::_first(daza::query_map(query), key, QStringLiteral("<fallback>")), want);
    }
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
    EXPECT_EQ(out_line(QStringLiteral("trojan://pw@h.example:443?security=none")),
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
        {"type=httpupgrade", "{\"network\": \"httpupgrade\", \"security\": \"none\", \"httpupgradeSettings\": "
                             "{\"path\": \"/\", \"host\": \"h.example\"}}"},
        {"type=raw&headerType=http", "{\"network\": \"raw\", \"security\": \"none\"}"},
        {"type=tcp&headerType=http", "{\"network\": \"tcp\", \"security\": \"none\", \"tcpSettings\": {\"header\": "
                                     "{\"type\": \"http\"}}}"},
        {"type=tcp&headerType=HTTP&path=%2Fa,%20%2Fb", "{\"network\": \"tcp\", \"security\": \"none\", \"tcpSettings\": "
                                                  "{\"header\": {\"type\": \"http\", \"request\": {\"path\": "
                                                  "[\"/a\", \"/b\"]}}}}"},
        {"type=tcp&headerType=auto", "{\"network\": \"tcp\", \"security\": \"none\"}"},
        {"type=tcp&headerType=none", "{\"network\": \"tcp\", \"security\": \"none\"}"},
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
    EXPECT_EQ(vm_server(R"({"add":"a.example","port":" 8443 ","id":"i"})").at("port"), 8443);
    EXPECT_EQ(vm_server(R"({"add":"a.example","port":443.9,"id":"i"})").at("port"), 443);
    EXPECT_EQ(vm_server(R"({"add":"a.example","port":65535,"id":"i"})").at("port"), 65535);
    for (const char* bad : {R"({"add":"a.example","port":" -7 ","id":"i"})", R"({"add":"a.example","port":70000,"id":"i"})",
                            R"({"add":"a.example","port":"443.5","id":"i"})", R"({"add":"a.example","port":"44x","id":"i"})",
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
    // Bodies written in the URL-safe alphabet read the same as standard ones.
    const QByteArray safe_doc = R"({"add":"a.example","port":1,"id":"i","ps":"??>>"})";
    const QString url_safe = QString::fromLatin1(safe_doc.toBase64(QByteArray::Base64UrlEncoding));
    ASSERT_NE(url_safe, b64(safe_doc));
    EXPECT_EQ(out_line(QStringLiteral("vmess://") + url_safe), out_line(QStringLiteral("vmess://") + b64(safe_doc)));
    EXPECT_NE(out_line(QStringLiteral("vmess://") + url_safe), "none");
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

TEST(Describe, LaneIsTheOutboundsSecurityAndNetwork) {
    // The row is worked out without writing the outbound; the two must never disagree,
    // neither on whether a link is usable nor on its lane.
    QStringList links;
    const char* const nets[] = {"", "tcp", "WS", "grpc", "h2", "http",
                                "quic", "kcp", "xhttp", "splithttp", "%77s", "other"};
    const char* const secs[] = {"", "none", "TLS", "reality", "re%61lity", "%"};
    for (const char* net : nets) {
        for (const char* sec : secs) {
            const QString query =
                QStringLiteral("?type=%1&security=%2&sni=s.example").arg(QLatin1String(net), QLatin1String(sec));
            links << QStringLiteral("vless://u@h.example:443") + query
                  << QStringLiteral("trojan://pw@[::1]:443") + query << QStringLiteral("ss://m:p@1.2.3.4:8388") + query
                  << QStringLiteral("ss://") + b64("m:p@s.example:8388") + query;
            const QByteArray doc = QStringLiteral(R"({"add":"a.example","port":"443","id":"i","net":"%1","tls":"%2"})")
                                       .arg(QLatin1String(net), QLatin1String(sec))
                                       .toUtf8();
            links << QStringLiteral("vmess://") + b64(doc);
        }
    }
    links << QStringLiteral("trojan://pw@h.example:443") << QStringLiteral("trojan://pw@h.example:443?security=none")
          << QStringLiteral("trojan://pw@h.example:443?security=") << QStringLiteral("trojan://pw@h.example")
          << QStringLiteral("vless://@h.example:443") << QStringLiteral("vless://u@h.example:0")
          << QStringLiteral("vless://u@h.example:443?type=ws&fragment=1&mux=1&flow=xtls-rprx-vision")
          << QStringLiteral("ss://m:p@h.example:1?plugin=obfs-local%3Bobfs%3Dhttp")
          << QStringLiteral("ss://m:p@h.example:1?plugin=%20")
          << QStringLiteral("ss://m:p@h.example:x") << QStringLiteral("ss://") + b64("m:p@h.example:0")
          << QStringLiteral("vmess://") + b64(R"({"add":"a.example","port":70000,"id":"i"})")
          << QStringLiteral("vmess://") + b64(R"({"add":"a.example","port":1,"id":"i","aid":-1})")
          << QStringLiteral("vmess://") + b64(R"({"add":"a.example","port":1.9,"id":"i","net":0,"tls":false})")
          << QStringLiteral("vmess://") + b64(R"([{"add":"a.example","port":1,"id":"i"}])")
          << QStringLiteral("wireguard://k@h.example:51820");
    int rows = 0;
    for (const QString& link : links) {
        SCOPED_TRACE(link.toStdString());
        const std::optional<daza::LinkRow> row = daza::describe(link);
        const std::optional<Json> out = daza::build_outbound(link);
        ASSERT_EQ(row.has_value(), out.has_value());
        if (!row) continue;
        ++rows;
        const Json& stream = out->at("streamSettings");
        EXPECT_EQ(row->lane.toStdString(), row->scheme.toStdString() + ":" +
                                               stream.at("security").get<std::string>() + "/" +
                                               stream.at("network").get<std::string>());
    }
    EXPECT_GE(rows, 4 * 12 * 6);
    EXPECT_EQ(daza::describe(QStringLiteral("vless://u@h.example:443?type=%77s&security=re%61lity"))->lane,
              QStringLiteral("vless:reality/ws"));
}

TEST(Describe, VmessLabelsOutsideAsciiReadAsWritten) {
    // Latin, a symbol, an emoji and Persian: two-, three- and four-byte sequences.
    const QString label =
        QString::fromUtf8("K\xC3\xB6ln \xE2\x98\x83 \xF0\x9F\x98\x80 \xD8\xB3\xD8\xB1\xD9\x88\xD8\xB1");
    const QByteArray doc = R"({"add":"a.example","port":1,"id":"i","net":"ws","ps":")" + label.toUtf8() + "\"}";
    for (const QByteArray::Base64Options how :
         {QByteArray::Base64Options(QByteArray::Base64Encoding),
          QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals}) {
        const std::optional<daza::LinkRow> row =
            daza::describe(QStringLiteral("vmess://") + QString::fromLatin1(doc.toBase64(how)));
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->remark, label);
        EXPECT_EQ(row->lane, QStringLiteral("vmess:none/ws"));
    }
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

namespace {

// What the core would be told of a link, in short: protocol, security, server name and
// the insecure switch for TLS, method and password for shadowsocks, alterId for vmess.
std::string in_short(const QString& link) {
    const std::optional<Json> o = daza::build_outbound(link);
    if (!o) return "none";
    std::string out = o->at("protocol").get<std::string>();
    const Json& st = o->at("streamSettings");
    out += " " + st.at("security").get<std::string>() + "/" + st.at("network").get<std::string>();
    if (st.contains("tlsSettings")) {
        const Json& tls = st.at("tlsSettings");
        out += " sni=" + tls.at("serverName").get<std::string>();
        if (tls.contains("alpn")) out += " alpn=" + daza::dump_line(tls.at("alpn"));
        if (tls.value("fingerprint", "") != "chrome") out += " fp=" + tls.value("fingerprint", "");
        if (tls.contains("allowInsecure")) out += " insecure";
    }
    const Json& settings = o->at("settings");
    const Json& server = settings.contains("vnext") ? settings.at("vnext")[0] : settings.at("servers")[0];
    if (server.contains("method"))
        out += " " + server.at("method").get<std::string>() + ":" + server.at("password").get<std::string>();
    if (server.contains("users") && server.at("users")[0].contains("alterId"))
        out += " aid=" + std::to_string(server.at("users")[0].at("alterId").get<long long>());
    return out;
}

}  // namespace

TEST(ProviderLinks, ReadAsTheCoreNeedsThem) {
    // A password whose Base64 needs "+" and "/", so its URL-safe form shows "-" and "_".
    const QByteArray info = "chacha20-ietf-poly1305:k?>~o>?p";
    // Standard user info can only stand in a link without "/", which would end the
    // server part: one with "+" and padding.
    const QByteArray plus_info = "aes-256-gcm:pw~0";
    const QString standard = b64(plus_info);
    ASSERT_EQ(standard, QStringLiteral("YWVzLTI1Ni1nY206cHd+MA=="));
    const std::string plus_want = "shadowsocks none/tcp " + plus_info.toStdString();
    const QString url_safe = QString::fromLatin1(info.toBase64(QByteArray::Base64UrlEncoding));
    const QString url_safe_bare =
        QString::fromLatin1(info.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    ASSERT_TRUE(url_safe.contains(QLatin1Char('-')) && url_safe.contains(QLatin1Char('_')));
    const std::string ss_want = "shadowsocks none/tcp chacha20-ietf-poly1305:k?>~o>?p";
    auto vmess = [](const char* aid) {
        return QStringLiteral("vmess://") +
               b64(QByteArray(R"({"v":"2","ps":"n","add":"v.example","port":"443","id":"0c7f2a1e","aid":)") + aid +
                   R"(,"net":"ws","tls":"tls","host":"cdn.example"})");
    };
    struct Case {
        const char* name;
        QString link;
        std::string want;
    };
    const Case cases[] = {
        {"trojan without security", QStringLiteral("trojan://pw@t.example:443#n"), "trojan tls/tcp sni=t.example"},
        {"trojan with sni and allowInsecure only",
         QStringLiteral("trojan://pw@t.example:443?sni=s.example&allowInsecure=1#n"),
         "trojan tls/tcp sni=s.example insecure"},
        {"trojan with an empty security, peer, alpn and fp",
         QStringLiteral("trojan://pw@t.example:443?security=&peer=p.example&alpn=h2,http/1.1&fp=firefox"),
         "trojan tls/tcp sni=p.example alpn=[\"h2\", \"http/1.1\"] fp=firefox"},
        {"trojan over ws without security", QStringLiteral("trojan://pw@t.example:443?type=ws&path=%2Fws&host=t.example"),
         "trojan tls/ws sni=t.example"},
        {"trojan with security=tls", QStringLiteral("trojan://pw@t.example:443?security=tls&sni=s.example"),
         "trojan tls/tcp sni=s.example"},
        {"trojan with security=none", QStringLiteral("trojan://pw@t.example:443?security=none&sni=s.example"),
         "trojan none/tcp"},
        {"vless without security stays plain", QStringLiteral("vless://id@v.example:443?sni=s.example"),
         "vless none/tcp"},
        {"SIP002, URL-safe, padded", QStringLiteral("ss://") + url_safe + QStringLiteral("@s.example:8388#n"), ss_want},
        {"SIP002, URL-safe, padding escaped",
         QStringLiteral("ss://") + QString(url_safe).replace(QLatin1String("="), QLatin1String("%3D")) +
             QStringLiteral("@s.example:8388#n"),
         ss_want},
        {"SIP002, URL-safe, no padding", QStringLiteral("ss://") + url_safe_bare + QStringLiteral("@s.example:8388#n"),
         ss_want},
        {"SIP002, standard, padded", QStringLiteral("ss://") + standard + QStringLiteral("@s.example:8388#n"), plus_want},
        {"SIP002, standard, no padding",
         QStringLiteral("ss://") + QString(standard).remove(QLatin1Char('=')) + QStringLiteral("@s.example:8388#n"),
         plus_want},
        {"legacy ss, standard", QStringLiteral("ss://") + b64(info + "@s.example:8388") + QStringLiteral("#n"), ss_want},
        {"legacy ss, URL-safe",
         QStringLiteral("ss://") +
             QString::fromLatin1((info + "@s.example:8388").toBase64(QByteArray::Base64UrlEncoding)) +
             QStringLiteral("#n"),
         ss_want},
        {"legacy ss, port out of range", QStringLiteral("ss://") + b64(info + "@s.example:70000"), "none"},
        {"vmess aid 0", vmess("0"), "vmess tls/ws sni=cdn.example aid=0"},
        {"vmess aid 64", vmess("\"64\""), "vmess tls/ws sni=cdn.example aid=64"},
        {"vmess aid 65535", vmess("65535"), "vmess tls/ws sni=cdn.example aid=65535"},
        {"vmess aid 70000", vmess("70000"), "none"},
        {"vmess aid -5", vmess("-5"), "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(in_short(c.link), c.want) << c.link.toStdString();
        // A link the core cannot take shows no row either.
        EXPECT_EQ(daza::describe(c.link).has_value(), c.want != "none");
    }
    // The row shows the security the core is told.
    EXPECT_EQ(daza::describe(QStringLiteral("trojan://pw@t.example:443#n"))->lane, QStringLiteral("trojan:tls/tcp"));
}

TEST(Subscription, UrlSafeBodiesWithOrWithoutPaddingDecodeLikeStandardOnes) {
    // Remarks whose Base64 needs "+" and "/", so the URL-safe form differs.
    QStringList links;
    for (int i = 0; i < 7; ++i)
        links << QStringLiteral("vless://u%1@h.example:443#n%1?\?\?>>>~").arg(i) << QStringLiteral("ss://m:p@s.example:1#B%1").arg(i);
    const QByteArray raw = links.join(QLatin1Char('\n')).toUtf8();
    const QString standard = b64(raw);
    const QString url_safe = QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding));
    const QString bare = QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    ASSERT_TRUE(standard.contains(QLatin1Char('+')) && standard.contains(QLatin1Char('/')));
    ASSERT_TRUE(standard.endsWith(QLatin1Char('=')));
    QString bare_lines = bare;
    for (int at = 76; at < bare_lines.size(); at += 78) bare_lines.insert(at, QStringLiteral("\r\n"));
    ASSERT_EQ(daza::decode_subscription(standard), links);
    EXPECT_EQ(daza::decode_subscription(url_safe), links);
    EXPECT_EQ(daza::decode_subscription(bare), links);
    EXPECT_EQ(daza::decode_subscription(bare_lines), links);
    EXPECT_EQ(daza::decode_subscription(QStringLiteral("  ") + bare + QStringLiteral("\n")), links);
}

TEST(ProviderLinks, ShadowsocksBehindAPluginIsRefusedWithItsReason) {
    const QString info = b64("aes-256-gcm:pw");
    struct Case {
        const char* name;
        QString link;
        QString refusal;  // empty: usable
    };
    const Case cases[] = {
        {"obfs with options", QStringLiteral("ss://") + info +
                                  QStringLiteral("@s.example:8388/?plugin=obfs-local%3Bobfs%3Dhttp%3Bobfs-host%3Dhidden.example#n"),
         daza::fill(daza::t("ss_plugin_left_out"), {{QStringLiteral("name"), QStringLiteral("obfs-local")}})},
        {"v2ray-plugin, plain user info", QStringLiteral("ss://aes-256-gcm:pw@s.example:8388?plugin=v2ray-plugin#n"),
         daza::fill(daza::t("ss_plugin_left_out"), {{QStringLiteral("name"), QStringLiteral("v2ray-plugin")}})},
        {"an empty plugin is none", QStringLiteral("ss://aes-256-gcm:pw@s.example:8388?plugin=#n"), QString()},
        {"no plugin", QStringLiteral("ss://aes-256-gcm:pw@s.example:8388#n"), QString()},
        {"a plugin key on another scheme means nothing", QStringLiteral("vless://u@h.example:443?plugin=x#n"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(daza::refusal_of(c.link), c.refusal);
        EXPECT_EQ(daza::build_outbound(c.link).has_value(), c.refusal.isEmpty());
        EXPECT_EQ(daza::describe(c.link).has_value(), c.refusal.isEmpty());
    }
}

namespace {

// A body as a provider may send it: the lines in one Base64 text of the given form, cut into
// lines of `width` characters by `cut` (no cut for width 0).
QString body_in(const QByteArray& raw, QByteArray::Base64Options form, int width = 0, const QString& cut = QString()) {
    const QString one = QString::fromLatin1(raw.toBase64(form));
    if (width <= 0) return one;
    QString out;
    for (int i = 0; i < one.size(); i += width) out += one.mid(i, width) + cut;
    return out;
}

}  // namespace

TEST(Subscription, EveryFormOfABodyReadsAsItsPlainLines) {
    // Names outside ASCII (Persian, an emoji), a cut-off UTF-8 sequence at a line's end, lines
    // ended by "\r\n" and "\r", white space around links, prose and other schemes between them.
    const QString persian = QString::fromUtf8("\xD8\xB3\xD8\xB1\xD9\x88\xD8\xB1 \xD8\xA2\xD9\x84\xD9\x85\xD8\xA7\xD9\x86");
    const QString emoji = QString::fromUtf8("\xF0\x9F\x9A\x80 fast");
    const QString vless = QStringLiteral("vless://u@h.example:443?type=ws&security=tls#") + persian;
    const QString trojan = QStringLiteral("trojan://p@t.example:443#") + emoji;
    const QString vmess = QStringLiteral("vmess://") + b64(R"({"add":"a.example","port":1,"id":"i","ps":")" + persian.toUtf8() + "\"}");
    const QString ss = QStringLiteral("ss://m:p@s.example:1#SS");
    const QByteArray raw = vless.toUtf8() + "\r\n  " + trojan.toUtf8() + "\t\nsome prose here\n" + vmess.toUtf8() +
                           "\rhttps://example.com/x\nwireguard://w\n" + ss.toUtf8() + "\n\n" +
                           "vless://u@c.example:443#cut\xE0\xA4\n";
    const QStringList want = {vless, trojan, vmess, ss, QStringLiteral("vless://u@c.example:443#cut") + QChar(0xFFFD)};

    const QByteArray::Base64Options standard = QByteArray::Base64Encoding;
    const QByteArray::Base64Options url_safe = QByteArray::Base64UrlEncoding;
    const QByteArray::Base64Options no_pad = QByteArray::OmitTrailingEquals;
    // The body needs padding and holds "+", "/" (standard) or "-", "_" (URL-safe).
    ASSERT_TRUE(body_in(raw, standard).endsWith(QLatin1Char('=')));
    ASSERT_TRUE(body_in(raw, standard).contains(QLatin1Char('+')) && body_in(raw, standard).contains(QLatin1Char('/')));
    // The text grown to whole groups of three bytes: its Base64 has no padding.
    const QByteArray whole_groups = raw + QByteArray((3 - raw.size() % 3) % 3, '\n');
    struct Case {
        const char* name;
        QString body;
        QStringList want;
    };
    const Case cases[] = {
        {"standard", body_in(raw, standard), want},
        {"standard without padding", body_in(raw, standard | no_pad), want},
        {"URL-safe", body_in(raw, url_safe), want},
        {"URL-safe without padding", body_in(raw, url_safe | no_pad), want},
        {"standard in lines of 76", body_in(raw, standard, 76, QStringLiteral("\n")), want},
        {"URL-safe without padding in lines of 64 ended by CR LF", body_in(raw, url_safe | no_pad, 64, QStringLiteral("\r\n")),
         want},
        {"lines of an odd width, blanks and tabs", body_in(raw, standard | no_pad, 7, QStringLiteral(" \t")), want},
        {"white space of any kind around the body",
         QString(QChar(0x3000)) + QStringLiteral("\n ") + body_in(raw, url_safe) + QChar(0xA0) + QStringLiteral("\r\n"), want},
        {"both alphabets in one body", body_in(raw, standard).left(40) + body_in(raw, url_safe).mid(40), want},
        // Decoding ends where padding completes a group: a second body after it is not read.
        {"two padded bodies one after the other", body_in(ss.toUtf8(), standard) + body_in(raw, standard), {ss}},
        {"a character outside ASCII inside the body",
         body_in(raw, standard).left(40) + QChar(0x00E9) + body_in(raw, standard).mid(40), {}},
        {"a data character left over", body_in(whole_groups, standard) + QStringLiteral("Q"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(daza::decode_subscription(c.body), c.want);
    }
    // The same lines as plain text.
    EXPECT_EQ(daza::decode_subscription(daza::decode_utf8(raw)), want);
    // And the rows of the links read from a body carry their names.
    const QStringList got = daza::decode_subscription(body_in(raw, url_safe | no_pad, 76, QStringLiteral("\n")));
    ASSERT_EQ(got.size(), 5);
    EXPECT_EQ(daza::describe(got[0])->remark, persian);
    EXPECT_EQ(daza::describe(got[1])->remark, emoji);
    EXPECT_EQ(daza::describe(got[2])->remark, persian);
}

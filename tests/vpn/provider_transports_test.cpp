// Links as providers publish them: the transport settings each one carries reach the
// outbound's stream settings in the core's own field names, and the whole document they make
// passes a core's own configuration check where one is installed (Debian's v2ray).

#include "json_walk.h"
#include "support/test_env.h"

#include "base/json.h"
#include "vpn/share_links.h"
#include "vpn/xray_document.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QUuid>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using daza::Json;

namespace {

// A vmess link is the Base64 of a JSON object. Base64 is plain ASCII, so reading it back as
// Latin-1 loses nothing.
QString vmess(const char* body) { return QStringLiteral("vmess://") + QString::fromLatin1(QByteArray(body).toBase64()); }

// A bare member without outer braces, so that it can be spliced into an expected object. It comes
// last there, and its place matters because the written text is compared as well as the values.
const char* const KEEP_ALIVE = R"("sockopt": {"tcpKeepAliveIdle": 30, "tcpKeepAliveInterval": 15, "tcpNoDelay": true})";

// One link and the stream settings it must become. The name also ends up in the test's name, so it
// has to be unique and made of letters, digits and underscores.
struct Shape {
    const char* name;
    QString link;
    std::string stream;  // the outbound's "streamSettings" as the core expects them
};

// GoogleTest prints a parameter through this operator. With the name alone a failure stays
// readable.
std::ostream& operator<<(std::ostream& os, const Shape& s) { return os << s.name; }

// Takes the leading members without braces and closes the object: a head of "network": "tcp"
// becomes {"network": "tcp", "sockopt": {...}}.
std::string with_keep_alive(const char* head) { return std::string("{") + head + ", " + KEEP_ALIVE + "}"; }

// The cases both suites run on. They also pin down what is filled in or dropped: under tls a link
// without fp gets the fingerprint "chrome", and a tcp header word such as "auto" or "srtp" leaves
// no tcpSettings at all. Paths arrive percent-decoded, "a, b" in a host becomes two trimmed
// entries, and a vmess link without sni takes its serverName from the host, as up.example.org does
// beside the address 104.16.1.2.
const std::vector<Shape>& shapes() {
    static const std::vector<Shape> all = {
        // The generator put the user's security word into the tcp header field.
        {"vmess_tcp_with_header_type_auto",
         vmess(R"({"v":"2","ps":"DE-01 | vmess","add":"de1.example.net","port":"8080",)"
               R"("id":"5a0d8c3e-9b1f-4f2a-8c6d-3e7b9a1c2d4f","aid":"0","scy":"auto","net":"tcp","type":"auto",)"
               R"("host":"","path":"","tls":"","sni":"","alpn":"","fp":""})"),
         with_keep_alive(R"("network": "tcp", "security": "none")")},
        {"vless_tcp_with_a_header_word_the_core_does_not_know",
         QStringLiteral("vless://5a0d8c3e-9b1f-4f2a-8c6d-3e7b9a1c2d4f@nl.example.net:443?encryption=none&security=tls"
                        "&sni=nl.example.net&type=tcp&headerType=srtp#NL"),
         with_keep_alive(R"("network": "tcp", "security": "tls", "tlsSettings": {"serverName": "nl.example.net", )"
                         R"("fingerprint": "chrome"})")},
        {"vless_httpupgrade_with_host_and_path",
         QStringLiteral("vless://5a0d8c3e-9b1f-4f2a-8c6d-3e7b9a1c2d4f@hu.example.com:443?encryption=none&security=tls"
                        "&sni=hu.example.com&fp=chrome&type=httpupgrade&host=a.example.com&path=%2Fup#HU"),
         with_keep_alive(R"("network": "httpupgrade", "security": "tls", "tlsSettings": {"serverName": )"
                         R"("hu.example.com", "fingerprint": "chrome"}, "httpupgradeSettings": {"path": "/up", )"
                         R"("host": "a.example.com"})")},
        {"vmess_httpupgrade_with_early_data_path",
         vmess(R"({"v":"2","ps":"HU vmess","add":"104.16.1.2","port":443,"id":"5a0d8c3e-9b1f-4f2a-8c6d-3e7b9a1c2d4f",)"
               R"("aid":0,"net":"httpupgrade","type":"none","host":"up.example.org","path":"/hu?ed=2048","tls":"tls"})"),
         with_keep_alive(R"("network": "httpupgrade", "security": "tls", "tlsSettings": {"serverName": )"
                         R"("up.example.org", "fingerprint": "chrome"}, "httpupgradeSettings": {"path": )"
                         R"("/hu?ed=2048", "host": "up.example.org"})")},
        {"vless_tcp_http_header_with_host_and_path",
         QStringLiteral("vless://5a0d8c3e-9b1f-4f2a-8c6d-3e7b9a1c2d4f@203.0.113.9:80?encryption=none&security=none"
                        "&type=tcp&headerType=http&host=zero.example.ir&path=%2Fdownload%2Fapp#zero"),
         with_keep_alive(R"("network": "tcp", "security": "none", "tcpSettings": {"header": {"type": "http", )"
                         R"("request": {"path": ["/download/app"], "headers": {"Host": ["zero.example.ir"]}}}})")},
        {"vmess_tcp_http_header_with_two_hosts",
         vmess(R"({"v":"2","ps":"zr","add":"203.0.113.10","port":"8880","id":"5a0d8c3e-9b1f-4f2a-8c6d-3e7b9a1c2d4f",)"
               R"("aid":"0","net":"tcp","type":"http","host":"a.example.ir, b.example.ir","path":"/","tls":""})"),
         with_keep_alive(R"("network": "tcp", "security": "none", "tcpSettings": {"header": {"type": "http", )"
                         R"("request": {"path": ["/"], "headers": {"Host": ["a.example.ir", "b.example.ir"]}}}})")},
        // Shapes the engine already wrote as the core expects them: unchanged.
        {"vmess_tcp_http_header_without_host_or_path",
         vmess(R"({"v":"2","ps":"vm tcp","add":"203.0.113.7","port":10086,"id":"9c7d2e1f-3a4b-4c5d-8e6f-7a8b9c0d1e2f",)"
               R"("aid":2,"net":"tcp","type":"http","tls":""})"),
         with_keep_alive(R"("network": "tcp", "security": "none", "tcpSettings": {"header": {"type": "http"}})")},
        {"trojan_tcp_tls",
         QStringLiteral("trojan://s3cret@tr.example.com:443?security=tls&sni=tr.example.com&type=tcp&headerType=none#tr"),
         with_keep_alive(R"("network": "tcp", "security": "tls", "tlsSettings": {"serverName": "tr.example.com", )"
                         R"("fingerprint": "chrome"})")},
        {"vless_reality_vision",
         QStringLiteral("vless://0f6a3c1e-8b2d-4c5e-9a7f-1b2c3d4e5f60@fi1.example.net:443?encryption=none"
                        "&flow=xtls-rprx-vision&security=reality&sni=www.microsoft.com&fp=firefox"
                        "&pbk=Zl8Xq3k4mN2pR7sT1uV9wY0aB5cD6eF8gH2iJ4kL3mM&sid=6ba85179e30d4fc2&type=tcp&headerType=none#FI"),
         with_keep_alive(R"("network": "tcp", "security": "reality", "realitySettings": {"serverName": )"
                         R"("www.microsoft.com", "fingerprint": "firefox", "publicKey": )"
                         R"("Zl8Xq3k4mN2pR7sT1uV9wY0aB5cD6eF8gH2iJ4kL3mM", "shortId": "6ba85179e30d4fc2"})")},
        {"vless_ws_tls",
         QStringLiteral("vless://2c4e6a80-1b3d-4f5a-8c7e-9d0f1a2b3c4d@cdn.example.org:2053?type=ws&security=tls"
                        "&sni=edge.example.org&host=edge.example.org&path=%2Fws%3Fed%3D2048&alpn=h2%2Chttp%2F1.1#ws"),
         with_keep_alive(R"("network": "ws", "security": "tls", "tlsSettings": {"serverName": "edge.example.org", )"
                         R"("fingerprint": "chrome", "alpn": ["h2", "http/1.1"]}, "wsSettings": {"path": )"
                         R"("/ws?ed=2048", "host": "edge.example.org", "headers": {"Host": "edge.example.org"}})")},
        {"vmess_ws_tls",
         vmess(R"({"v":"2","ps":"vm ws","add":"vm.example.com","port":"443","id":"b831381d-6324-4d53-ad4f-8cda48b30811",)"
               R"("aid":"0","scy":"auto","net":"ws","type":"none","host":"vm.example.com","path":"/vmws","tls":"tls"})"),
         with_keep_alive(R"("network": "ws", "security": "tls", "tlsSettings": {"serverName": "vm.example.com", )"
                         R"("fingerprint": "chrome"}, "wsSettings": {"path": "/vmws", "host": "vm.example.com", )"
                         R"("headers": {"Host": "vm.example.com"}})")},
        {"trojan_grpc",
         QStringLiteral("trojan://s3cret@tr.example.com:8443?security=tls&type=grpc&serviceName=gun-svc&mode=multi"
                        "&sni=tr.example.com#grpc"),
         with_keep_alive(R"("network": "grpc", "security": "tls", "tlsSettings": {"serverName": "tr.example.com", )"
                         R"("fingerprint": "chrome"}, "grpcSettings": {"serviceName": "gun-svc", "multiMode": true})")},
        {"vless_xhttp_tls",
         QStringLiteral("vless://2c4e6a80-1b3d-4f5a-8c7e-9d0f1a2b3c4d@x.example.com:443?type=xhttp&security=tls"
                        "&sni=x.example.com&host=x.example.com&path=%2Fx&mode=packet-up#xh"),
         with_keep_alive(R"("network": "xhttp", "security": "tls", "tlsSettings": {"serverName": "x.example.com", )"
                         R"("fingerprint": "chrome"}, "xhttpSettings": {"path": "/x", "host": "x.example.com", )"
                         R"("mode": "packet-up"})")},
        {"vmess_kcp",
         vmess(R"({"v":"2","ps":"kcp","add":"198.51.100.4","port":"29000","id":"b831381d-6324-4d53-ad4f-8cda48b30811",)"
               R"("aid":"0","net":"kcp","type":"wechat-video","host":"","path":"","tls":""})"),
         with_keep_alive(R"("network": "kcp", "security": "none", "kcpSettings": {"header": {"type": "wechat-video"}})")},
        {"shadowsocks_plain",
         QStringLiteral("ss://") + QString::fromLatin1(QByteArray("aes-256-gcm:Pa55w0rd").toBase64()) +
             QStringLiteral("@ss.example.net:8388#ss"),
         with_keep_alive(R"("network": "tcp", "security": "none")")},
    };
    return all;
}

// GoogleTest appends this to the test's name, which is why a case can be picked with a filter by
// its own word.
std::string case_name(const ::testing::TestParamInfo<Shape>& info) { return info.param.name; }

// The document the engine writes for a link: the outbound, wrapped, the fragment hop applied.
Json written_document(const QString& link) {
    std::optional<Json> outbound = daza::build_outbound(link);
    // A link that yields no outbound gives a null value, which the caller's is_object check turns
    // into a failure instead of a skipped case.
    if (!outbound) return Json();
    Json doc = daza::_document(*outbound);
    return daza::_apply_fragment(doc);
}

// ---- v2ray 4.34's configuration check ----

// Why v2ray 4.34 cannot read a document's stream settings; empty when it can. It knows the
// tcp, ws and kcp transports (h2 too, which the engine writes as xhttp); grpc came later.
std::string unreadable_for_v2ray(const Json& stream) {
    // at() throws when a member is absent, so stream settings without a network or security fail
    // the test rather than pass as readable.
    const std::string network = stream.at("network").get<std::string>();
    const std::string security = stream.at("security").get<std::string>();
    // The transport is looked at first and the security second. Tcp with "reality" is therefore
    // refused for its security, while grpc falls through the loop and is refused for its
    // transport, whatever its security is.
    for (const char* known : {"tcp", "ws", "kcp"})
        if (network == known) {
            if (security == "none" || security == "tls") return {};
            return "v2ray 4.34 has no \"" + security + "\" security";
        }
    return "v2ray 4.34 has no \"" + network + "\" transport";
}

// Writes a number as a protocol buffer varint: seven bits to a byte, lowest group first, the high
// bit set while more follow. 300 gives 0xAC 0x02: the low seven bits are 44, marked with 0x80, and
// 2 is left. The loop tests at its end so that 0 still writes one byte.
void put_varint(QByteArray& out, quint64 n) {
    do {
        const quint8 low = n & 0x7f;
        n >>= 7;
        out.append(char(n ? (low | 0x80) : low));
    } while (n);
}

// Writes a length-delimited field: the tag, the length, then the bytes. The low three bits of the
// tag hold the wire type, here 2, and the field number sits above them. field(1, "PRIVATE") is
// thus 0x0A, 0x07 and the seven letters. Nested messages use the same form, so the result can be
// passed in again as bytes.
QByteArray field(int number, const QByteArray& bytes) {
    QByteArray out;
    put_varint(out, quint64(number) << 3 | 2);
    put_varint(out, quint64(bytes.size()));
    return out + bytes;
}

// The smallest IP list the document's "geoip:private" rule can load: the core reads its
// lists from geoip.dat, a protocol buffer of (code, [(address bytes, prefix)]).
QByteArray private_geoip() {
    struct Net {
        QByteArray ip;
        int prefix;
    };
    const Net nets[] = {{QByteArray("\x0a\x00\x00\x00", 4), 8},
                        {QByteArray("\x7f\x00\x00\x00", 4), 8},
                        {QByteArray("\xac\x10\x00\x00", 4), 12},
                        {QByteArray("\xc0\xa8\x00\x00", 4), 16}};
    QByteArray entry = field(1, "PRIVATE");
    for (const Net& n : nets) {
        QByteArray prefix;
        // The prefix is a plain number, so its tag has wire type 0: 2 << 3 is 0x10. It is written
        // by hand because field() produces type 2 only.
        put_varint(prefix, quint64(2) << 3);
        put_varint(prefix, quint64(n.prefix));
        entry += field(2, field(1, n.ip) + prefix);
    }
    // The list is itself a message whose field 1 holds an entry, so the finished entry is wrapped
    // once more.
    return field(1, entry);
}

// A document as v2ray 4.34 can be asked about it: the same document, less the sniffing word
// "quic" that only Xray knows (the inbounds are not what this check is about).
Json for_v2ray(Json doc) {
    // The document came in by value, so these edits through references change this copy and not
    // the caller's. An inbound without sniffing makes at() throw.
    for (Json& inbound : doc.at("inbounds")) {
        Json& words = inbound.at("sniffing").at("destOverride");
        // The remaining words are gathered in a new array, because erasing from the old one would
        // disturb the loop that walks it. Their order is kept.
        Json kept = Json::array();
        for (const Json& w : words)
            if (w != "quic") kept.push_back(w);
        words = kept;
    }
    return doc;
}

// The defaults describe a check that did not take place. They are what the caller gets when the
// files cannot be prepared.
struct CheckResult {
    bool ran = false;
    int exit_code = -1;
    QString output;
};

// Writes the document and the IP list into a folder of their own, runs v2ray's test mode on them
// and collects its verdict. The random folder name keeps checks that run side by side from reading
// each other's config.json.
CheckResult v2ray_test(const QString& v2ray, const Json& doc) {
    const QString dir = daza::test::temp_root() + QStringLiteral("/v2ray-") + QUuid::createUuid().toString(QUuid::Id128);
    CheckResult r;
    if (!QDir().mkpath(dir)) return r;
    QFile geo(dir + QStringLiteral("/geoip.dat"));
    if (!geo.open(QIODevice::WriteOnly) || geo.write(private_geoip()) < 0) return r;
    // Closing flushes Qt's buffer. Both files have to be complete on disk before the program
    // starts to read them.
    geo.close();
    const QString path = dir + QStringLiteral("/config.json");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return r;
    f.write(QByteArray::fromStdString(daza::dump_line(doc)));
    f.close();
    QProcess p;
    // setProcessEnvironment replaces the whole environment, so the copy starts from the system's
    // and gains one entry. V2RAY_LOCATION_ASSET tells v2ray where to look for geoip.dat, so that
    // it loads the small list written above and not an installed one.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("V2RAY_LOCATION_ASSET"), dir);
    p.setProcessEnvironment(env);
    // Standard error joins standard output, so one read picks up the verdict and any complaint in
    // the order they were written.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The check only reads the file: nothing is started, nothing connects.
    p.start(v2ray, {QStringLiteral("-test"), QStringLiteral("-config"), path});
    // Waits for the program to end; the limit only keeps a hung program from holding the run.
    r.ran = p.waitForFinished(120000);
    // Has a meaning only if the program started and ended within the limit, so callers check ran
    // first.
    r.exit_code = p.exitCode();
    r.output = QString::fromUtf8(p.readAll());
    // Comes after the wait because the program reads both files from this folder while it runs.
    QDir(dir).removeRecursively();
    return r;
}

// Two fixture types over the same parameter, so that every link is tested in both suites. The
// first needs nothing installed, while the second can skip a link without hiding the first one's
// result.
struct ProviderTransports : ::testing::TestWithParam<Shape> {};
struct ProviderDocuments : ::testing::TestWithParam<Shape> {};

}  // namespace

TEST_P(ProviderTransports, ReachTheOutboundAsTheCoreExpectsThem) {
    const Shape& s = GetParam();
    const std::optional<Json> outbound = daza::build_outbound(s.link);
    // Has to stop the test here, since the lines below dereference the optional.
    ASSERT_TRUE(outbound.has_value()) << s.link.toStdString();
    const Json want = Json::parse(s.stream);
    // An empty text means that no difference was found. Running this before the text comparison
    // lets a failure name the member at fault.
    EXPECT_EQ(daza::test::first_difference(want, outbound->at("streamSettings")), "");
    // The written form too: the core reads the file, member order and all.
    EXPECT_EQ(daza::dump_line(outbound->at("streamSettings")), daza::dump_line(want));
}

TEST_P(ProviderDocuments, PassTheCoresOwnConfigurationCheck) {
    // Two things lead to a skip, not a failure: no v2ray program on the search path, and stream
    // settings that this version cannot read. A link that gives no document is still a failure,
    // because that check stands between the two.
    const QString v2ray = QStandardPaths::findExecutable(QStringLiteral("v2ray"));
    if (v2ray.isEmpty()) GTEST_SKIP() << "no v2ray on the search path (Debian: apt-get install v2ray)";
    const Shape& s = GetParam();
    const Json doc = written_document(s.link);
    ASSERT_TRUE(doc.is_object()) << s.link.toStdString();
    // The link's own outbound is the first in the list, and its transport decides whether v2ray
    // can be asked at all.
    const std::string unreadable = unreadable_for_v2ray(doc.at("outbounds")[0].at("streamSettings"));
    if (!unreadable.empty()) GTEST_SKIP() << unreadable;
    const CheckResult r = v2ray_test(v2ray, for_v2ray(doc));
    // Checked before the exit code, which says nothing about a program that failed to start or was
    // still running at the limit.
    ASSERT_TRUE(r.ran) << r.output.toStdString();
    EXPECT_EQ(r.exit_code, 0) << r.output.toStdString();
    // The exit code alone could come from a program that took the arguments another way, so the
    // words of the verdict are required too.
    EXPECT_TRUE(r.output.contains(QStringLiteral("Configuration OK"))) << r.output.toStdString();
}

// Both suites take the same list, so a new Shape is tested twice. The names read like
// Links/ProviderTransports.ReachTheOutboundAsTheCoreExpectsThem/vless_ws_tls.
INSTANTIATE_TEST_SUITE_P(Links, ProviderTransports, ::testing::ValuesIn(shapes()), case_name);
INSTANTIATE_TEST_SUITE_P(Links, ProviderDocuments, ::testing::ValuesIn(shapes()), case_name);

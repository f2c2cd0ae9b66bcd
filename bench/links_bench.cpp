// Share links per second: our subscription reader plus the display row of every link,
// against Qt's URL parser over the same links. The links are a mix of every shape the readers
// know, so no one path of the reader stands for all.
//   bench_links [count]   prints "ours <links/s>" and "qurl <links/s>" for the links as plain
//                         lines, then "standard <links/s>" and "urlsafe <links/s>" for the same
//                         lines as one subscription body in standard Base64 (padded, cut into
//                         lines of 76) and in URL-safe Base64 without padding
#include "vpn/share_links.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

QString b64(const QByteArray& raw, QByteArray::Base64Options how = QByteArray::Base64Encoding) {
    return QString::fromLatin1(raw.toBase64(how));
}

// The Base64 forms a link's encoded part comes in: standard, URL-safe, and both without padding.
const QByteArray::Base64Options kForms[] = {
    QByteArray::Base64Encoding,
    QByteArray::Base64UrlEncoding,
    QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals,
    QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals,
};

// One link of every shape the readers know, one after another: each scheme with each transport
// and security it can carry, hosts by name, IPv4 and IPv6, and the encoded parts (vmess
// documents, shadowsocks user parts and whole shadowsocks links) in every Base64 form.
QStringList link_shapes(int i) {
    const QString n = QString::number(i);
    const QString host = (i % 3 == 0) ? QStringLiteral("[2001:db8::%1]").arg(i % 4096, 0, 16)
                         : (i % 3 == 1) ? QStringLiteral("h%1.example").arg(n)
                                        : QStringLiteral("192.0.2.%1").arg(i % 250 + 1);
    const char* const transports[] = {"tcp", "ws", "grpc", "h2", "http", "kcp", "quic", "xhttp", "splithttp"};
    const char* const securities[] = {"none", "tls", "reality"};
    QStringList out;
    for (const char* net : transports) {
        for (const char* sec : securities) {
            const QString query = QStringLiteral("type=%1&security=%2&sni=s.example&fp=chrome&alpn=h2,http/1.1")
                                      .arg(QLatin1String(net), QLatin1String(sec)) +
                                  (QLatin1String(sec) == QLatin1String("reality")
                                       ? QStringLiteral("&pbk=abc&sid=12&flow=xtls-rprx-vision")
                                       : QString()) +
                                  (QLatin1String(net) == QLatin1String("grpc") ? QStringLiteral("&serviceName=g")
                                                                                : QStringLiteral("&path=%2Fws&host=cdn.example"));
            out << QStringLiteral("vless://b831381d-6324-4d53-ad4f-8cda48b30811@%1:443?%2#Velk-%3%20%4")
                       .arg(host, query, QLatin1String(net), n);
            out << QStringLiteral("trojan://pass%1@%2:8443?%3#TR%20%1").arg(n, host, query);
            const QByteArray doc = QStringLiteral(R"({"v":"2","ps":"Velk-DE %1","add":"%2","port":"443","id":"b831381d-6324-4d53-ad4f-8cda48b30811","aid":"0","net":"%3","type":"none","host":"cdn.example","path":"/ws","tls":"%4","sni":"s.example"})")
                                       .arg(n, QString(host).remove(QLatin1Char('[')).remove(QLatin1Char(']')),
                                            QLatin1String(net),
                                            QLatin1String(sec) == QLatin1String("none") ? QString() : QStringLiteral("tls"))
                                       .toUtf8();
            out << QStringLiteral("vmess://") + b64(doc, kForms[out.size() % 4]);
        }
    }
    // Shadowsocks: plain user part, Base64 user part in every form, the whole link encoded,
    // and a plugin-free transport query.
    out << QStringLiteral("ss://aes-256-gcm:pw%1@%2:8388#SS%20%1").arg(n, host);
    for (const auto how : kForms) {
        out << QStringLiteral("ss://") + b64("chacha20-ietf-poly1305:secret" + n.toUtf8(), how) +
                   QStringLiteral("@%1:8388#SS%20%2").arg(host, n);
        out << QStringLiteral("ss://") + b64(("aes-128-gcm:pw@" + host + QStringLiteral(":8389")).toUtf8(), how) +
                   QStringLiteral("#SSB%20") + n;
    }
    out << QStringLiteral("ss://m:p@%1:1?type=grpc&security=tls#S%2").arg(host, n);
    return out;
}

QStringList mixed_links(int count) {
    QStringList links;
    links.reserve(count);
    for (int i = 0; links.size() < count; ++i)
        for (const QString& l : link_shapes(i))
            if (links.size() < count) links << l;
    return links;
}

// A subscription body as providers send it: the lines in one Base64 text.
QString body_of(const QString& lines, bool url_safe) {
    const QByteArray raw = lines.toUtf8();
    if (url_safe) return b64(raw, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QString one = b64(raw);
    QString cut;
    cut.reserve(one.size() + one.size() / 76 + 1);
    for (int i = 0; i < one.size(); i += 76) cut += one.midRef(i, 76) + QLatin1Char('\n');
    return cut;
}

// Links read and described per second from `text`; complains when not every link came through.
double read_rate(const QString& text, int count, const char* what) {
    QElapsedTimer t;
    t.start();
    const QStringList got = daza::decode_subscription(text);
    int rows = 0;
    for (const QString& l : got)
        if (daza::describe(l)) ++rows;
    const double rate = count / (t.nsecsElapsed() / 1e9);
    if (got.size() != count || rows != count)
        std::fprintf(stderr, "%s: read %d links, %d rows of %d\n", what, int(got.size()), rows, count);
    return rate;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const QStringList links = mixed_links(count);
    const QString text = links.join(QLatin1Char('\n'));

    const QString standard = body_of(text, false);
    const QString url_safe = body_of(text, true);

    std::vector<double> ours, qurl, std_body, url_body;
    for (int round = 0; round < 5; ++round) {
        ours.push_back(read_rate(text, count, "plain lines"));
        url_body.push_back(read_rate(url_safe, count, "URL-safe Base64"));
        std_body.push_back(read_rate(standard, count, "standard Base64"));

        QElapsedTimer t;
        t.start();
        int valid = 0;
        for (const QString& l : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QUrl u(l);
            if (u.isValid() && !u.host().isEmpty()) ++valid;
        }
        qurl.push_back(count / (t.nsecsElapsed() / 1e9));
        if (valid == 0) std::fprintf(stderr, "QUrl read no link\n");
    }
    std::printf("ours %.0f\nqurl %.0f\n", median(ours), median(qurl));
    std::printf("standard %.0f\nurlsafe %.0f\n", median(std_body), median(url_body));
    return 0;
}

// Share links per second: our subscription reader plus the display row of every link,
// against Qt's URL parser over the same links.
//   bench_links [count]   prints "ours <links/s>" and "qurl <links/s>"
#include "vpn/share_links.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

QStringList mixed_links(int count) {
    const QString vmess_body = QString::fromLatin1(
        QByteArray(R"({"v":"2","ps":"Velk-DE %1","add":"h%1.example","port":"443","id":"b831381d-6324-4d53-ad4f-8cda48b30811","aid":"0","net":"ws","type":"none","host":"cdn.example","path":"/ws","tls":"tls"})")
            .toBase64());
    QStringList links;
    links.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        switch (i % 5) {
            case 0:
                links << QStringLiteral("vless://b831381d-6324-4d53-ad4f-8cda48b30811@h%1.example:443?security=reality&sni=www.example.com&fp=chrome&pbk=abc&sid=12&type=tcp#Velk-FI%20%1").arg(n);
                break;
            case 1:
                links << QStringLiteral("vmess://") + QString(vmess_body).replace(QLatin1String("%1"), n);
                break;
            case 2:
                links << QStringLiteral("trojan://pass%1@h%1.example:443?security=tls&type=grpc&serviceName=g#Velk-TR%20%1").arg(n);
                break;
            case 3:
                links << QStringLiteral("ss://") +
                             QString::fromLatin1(QByteArray("chacha20-ietf-poly1305:secret").toBase64()) +
                             QStringLiteral("@h%1.example:8388#Velk-SS%20%1").arg(n);
                break;
            default:
                links << QStringLiteral("vless://u%1@[2001:db8::%2]:8443?type=ws&path=%2Fws&security=tls#IPv6%20%1")
                             .arg(n, QString::number(i % 4096, 16));
                break;
        }
    }
    return links;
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

    std::vector<double> ours, qurl;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        const QStringList got = daza::decode_subscription(text);
        int rows = 0;
        for (const QString& l : got)
            if (daza::describe(l)) ++rows;
        ours.push_back(count / (t.nsecsElapsed() / 1e9));
        if (got.size() != count || rows != count)
            std::fprintf(stderr, "read %d links, %d rows of %d\n", int(got.size()), rows, count);

        t.restart();
        int valid = 0;
        for (const QString& l : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QUrl u(l);
            if (u.isValid() && !u.host().isEmpty()) ++valid;
        }
        qurl.push_back(count / (t.nsecsElapsed() / 1e9));
        if (valid == 0) std::fprintf(stderr, "QUrl read no link\n");
    }
    std::printf("ours %.0f\nqurl %.0f\n", median(ours), median(qurl));
    return 0;
}

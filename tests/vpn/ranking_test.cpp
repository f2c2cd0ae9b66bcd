// Server ranking: the order rule, and the probe pool over real loopback listeners.

#include "vpn/ranking.h"

#include "vpn/outbound.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

QList<int> order(int count, const QMap<int, double>& scores, int prefer) {
    return daza::order_by_score(count, scores, prefer);
}

}  // namespace

TEST(OrderByScore, LiveFirstPreferredOnlyAmongLive) {
    // Slots 0 and 2 are live, with 2 the quicker. Slot 1 has 50.0, the score of a failed
    // connection, and live means below that.
    const QMap<int, double> three{{0, 0.30}, {1, 50.0}, {2, 0.10}};
    struct Case {
        int count;
        QMap<int, double> scores;
        int prefer;
        QList<int> want;
    };
    // A live preferred slot goes first and the rest follow by score, ties in slot order: with
    // prefer 3, slots 1 and 2 share 0.1 and stay 1, 2. A preferred slot that is not live gains
    // nothing, as prefer 1 shows. Out of range, -1 and 3 act like 0: slot 0 leads although slot 2
    // is quicker. A slot without a score ranks as not live, so {1: 0.5} gives 1, 0, 2.
    const Case cases[] = {
        {0, {}, 0, {}},
        {3, three, 0, {0, 2, 1}},
        {3, three, 1, {2, 0, 1}},
        {3, three, 2, {2, 0, 1}},
        {3, three, -1, {0, 2, 1}},
        {3, three, 3, {0, 2, 1}},
        {4, {{0, 0.2}, {1, 0.1}, {2, 0.1}, {3, 0.3}}, 3, {3, 1, 2, 0}},
        {4, {{0, 0.2}, {1, 0.1}, {2, 0.1}, {3, 0.3}}, 0, {0, 1, 2, 3}},
        {5, {{0, 99.0}, {1, 50.0}, {2, 99.0}, {3, 50.0}, {4, 50.0}}, 2, {1, 3, 4, 0, 2}},
        {3, {{1, 0.5}}, 0, {1, 0, 2}},
        {2, {{0, 49.999}, {1, 50.0}}, 1, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " prefer " << c.prefer);
        EXPECT_EQ(order(c.count, c.scores, c.prefer), c.want);
    }
}

TEST(Rank, NoLinksGivesNothingAndProbesNothing) {
    // Atomic because probes may be called from worker threads.
    std::atomic<int> calls{0};
    const auto got = daza::_rank({}, 0, [&](int, const QString&) {
        ++calls;
        return 0.1;
    });
    EXPECT_TRUE(got.isEmpty());
    EXPECT_EQ(calls.load(), 0);
}

TEST(Rank, LoopbackListenersClosedPortAndUnreadableLink) {
    // Nothing here accepts a connection. The system completes the handshake for a listening socket
    // by itself, which is enough for a probe to succeed without an event loop.
    QTcpServer a, b, c, closed;
    ASSERT_TRUE(a.listen(QHostAddress::LocalHost));
    ASSERT_TRUE(b.listen(QHostAddress::LocalHost));
    ASSERT_TRUE(c.listen(QHostAddress::LocalHost));
    // A port that was just listening and is closed again refuses connections.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Read before closing, since serverPort() gives 0 once the server no longer listens.
    const quint16 dead_port = closed.serverPort();
    closed.close();

    auto link = [](quint16 port, const char* name) {
        return QStringLiteral("vless://u@127.0.0.1:%1?type=tcp#%2").arg(port).arg(QLatin1String(name));
    };
    const QStringList links{
        QStringLiteral("vless://no-port-here"),  // slot 0: unreadable, never connected to
        link(a.serverPort(), "a"),               // slot 1
        link(dead_port, "closed"),               // slot 2
        link(b.serverPort(), "b"),               // slot 3: preferred
        link(c.serverPort(), "c"),               // slot 4
    };
    const auto got = daza::_rank(links, 3);
    ASSERT_EQ(got.size(), 5);
    EXPECT_EQ(got[0].first, 3);
    EXPECT_EQ(got[0].second, links[3]);
    // These two scores are measured times and can fall either way, so the slots are sorted before
    // the comparison.
    QList<int> live{got[1].first, got[2].first};
    std::sort(live.begin(), live.end());
    EXPECT_EQ(live, (QList<int>{1, 4}));
    EXPECT_EQ(got[3].first, 2);  // failed connection (50.0)
    EXPECT_EQ(got[4].first, 0);  // no endpoint (99.0)

    EXPECT_EQ(daza::_probe_link(0, links[0]), 99.0);
    // A port out of range read from a Base64 body is no endpoint, like one in plain sight.
    for (const char* port : {"70000", "-5"}) {
        // The port sits inside the encoded part in both forms: as a JSON member for vmess, and at
        // the end of method:password@host:port for ss. It can be judged only after decoding.
        const QByteArray doc = QByteArray(R"({"add":"127.0.0.1","port":)") + port + R"(,"id":"i"})";
        const QByteArray legacy = QByteArray("aes-256-gcm:pw@127.0.0.1:") + port;
        for (const QString& bad : {QStringLiteral("vmess://") + QString::fromLatin1(doc.toBase64()),
                                   QStringLiteral("ss://") + QString::fromLatin1(legacy.toBase64())}) {
            SCOPED_TRACE(bad.toStdString());
            EXPECT_EQ(daza::_probe_link(0, bad), 99.0);
            EXPECT_EQ(daza::_endpoint(bad), qMakePair(QString(), 0LL));
        }
    }
    EXPECT_EQ(daza::_probe_link(2, links[2]), 50.0);
    const double live_score = daza::_probe_link(1, links[1]);
    EXPECT_GE(live_score, 0.0);
    // A live score has to stay under 50.0, or it would be ranked with the failed connections.
    EXPECT_LT(live_score, 50.0);
}

TEST(Rank, NeverMoreThanEightProbesAtOnce) {
    // 1 and 3 do not fill the pool of eight, 9 leaves one probe waiting, and 20 needs several
    // waves.
    for (const int count : {1, 3, 9, 20}) {
        SCOPED_TRACE(count);
        // Guards the four counters below. release is atomic instead, because the probes poll it
        // without taking the lock.
        std::mutex mu;
        int running = 0;
        int peak = 0;
        int started = 0;
        int started_at_release = -1;
        std::atomic<int> release{0};
        QStringList links;
        for (int i = 0; i < count; ++i) links << QStringLiteral("vless://u@h%1.example:443").arg(i);
        // Needs a thread of its own: _rank returns after its probes have ended, and they wait for
        // release. Opening the gate from the calling thread would come too late.
        std::thread gate([&] {
            // Let the probes pile up before any is allowed to end.
            const int expect_first_wave = std::min(count, daza::RANK_WORKERS);
            // At least 5000 times 2 ms, about ten seconds. After that the gate opens anyway, so a
            // pool that is too small fails the checks below instead of hanging the run.
            for (int i = 0; i < 5000; ++i) {
                {
                    std::lock_guard<std::mutex> hold(mu);
                    if (started >= expect_first_wave) break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            // Gives a surplus probe time to start. Without the pause, a pool that is too large
            // could go unnoticed.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            {
                std::lock_guard<std::mutex> hold(mu);
                started_at_release = started;
            }
            release = 1;
        });
        const auto got = daza::_rank(links, 0, [&](int slot, const QString&) {
            {
                std::lock_guard<std::mutex> hold(mu);
                ++started;
                // Raising the count and comparing it with the peak happen under one lock, so no
                // higher value can slip by between them.
                peak = std::max(peak, ++running);
            }
            while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            {
                std::lock_guard<std::mutex> hold(mu);
                --running;
            }
            // Slot 1 is the quickest while the preferred slot 0 is slower, so the order at the end
            // shows that preference beats speed.
            return slot == 1 ? 0.05 : 0.2;
        });
        // The gate thread writes started_at_release, so it has to finish before the checks read
        // it. Destroying a thread that was not joined would also end the program.
        gate.join();
        EXPECT_EQ(started, count);
        // The first wave is exactly the pool: the rest wait until a probe ends.
        EXPECT_EQ(started_at_release, std::min(count, daza::RANK_WORKERS));
        EXPECT_EQ(peak, std::min(count, daza::RANK_WORKERS));
        ASSERT_EQ(got.size(), count);
        EXPECT_EQ(got[0].first, 0);  // preferred and live
        // With a single link there is no second place to look at.
        if (count > 1) {
            EXPECT_EQ(got[1].first, 1);  // then the quickest
        }
    }
}

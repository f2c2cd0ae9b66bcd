/*
 * Orders share links by how quickly their servers accept a TCP connection. A ranking hands slots
 * to a small pool of threads, each storing a score in seconds under its slot, and sorts the slots
 * once all threads have ended. Failures are scores too, large enough to fall behind the links that
 * answered, so no link is dropped from the result.
 */
#include "vpn/ranking.h"

#include "vpn/outbound.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <thread>
#include <vector>

namespace daza {

namespace {

// Scores from this value up count as dead. NO_ENDPOINT is higher, so links without a readable
// server sort after those that merely failed to answer.
constexpr double DEAD = 50.0;
constexpr double NO_ENDPOINT = 99.0;
constexpr int CONNECT_MS = 1400;

}  // namespace

double _probe_link(int /*slot*/, const QString& link) {
    const QPair<QString, long long> ep = _endpoint(link);
    if (ep.first.isEmpty() || ep.second == 0) return NO_ENDPOINT;
    // The clock covers the name lookup and failed addresses too: if the first address times out
    // after 1.4 s and the second answers in 0.1 s, the score is about 1.5.
    const auto started = std::chrono::steady_clock::now();
    QList<QHostAddress> addresses;
    QHostAddress literal;
    if (literal.setAddress(ep.first)) {
        addresses.append(literal);
    } else {
        const QHostInfo info = QHostInfo::fromName(ep.first);
        if (info.error() != QHostInfo::NoError) return DEAD;
        addresses = info.addresses();
    }
    for (const QHostAddress& address : addresses) {
        QTcpSocket socket;
        socket.connectToHost(address, static_cast<quint16>(ep.second));
        if (socket.waitForConnected(CONNECT_MS)) {
            socket.abort();
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        }
        socket.abort();
    }
    return DEAD;
}

QList<QPair<int, QString>> _rank(const QStringList& links, int prefer) { return _rank(links, prefer, &_probe_link); }

QList<QPair<int, QString>> _rank(const QStringList& links, int prefer, const LinkProbe& probe) {
    const int count = links.size();
    if (prefer < 0 || prefer >= count) prefer = 0;
    // An empty list still gets one worker, which finds no slot and ends at once.
    const int workers = std::clamp(count, 1, RANK_WORKERS);

    // A pool that lives for this one ranking: each worker takes the next slot until none
    // is left, so never more than `workers` probes run at once.
    std::vector<double> results(static_cast<size_t>(count), NO_ENDPOINT);
    // An exception leaving a thread's function would terminate the program, so each is kept under
    // its slot and rethrown on the calling thread.
    std::vector<std::exception_ptr> errors(static_cast<size_t>(count));
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    pool.reserve(static_cast<size_t>(workers));
    for (int w = 0; w < workers; ++w) {
        pool.emplace_back([&] {
            // The atomic increment gives each slot to one worker only, so the writes to results
            // and errors need no lock.
            for (int slot = next++; slot < count; slot = next++) {
                try {
                    results[static_cast<size_t>(slot)] = probe(slot, links[slot]);
                } catch (...) {
                    errors[static_cast<size_t>(slot)] = std::current_exception();
                }
            }
        });
    }
    for (std::thread& t : pool) t.join();
    // Reached only after every thread is joined; if several probes threw, the error of the lowest
    // slot is the one passed on.
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);

    QMap<int, double> scores;
    for (int slot = 0; slot < count; ++slot) scores.insert(slot, results[static_cast<size_t>(slot)]);
    QList<QPair<int, QString>> out;
    for (const int slot : order_by_score(count, scores, prefer)) out.append({slot, links[slot]});
    return out;
}

QList<int> order_by_score(int count, const QMap<int, double>& scores, int prefer) {
    // An out-of-range preference falls back to slot 0, which then gets the lead if it is live.
    if (prefer < 0 || prefer >= count) prefer = 0;
    std::vector<std::pair<int, double>> live;
    std::vector<std::pair<int, double>> dead;
    for (int slot = 0; slot < count; ++slot) {
        const double score = scores.value(slot, NO_ENDPOINT);
        (score >= DEAD ? dead : live).emplace_back(slot, score);
    }
    // A live preferred slot leads whatever its score, and a dead one gets no lift. With scores
    // 0.3, 50, 0.1 and 99, preferring slot 0 gives 0, 2, 1, 3, while preferring slot 1 gives 2, 0,
    // 1, 3. Equal scores keep slot order because the sort is stable.
    std::stable_sort(live.begin(), live.end(), [prefer](const auto& a, const auto& b) {
        const int ka = a.first == prefer ? 0 : 1;
        const int kb = b.first == prefer ? 0 : 1;
        if (ka != kb) return ka < kb;
        return a.second < b.second;
    });
    std::stable_sort(dead.begin(), dead.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    QList<int> out;
    for (const auto& p : live) out.append(p.first);
    for (const auto& p : dead) out.append(p.first);
    return out;
}

}  // namespace daza

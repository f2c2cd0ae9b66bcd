#pragma once
// A scripted engine for page tests. `start` can be held on a latch until the test lets it
// go (a cancel lets it go too); each start takes the next scripted result ("" connects).
// Every call is recorded.

#include "platform/registry.h"
#include "transport/errors.h"
#include "vpn_page/vpn_engine.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace daza::test {

class FakeEngine : public VpnEngine {
public:
    // What the engine shows; tests change it freely.
    CoreView state;
    // Results of the coming starts, in order; an empty queue connects.
    std::deque<QString> results;
    // What a connected start sets.
    QString lane = QStringLiteral("vless:ws/tls");
    QString scheme = QStringLiteral("vless");
    QString cls = QStringLiteral("cdn:ws");
    // Like the real engine: the cancel flag is cleared when an attempt begins, after
    // `before_clear`, and read after `probing`.
    std::chrono::milliseconds before_clear{0};
    std::chrono::milliseconds probing{0};
    // Proxy answers: "" switches it.
    QString proxy_answer;
    // With a proxy answer: the engine still owes the user's values back (what was written
    // could not be taken out), so it counts the proxy as its own.
    bool proxy_owed = false;
    // Non-empty: the proxy switch throws a registry error with this text, as an engine
    // whose registry refuses a write may.
    QString proxy_throws;
    // Lines the core writes while the tunnel comes up: they land in the shared log between
    // the tunnel line and the proxy step's note, as the real core's reader may put them.
    QStringList core_lines;
    // Non-empty: the next start throws this instead of answering.
    QString throw_text;

    QList<QStringList> set_calls;
    int entered = 0;  // calls of start, counted on entry
    int starts = 0;   // calls of start that reached the clearing of the flag
    int running_starts = 0;
    int most_at_once = 0;
    int cancels = 0;
    int stops = 0;
    QList<bool> proxy_calls;

    void hold() {
        std::lock_guard<std::mutex> lock(mu_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mu_);
            held_ = false;
        }
        cv_.notify_all();
    }
    // Waits until `n` starts have begun.
    bool wait_starts(int n, int ms = 30000) {
        std::unique_lock<std::mutex> lock(mu_);
        return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return starts >= n; });
    }
    bool wait_entered(int n, int ms = 30000) {
        std::unique_lock<std::mutex> lock(mu_);
        return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return entered >= n; });
    }
    int start_count() {
        std::lock_guard<std::mutex> lock(mu_);
        return starts;
    }
    int cancel_count() {
        std::lock_guard<std::mutex> lock(mu_);
        return cancels;
    }

    void set_links(const QStringList& links) override {
        std::lock_guard<std::mutex> lock(mu_);
        set_calls << links;
    }
    QString start(int) override {
        {
            std::lock_guard<std::mutex> lock(mu_);
            ++entered;
        }
        cv_.notify_all();
        std::this_thread::sleep_for(before_clear);
        std::unique_lock<std::mutex> lock(mu_);
        ++starts;
        ++running_starts;
        most_at_once = std::max(most_at_once, running_starts);
        flag_ = false;
        cv_.notify_all();
        cv_.wait(lock, [&] { return !held_ || flag_; });
        lock.unlock();
        std::this_thread::sleep_for(probing);
        lock.lock();
        --running_starts;
        if (!throw_text.isEmpty()) {
            const QString text = throw_text;
            throw_text.clear();
            throw DazaError(text);
        }
        state.proxy_note.clear();
        if (flag_) {
            state.last_error = QStringLiteral("cancelled");
            return QStringLiteral("none worked");
        }
        QString r;
        if (!results.empty()) {
            r = results.front();
            results.pop_front();
        }
        if (r.isEmpty()) {
            state.running = true;
            state.active_lane = lane;
            state.picked_scheme = scheme;
            state.picked_cls = cls;
            state.lines << QStringLiteral("Tunnel up \u00B7 ") + lane;
            state.lines << core_lines;
            state.proxy_note = proxy_answer;
            if (proxy_answer.isEmpty()) {
                state.using_proxy = true;
                state.lines << QStringLiteral("Windows proxy points at the desk.");
            } else {
                state.using_proxy = proxy_owed;
                state.lines << proxy_answer;
            }
            // Like the engine, which keeps the newest lines only.
            while (state.lines.size() > LINES_KEPT) state.lines.removeFirst();
        }
        return r;
    }
    void cancel() override {
        {
            std::lock_guard<std::mutex> lock(mu_);
            ++cancels;
            flag_ = true;
        }
        cv_.notify_all();
    }
    void stop() override {
        std::lock_guard<std::mutex> lock(mu_);
        ++stops;
        state.running = false;
        state.using_proxy = false;
        state.active_lane.clear();
        state.lines << QStringLiteral("Core stopped.");
    }
    QString set_system_proxy(bool on) override {
        std::lock_guard<std::mutex> lock(mu_);
        proxy_calls << on;
        if (!proxy_throws.isEmpty()) throw RegistryError(proxy_throws.toStdString(), 5);
        if (!proxy_answer.isEmpty()) return proxy_answer;
        if (on && !state.running) return QStringLiteral("Start the core first.");
        state.using_proxy = on;
        return QString();
    }
    CoreView view() const override {
        std::lock_guard<std::mutex> lock(mu_);
        return state;
    }

private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    bool held_ = false;
    bool flag_ = false;
};

}  // namespace daza::test

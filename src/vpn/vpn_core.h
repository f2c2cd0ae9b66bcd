#pragma once
// The VPN engine object and the constants the whole engine shares.
//
// One engine exists per process (`core()`). Its fields are read and written by the
// connect job, the UI thread, the core's output reader, the exit hook and the console
// thread, so every field sits behind the engine's one mutex: each get/set/exchange is
// one indivisible step, and steps that span fields (a line plus the last error) have
// their own methods. No step is held while another runs or while waiting on a process.

#include "platform/process.h"
#include "platform/registry.h"
#include "vpn/share_links.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace daza {

// The core's local SOCKS inbound on 127.0.0.1.
constexpr int PORT = 10808;
// The core's local HTTP inbound on 127.0.0.1.
constexpr int HTTP_PORT = 10809;
// The share-link schemes the engine accepts, in this order: vless, vmess, trojan, ss.
const QStringList& _SCHEMES();

// How many lines the engine keeps for the user's log panel.
constexpr int LINES_KEPT = 14;

// One field of the engine behind the engine's mutex.
template <class T>
class Guarded {
public:
    Guarded(std::mutex& mu, T initial = T{}) : mu_(mu), value_(std::move(initial)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    T get() const {
        std::lock_guard<std::mutex> hold(mu_);
        return value_;
    }
    void set(T v) {
        std::lock_guard<std::mutex> hold(mu_);
        value_ = std::move(v);
    }
    // Puts `v` in and gives what was there, in one step.
    T exchange(T v) {
        std::lock_guard<std::mutex> hold(mu_);
        std::swap(value_, v);
        return v;
    }

private:
    friend class Core;
    std::mutex& mu_;
    T value_;
};

// What the engine shows the user, read in one step (see Core::snapshot).
struct CoreView {
    QStringList lines;
    QString last_error;
    bool running = false;
    bool using_proxy = false;
    QString active_lane;
    QString picked_scheme;
    QString picked_cls;
    // Why the latest connect run's tunnel is up without the system proxy pointing at it
    // (the proxy step's own answer); empty when it points there or the run ended sooner.
    QString proxy_note;
};

// The user's own proxy values, saved while ours are in force.
struct ProxyRecord {
    long long enable = 0;
    QString server;
    QString override;
};

// A restore of the user's proxy values that the registry refused. Its text is the
// user's message, in the user's language; the system's own error is kept for the log.
class ProxyRefused : public RegistryError {
public:
    ProxyRefused(const QString& text, const RegistryError& cause)
        : RegistryError(text.toStdString(), cause.code()), system_text_(cause.what()) {}
    const std::string& system_text() const { return system_text_; }

private:
    std::string system_text_;
};

class Core {
public:
    Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

private:
    // Declared first: every field below refers to it.
    mutable std::mutex mu_;

public:
    Guarded<QStringList> links{mu_};
    Guarded<QList<LinkRow>> rows{mu_};
    Guarded<std::shared_ptr<Process>> proc{mu_};
    Guarded<bool> _cancel{mu_, false};
    Guarded<QStringList> lines{mu_};
    Guarded<QString> last_error{mu_};
    Guarded<bool> using_proxy{mu_, false};
    Guarded<QString> active_lane{mu_};
    Guarded<QString> picked_scheme{mu_};
    Guarded<QString> picked_cls{mu_};
    Guarded<QString> proxy_note{mu_};
    Guarded<std::optional<ProxyRecord>> _proxy_backup{mu_};
    Guarded<std::shared_ptr<Process>> _read_proc{mu_};

    // True when `proc` holds a process that has not ended (reads `proc` once).
    bool running() const;

    // The lines, the last error, the proxy state, the lane and the picked link, copied
    // under one hold of the mutex so they agree with each other; whether the process
    // still runs is asked after the hold ends.
    CoreView snapshot() const;

    // Appends one line and trims `lines` to the newest 14, in one step. With `error`
    // set, `last_error` takes that value in the same step (a note clears it with "";
    // a failing core line sets it).
    void push_line(const QString& line, const std::optional<QString>& error = std::nullopt);

    // Connect run, core process and system proxy: core_process.cpp, system_proxy.cpp, connect_run.cpp
    void set_links(const QStringList& links);
    void cancel();
    QString start(int index = 0);
    void _remember_pick(const QString& link);
    void stop(bool quiet = false);
    QString set_system_proxy(bool on);
    void clear_proxy();
    QString _spawn(const QString& path, const QString& link, const QString& lane);
    bool _wait_ready();
    void _drop_config();
    void _kill();
    void _remember_proxy();
    void _note(const QString& line);
    void _read();
    // clear_proxy for a caller that already holds the proxy change.
    void clear_proxy_locked();
};

// The one engine of the process; built on first use and never freed, so the exit
// hook and the console thread can still reach it while statics are torn down.
Core& core();

}  // namespace daza

#include "shell/bench_probe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <time.h>
#endif

namespace daza {
namespace {

bool painted = false;

struct Probe {
    QElapsedTimer clock;
    qint64 worst = 0;
    bool counting = false;
    bool reported = false;
};
Probe* probe = nullptr;

long rss_kb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Notes the first paint; with `quit` set it prints its time and ends the program.
class FirstPaint : public QObject {
public:
    FirstPaint(QObject* parent, bool quit) : QObject(parent), quit_(quit) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (!painted && e->type() == QEvent::Paint) {
            painted = true;
            if (qEnvironmentVariableIsSet("DAZA_BENCH_SLOW_MS")) {
                std::printf("first paint\n");
                std::fflush(stdout);
            }
            if (!quit_) return QObject::eventFilter(o, e);
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
            std::printf("paint %lld\n", static_cast<long long>(ns));
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(o, e);
    }

private:
    bool quit_;
};

std::int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Names the events the UI thread was handling while it held up the probe: an event filter
// notes each event as it is delivered, and a watcher thread samples that note every 2 ms
// while the probe's tick is late. A stall of `limit_ms` or more is printed with the events
// seen most often during it, i.e. those whose handlers held the thread.
class SlowEvents : public QObject {
public:
    SlowEvents(QObject* parent, int limit_ms) : QObject(parent), limit_ns_(std::int64_t(limit_ms) * 1000000) {
        last_tick_ = steady_ns();
#ifdef __linux__
        // The UI thread's own CPU clock tells a busy thread from one the system did not run.
        if (pthread_getcpuclockid(pthread_self(), &ui_clock_) != 0) ui_clock_ = clockid_t(-1);
        // Its state while late: running or waiting for a CPU (R), or blocked (S, D).
        ui_stat_ = "/proc/self/task/" + std::to_string(static_cast<long>(syscall(SYS_gettid))) + "/stat";
#endif
        std::thread([this] { watch(); }).detach();
    }
    void tick() { last_tick_ = steady_ns(); }
    bool eventFilter(QObject* o, QEvent* e) override {
        QByteArray name = o->metaObject()->className();
        if (!o->objectName().isEmpty()) name += "(" + o->objectName().toUtf8() + ")";
        if (auto* t = qobject_cast<QTimer*>(o)) {
            name += "/" + QByteArray::number(t->interval()) + " ms of ";
            name += o->parent() ? o->parent()->metaObject()->className() : "none";
        }
        name += " event " + QByteArray::number(int(e->type()));
        {
            std::lock_guard<std::mutex> hold(lock_);
            current_ = std::move(name);
        }
        return QObject::eventFilter(o, e);
    }

private:
    void watch() {
        std::map<QByteArray, int> seen;
        std::int64_t stall_from = 0;
        std::int64_t cpu_from = 0;
        std::map<char, int> states;
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const std::int64_t tick = last_tick_;
            const std::int64_t late = steady_ns() - tick;
            if (late > 10000000) {
                if (stall_from != tick) {
                    seen.clear();
                    states.clear();
                    stall_from = tick;
                    cpu_from = ui_cpu_ns();
                }
                states[ui_state()] += 1;
                std::lock_guard<std::mutex> hold(lock_);
                seen[current_] += 1;
                continue;
            }
            if (stall_from == 0 || seen.empty()) continue;
            const std::int64_t length = tick - stall_from;
            if (length >= limit_ns_) {
                std::vector<std::pair<int, QByteArray>> top;
                for (const auto& [what, n] : seen) top.push_back({n, what});
                std::sort(top.begin(), top.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
                // The CPU time counts from the first late sample, 10 ms into the stall.
                std::string line = "slow " + std::to_string(length / 1000000) + " ms, UI thread busy " +
                                   std::to_string((ui_cpu_ns() - cpu_from) / 1000000 + 10) + " ms at most, states";
                for (const auto& [state, n] : states) line += std::string(" ") + state + ":" + std::to_string(n);
                line += ";";
                for (size_t k = 0; k < top.size() && k < 4; ++k)
                    line += " [" + std::to_string(top[k].first * 2) + " ms " + top[k].second.toStdString() + "]";
                std::printf("%s\n", line.c_str());
                std::fflush(stdout);
            }
            seen.clear();
            stall_from = 0;
        }
    }
    std::int64_t ui_cpu_ns() const {
#ifdef __linux__
        timespec ts{};
        if (ui_clock_ != clockid_t(-1) && clock_gettime(ui_clock_, &ts) == 0)
            return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
#endif
        return 0;
    }
    char ui_state() const {
#ifdef __linux__
        char buf[512] = {};
        if (FILE* f = std::fopen(ui_stat_.c_str(), "r")) {
            const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
            std::fclose(f);
            // The state follows the ") " that closes the thread's name.
            const char* close = std::strrchr(buf, ')');
            if (n > 0 && close && close[1] == ' ' && close[2]) return close[2];
        }
#endif
        return '?';
    }
    const std::int64_t limit_ns_;
#ifdef __linux__
    std::string ui_stat_;
    clockid_t ui_clock_ = clockid_t(-1);
#endif
    std::atomic<std::int64_t> last_tick_{0};
    std::mutex lock_;
    QByteArray current_;
};
SlowEvents* slow = nullptr;

void print_report(const QString& outcome) {
    if (!probe || probe->reported) return;
    probe->reported = true;
    std::printf("gap_ms %lld\nrss_kb %ld\n", static_cast<long long>(probe->worst), rss_kb());
    if (!outcome.isEmpty()) std::printf("scenario %s\n", outcome.toUtf8().constData());
    std::fflush(stdout);
    QCoreApplication::quit();
}

}  // namespace

void arm_bench_probe(QApplication& app) {
    const bool first_paint = qEnvironmentVariableIsSet("DAZA_BENCH_FIRST_PAINT");
    bool ok = false;
    const int report_ms = qEnvironmentVariableIntValue("DAZA_BENCH_REPORT_MS", &ok);
    const bool report = ok && report_ms > 0;
    if (first_paint || report) app.installEventFilter(new FirstPaint(&app, first_paint));
    if (!report) return;
    bool slow_ok = false;
    const int slow_ms = qEnvironmentVariableIntValue("DAZA_BENCH_SLOW_MS", &slow_ok);
    if (slow_ok && slow_ms > 0) {
        // Never deleted: its watcher thread runs until the process ends.
        slow = new SlowEvents(nullptr, slow_ms);
        app.installEventFilter(slow);
    }
    probe = new Probe;
    probe->clock.start();
    auto* tick = new QTimer(&app);
    tick->setTimerType(Qt::PreciseTimer);
    QObject::connect(tick, &QTimer::timeout, &app, [] {
        // The first show and paint of the window is start-up, not a stall: gaps count from
        // the first tick after it.
        const qint64 gap = probe->clock.restart();
        if (slow) slow->tick();
        if (probe->counting) probe->worst = qMax(probe->worst, gap);
        probe->counting = painted;
    });
    tick->start(5);
    const bool scenario = qEnvironmentVariableIsSet("DAZA_BENCH_SCENARIO");
    QTimer::singleShot(report_ms, &app, [scenario] {
        print_report(scenario ? QStringLiteral("failed: did not finish in time") : QString());
    });
}

void bench_probe_restart() {
    if (!probe) return;
    probe->worst = 0;
    probe->counting = false;
    probe->clock.restart();
}

void bench_probe_finish(const QString& outcome) {
    if (!probe) {
        std::printf("scenario %s\n", outcome.toUtf8().constData());
        std::fflush(stdout);
        QCoreApplication::quit();
        return;
    }
    print_report(outcome);
}

}  // namespace daza

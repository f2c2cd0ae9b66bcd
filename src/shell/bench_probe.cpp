#include "shell/bench_probe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace daza {
namespace {

bool painted = false;

// Notes the first paint; with `quit` set it prints its time and ends the program.
class FirstPaint : public QObject {
public:
    FirstPaint(QObject* parent, bool quit) : QObject(parent), quit_(quit) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (!painted && e->type() == QEvent::Paint) {
            painted = true;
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

long rss_kb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

}  // namespace

void arm_bench_probe(QApplication& app) {
    const bool first_paint = qEnvironmentVariableIsSet("DAZA_BENCH_FIRST_PAINT");
    bool ok = false;
    const int report_ms = qEnvironmentVariableIntValue("DAZA_BENCH_REPORT_MS", &ok);
    const bool report = ok && report_ms > 0;
    if (first_paint || report) app.installEventFilter(new FirstPaint(&app, first_paint));
    if (!report) return;
    auto* probe = new QTimer(&app);
    auto* clock = new QElapsedTimer;
    auto* worst = new qint64(0);
    auto* counting = new bool(false);
    clock->start();
    probe->setTimerType(Qt::PreciseTimer);
    QObject::connect(probe, &QTimer::timeout, &app, [clock, worst, counting] {
        // The first show and paint of the window is start-up, not a stall: gaps count from
        // the first tick after it.
        const qint64 gap = clock->restart();
        if (*counting) *worst = qMax(*worst, gap);
        *counting = painted;
    });
    probe->start(5);
    QTimer::singleShot(report_ms, &app, [clock, worst, counting] {
        std::printf("gap_ms %lld\nrss_kb %ld\n", static_cast<long long>(*worst), rss_kb());
        std::fflush(stdout);
        delete clock;
        delete worst;
        delete counting;
        QCoreApplication::quit();
    });
}

}  // namespace daza

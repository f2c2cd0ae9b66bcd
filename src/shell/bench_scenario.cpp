#include "shell/bench_scenario.h"

#include "music/catalog.h"
#include "music_data/audio_cache.h"
#include "service/daza_api.h"
#include "shell/bench_probe.h"
#include "transport/constants.h"
#include "vpn/vpn_core.h"
#include "window/daza_window.h"
#include "window/vpn_control.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTimer>

#include <functional>
#include <memory>

namespace daza {
namespace {

constexpr qint64 TRACK_BYTES = 50LL * 1024 * 1024;

// Calls `step` every 20 ms until it returns true.
void poll(DazaWindow& w, std::function<bool()> step) {
    auto* timer = new QTimer(&w);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, &w, [timer, step = std::move(step)] {
        if (step()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

bool idle(const DazaWindow& w) { return w._busy == 0 && w._cover_active == 0 && w._cover_q.isEmpty(); }

// Gives the window a moment to paint what the scenario left, then reports.
void finish(DazaWindow& w, const QString& outcome) {
    QTimer::singleShot(300, &w, [outcome] { bench_probe_finish(outcome); });
}

void run_search(DazaWindow& w) {
    w._search(QStringLiteral("night"));
    poll(w, [&w] {
        if (!idle(w)) return false;
        auto* list = dynamic_cast<Catalog*>(w.search);
        finish(w, list && !list->_shown.isEmpty() ? QStringLiteral("ok %1 tracks found").arg(list->_shown.size())
                                                   : QStringLiteral("failed: ") + w.status->text());
        return true;
    });
}

void run_track(DazaWindow& w) {
    Track track;
    track.id = QStringLiteral("bench-track");
    track.title = QStringLiteral("Bench track");
    track.artist = QStringLiteral("Bench");
    track.source = QStringLiteral("Bench");
    track.url = BASE() + QStringLiteral("/music/blob?size=") + QString::number(TRACK_BYTES);
    track.photo = BASE() + QStringLiteral("/music/cover/1.png?bench=track");
    const QString dest = cache_file(track.url);
    w._play(track, {track});
    // Covers the window has not seen yet load beside the download.
    for (int i = 0; i < 16; ++i)
        w._want_cover(BASE() + QStringLiteral("/music/cover/%1.png?bench=%2").arg(i % 8 + 1).arg(i));
    poll(w, [&w, dest] {
        if (!idle(w)) return false;
        const qint64 got = QFile(dest).size();
        finish(w, got == TRACK_BYTES ? QStringLiteral("ok downloaded")
                                     : QStringLiteral("failed: ") + w.status->text());
        return true;
    });
}

void run_connect(DazaWindow& w) {
    VpnControl* page = w.vpn_control();
    if (!page) {
        bench_probe_finish(QStringLiteral("failed: no VPN page"));
        return;
    }
    page->_connect();
    poll(w, [&w, page] {
        if (page->connecting() || w._busy != 0) return false;
        finish(w, core().running() ? QStringLiteral("ok connected over ") + core().active_lane.get()
                                   : QStringLiteral("failed: ") + w.status->text());
        return true;
    });
}

}  // namespace

void arm_bench_scenario(DazaWindow& window) {
    const QString which = qEnvironmentVariable("DAZA_BENCH_SCENARIO");
    if (which.isEmpty()) return;
    std::function<void(DazaWindow&)> run;
    if (which == QLatin1String("search"))
        run = run_search;
    else if (which == QLatin1String("track"))
        run = run_track;
    else if (which == QLatin1String("connect"))
        run = run_connect;
    if (!run) {
        bench_probe_finish(QStringLiteral("failed: unknown scenario ") + which);
        return;
    }
    // The scenario starts once the start-up jobs of the signed-in window (sync, shelf,
    // covers) are done and none has run for half a second.
    auto quiet = std::make_shared<QElapsedTimer>();
    poll(window, [&window, run, quiet] {
        if (!idle(window)) {
            quiet->invalidate();
            return false;
        }
        if (!window.api().signed_in()) {
            bench_probe_finish(QStringLiteral("failed: not signed in (") + window.status->text() + QLatin1Char(')'));
            return true;
        }
        if (!quiet->isValid()) quiet->start();
        if (quiet->elapsed() < 500) return false;
        bench_probe_restart();
        run(window);
        return true;
    });
}

}  // namespace daza

#include "shell/bench_scenario.h"

#include "music/catalog.h"
#include "music_data/audio_cache.h"
#include "service/daza_api.h"
#include "shell/bench_probe.h"
#include "transport/constants.h"
#include "vpn/vpn_core.h"
#include "window/daza_window.h"
#include "window/gate.h"
#include "window/vpn_control.h"
#include "lang/themes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <cstdio>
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

bool idle(const DazaWindow& w) { return w._busy == 0 && w._cover_running.isEmpty() && w._cover_q.isEmpty() && !w._cover_pump_due; }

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

// Counts the widgets restyled while it is installed (one style change each).
class RestyleCount : public QObject {
public:
    int restyled = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::StyleChange && watched->isWidgetType()) ++restyled;
        return false;
    }
};

// Ten switches between a dark and a light theme, a second apart, five each way. Each is timed
// from the call until the window has handled what the switch left waiting (polishing, layout)
// and painted itself again, and printed as "theme <from> -> <to> <ms> <widgets restyled>".
void run_theme(DazaWindow& w) {
    const QString home = themes::current().id;
    const QString away = themes::current().night ? QStringLiteral("snow_sapphire") : QStringLiteral("daza");
    auto done = std::make_shared<int>(0);
    auto times = std::make_shared<QStringList>();
    auto* timer = new QTimer(&w);
    timer->setInterval(1000);
    QObject::connect(timer, &QTimer::timeout, &w, [&w, timer, home, away, done, times] {
        if (*done == 10) {
            timer->stop();
            timer->deleteLater();
            finish(w, QStringLiteral("ok ") + times->join(QLatin1Char(' ')));
            return;
        }
        const QString from = themes::current().id;
        const QString to = *done % 2 == 0 ? away : home;
        RestyleCount count;
        QCoreApplication::instance()->installEventFilter(&count);
        QElapsedTimer clock;
        clock.start();
        w.apply_theme(to, true);
        QCoreApplication::sendPostedEvents();
        w.repaint();
        const qint64 ms = clock.elapsed();
        QCoreApplication::instance()->removeEventFilter(&count);
        std::printf("theme %s -> %s %lld ms %d restyled\n", qPrintable(from), qPrintable(to),
                    static_cast<long long>(ms), count.restyled);
        std::fflush(stdout);
        *times << QString::number(ms);
        *done += 1;
    });
    timer->start();
}

// A sign-in as the user makes it: the account button, the name and password typed into the
// card, its button pressed; over when the first sync and what follows it are done and the
// window has been idle for half a second. DAZA_BENCH_ACCOUNT gives "name:password" (the
// stand-in's demo account by default).
void run_signin(DazaWindow& w) {
    const QString account = qEnvironmentVariable("DAZA_BENCH_ACCOUNT", QStringLiteral("ali:ali-demo-pass"));
    w.account->click();
    w.gate->who->setText(account.section(QLatin1Char(':'), 0, 0));
    w.gate->secret->setText(account.section(QLatin1Char(':'), 1));
    w.gate->go->click();
    auto quiet = std::make_shared<QElapsedTimer>();
    poll(w, [&w, quiet] {
        if (!idle(w) || (w.gate->isVisible() && w.gate->err->text().isEmpty())) {
            quiet->invalidate();
            return false;
        }
        if (!quiet->isValid()) quiet->start();
        if (quiet->elapsed() < 500) return false;
        finish(w, w.api().signed_in() && !w.gate->isVisible() ? QStringLiteral("ok ") + w.status->text()
                                                                : QStringLiteral("failed: ") + w.status->text());
        return true;
    });
}

// One more sync of the signed-in account, as the VPN page's sync button asks for it.
void run_resync(DazaWindow& w) {
    w.sync_now();
    poll(w, [&w] {
        if (!idle(w)) return false;
        finish(w, QStringLiteral("ok ") + w.status->text());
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
    else if (which == QLatin1String("theme"))
        run = run_theme;
    else if (which == QLatin1String("signin"))
        run = run_signin;
    else if (which == QLatin1String("resync"))
        run = run_resync;
    if (!run) {
        bench_probe_finish(QStringLiteral("failed: unknown scenario ") + which);
        return;
    }
    // The scenario starts once the start-up jobs of the signed-in window (sync, shelf,
    // covers) are done and none has run for half a second; a sign-in starts from a window
    // that nobody is signed in to.
    const bool signed_out = which == QLatin1String("signin");
    auto quiet = std::make_shared<QElapsedTimer>();
    poll(window, [&window, run, quiet, signed_out] {
        if (!idle(window)) {
            quiet->invalidate();
            return false;
        }
        if (window.api().signed_in() == signed_out) {
            bench_probe_finish((signed_out ? QStringLiteral("failed: signed in (") : QStringLiteral("failed: not signed in (")) +
                               window.status->text() + QLatin1Char(')'));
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

// The connect run: rank the links, try them one at a time until one carries traffic,
// then point the system proxy at the core. Cancel and stop undo it.
#include "vpn/vpn_core.h"

#include "base/text.h"
#include "lang/i18n.h"
#include "transport/data_dir.h"
#include "vpn/core_file.h"
#include "vpn/lanes.h"
#include "vpn/local_checks.h"
#include "vpn/ranking.h"
#include "vpn/share_links.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>

namespace daza {

namespace {

// Candidates started in one run at most.
constexpr int MAX_TRIED = 8;

// Runs never overlap: two would start and end each other's processes.
std::mutex& run_mu() {
    static auto* mu = new std::mutex();
    return *mu;
}

// Every stop from outside a run counts here, so that a run that was going on at that
// moment ends without leaving a core or our proxy behind.
std::atomic<unsigned long> g_stops{0};
thread_local bool t_in_run = false;

struct InRun {
    InRun() { t_in_run = true; }
    ~InRun() { t_in_run = false; }
};

}  // namespace

void Core::set_links(const QStringList& given) {
    QStringList kept;
    for (const QString& s : given)
        if (s.contains(QStringLiteral("://"))) kept << s;
    QList<LinkRow> found;
    for (const QString& link : kept)
        if (std::optional<LinkRow> row = describe(link)) found << *row;
    links.set(kept);
    rows.set(found);
    log(QStringLiteral("FOUND — v2ray links: ") + QString::number(found.size()));
}

void Core::cancel() {
    _cancel.set(true);
    _kill();
}

QString Core::start(int index) {
    std::lock_guard<std::mutex> one_run(run_mu());
    InRun in_run;
    const unsigned long stops_at_start = g_stops.load();
    auto stopped = [&] { return g_stops.load() != stops_at_start; };
    auto closing = [](const QString& result) {
        banner(QStringLiteral("V2RAY"), QStringLiteral("COMPLETE"));
        return result;
    };

    banner(QStringLiteral("V2RAY"), QStringLiteral("START"));
    _cancel.set(false);
    proxy_note.set(QString());

    const QString path = find_xray();
    if (path.isEmpty()) {
        last_error.set(core_problem() == QLatin1String("mismatch") ? t("core_bad")
                                                                    : QStringLiteral("xray.exe is not inside the app."));
        log("FAILED — v2ray: no xray.exe");
        return closing(last_error.get());
    }
    {
        // The routing rules name the core's IP list: without it the core refuses every
        // configuration, so trying the links one by one would only fail each in turn.
        const QString geoip = QFileInfo(path).dir().filePath(QStringLiteral("geoip.dat"));
        if (!QFileInfo(geoip).isFile()) {
            const QString note = QStringLiteral("geoip.dat is not inside the app: the core needs bin/geoip.dat beside xray.exe.");
            push_line(note, note);
            log("FAILED — v2ray: no geoip.dat");
            return closing(note);
        }
    }
    const QStringList all = links.get();
    if (all.isEmpty()) {
        last_error.set(t("no_plan"));
        log("FAILED — v2ray: empty");
        return closing(last_error.get());
    }

    const QList<QPair<int, QString>> order = _rank(all, index);
    stop(true);

    if (!_cancel.get() && !stopped()) {
        if (int port = taken_local_port()) {
            // Another program answers on our port: our core could not listen there, and
            // the ready wait would take that program for our tunnel.
            QString note = port_taken_note(port);
            push_line(note, note);
            log(QStringLiteral("FAILED — v2ray: port %1 taken").arg(port));
            return closing(note);
        }
    }

    QString last = t("none_worked");
    int tried = 0;
    for (const auto& pair : order) {
        if (_cancel.get() || stopped() || tried >= MAX_TRIED) break;
        ++tried;
        const QString& link = pair.second;
        std::optional<LinkRow> row = describe(link);
        const QString lane = row ? row->lane : QStringLiteral("link");

        QString err = _spawn(path, link, lane);
        if (!err.isEmpty()) {
            last = err;
            _kill();
            continue;
        }
        if (_wait_ready() && !_cancel.get() && !stopped()) {
            active_lane.set(lane);
            _remember_pick(link);
            _note(QStringLiteral("Tunnel up · ") + lane);
            log(QStringLiteral("WRITTEN — tunnel: ") + lane);
            // A proxy that could not be switched leaves the tunnel up without it: the
            // step puts back whatever it wrote, and its reason is the newest line.
            QString proxy_err = set_system_proxy(true);
            if (!proxy_err.isEmpty()) _note(proxy_err);
            // Kept apart from the lines, where the core's own output comes in between.
            proxy_note.set(proxy_err);
            if (!_cancel.get() && !stopped()) return closing(QString());
            // A cancel or a stop came while the tunnel was being put up: it wins, and
            // nothing of this run stays (a restore the registry refuses is tried again by
            // the next stop, and by the watchdog once the core is gone).
            stop(true);
            break;
        }
        QString why = last_error.get();
        last = why.isEmpty() ? lane + QStringLiteral(" did not stay up") : why;
        _kill();
    }

    last_error.set(last);
    log("FAILED — v2ray: no live tunnel");
    return closing(t("none_worked"));
}

void Core::_remember_pick(const QString& link) {
    picked_scheme.set(QString());
    picked_cls.set(QString());
    LaneInfo info;
    try {
        info = lane_of(link);
    } catch (...) {
        return;
    }
    if (_SCHEMES().contains(info.scheme)) picked_scheme.set(info.scheme);
    if (!info.cls.isEmpty() && !info.cls.contains(QStringLiteral("://")) && char_count(info.cls) <= 40)
        picked_cls.set(info.cls);
}

void Core::stop(bool quiet) {
    if (!t_in_run) ++g_stops;
    // The user's proxy goes back before the core ends; the core ends even when the
    // registry refuses the write, and that failure still reaches the caller.
    try {
        clear_proxy();
    } catch (const ProxyRefused& e) {
        log(QStringLiteral("FAILED — system proxy: off: ") + QString::fromStdString(e.system_text()));
        _kill();
        active_lane.set(QString());
        throw;
    } catch (...) {
        _kill();
        active_lane.set(QString());
        throw;
    }
    _kill();
    active_lane.set(QString());
    if (!quiet) {
        _note(QStringLiteral("Core stopped."));
        log("WRITTEN — v2ray: stopped");
    }
}

}  // namespace daza

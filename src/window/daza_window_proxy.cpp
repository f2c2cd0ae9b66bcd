// The proxy watchdog and the start-up repair of a proxy left behind by an earlier run.
#include "window/daza_window.h"

#include "lang/i18n.h"
#include "transport/data_dir.h"
#include "vpn/local_checks.h"
#include "vpn/proxy_guard.h"
#include "vpn/proxy_writer.h"
#include "vpn/vpn_core.h"

#include <exception>

namespace daza {

void DazaWindow::_watch_proxy() {
    Core& engine = core();
    if (!engine.using_proxy.get()) return;
    if (engine.running()) return;
    // Our proxy is still set but nothing serves it any more: give the user's values back.
    try {
        engine.clear_proxy();
    } catch (const std::exception& e) {
        // The engine changed nothing and the next tick tries again; the user and the log
        // hear of it once per run of failing ticks, not every 5 s.
        if (!_watch_failing) {
            const auto* refused = dynamic_cast<const ProxyRefused*>(&e);
            log(QStringLiteral("FAILED — proxy watchdog: ") +
                QString::fromStdString(refused ? refused->system_text() : std::string(e.what())));
            _set_status(refused ? QString::fromUtf8(e.what()) : t("proxy_restore_refused"), true);
        }
        _watch_failing = true;
        return;
    }
    _watch_failing = false;
    _set_status(t("proxy_died"), true);
}

void DazaWindow::_recover_proxy() {
    QString note;
    try {
        note = repair_at_start();
    } catch (...) {
        // The backup stays, so the next start tries again.
        note.clear();
    }
    // Told while the window is being built: held, so the shelf and the sync that start with
    // the window do not replace it before the user could read it.
    if (!note.isEmpty()) _hold_status(note, false);
}

}  // namespace daza

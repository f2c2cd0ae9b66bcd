// The system proxy: point the current user's Internet Settings at the core's local ports
// and give the user's own values back.
#include "vpn/vpn_core.h"

#include "lang/i18n.h"
#include "platform/registry.h"
#include "transport/data_dir.h"
#include "vpn/proxy_guard.h"
#include "vpn/proxy_writer.h"

#include <exception>
#include <mutex>

namespace daza {

namespace {

// A proxy change is exclusive as a whole.
std::mutex& change_mu() {
    static auto* mu = new std::mutex();
    return *mu;
}

QString proxy_string() {
    return QStringLiteral("http=127.0.0.1:%1;https=127.0.0.1:%1;socks=127.0.0.1:%2").arg(HTTP_PORT).arg(PORT);
}

// What the registry held when the user's values were taken.
enum class Source {
    Registry,  // the user's own values: taken as they stand
    Ours,      // something of a run of ours that did not finish giving it back
    Unread,    // nothing that could be read
};

// The user's values as the registry holds them now. When the registry still carries
// something of a run of ours that did not finish giving it back (a crash whose start-up
// repair could not write), the backup file's values stand in, with a switch the user has
// turned off by hand since kept off (owed_back); when it cannot be read, the backup file's
// values, or the default record (proxy off, no server, no bypass list) without one.
// `newer_than_file` tells whether the values differ from what the backup file holds, so
// that the file is brought up to date with them.
ProxyRecord read_user_values(Source& source, bool& newer_than_file) {
    std::optional<Json> file = read_backup();
    if (file && file->empty()) file.reset();
    const std::optional<ProxyRecord> kept = file ? std::optional<ProxyRecord>(backup_values(*file)) : std::nullopt;
    newer_than_file = false;
    ProxyRecord now;
    try {
        now = _reg_get();
    } catch (const RegistryError&) {
        source = Source::Unread;
        return kept.value_or(ProxyRecord{});
    }
    if (kept) {
        if (const std::optional<ProxyRecord> owed = owed_back(now, *kept)) {
            source = Source::Ours;
            newer_than_file = owed->enable != kept->enable;
            return *owed;
        }
    } else if (ours(now.server)) {
        source = Source::Ours;
        return ProxyRecord{};
    }
    source = Source::Registry;
    newer_than_file = true;
    return now;
}

QString system_text(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

void Core::_remember_proxy() {
    if (_proxy_backup.get()) return;
    Source source;
    bool newer = false;
    _proxy_backup.set(read_user_values(source, newer));
}

QString Core::set_system_proxy(bool on) {
    if (!registry_available()) return QStringLiteral("Registry is not available.");
    if (!on) {
        try {
            std::lock_guard<std::mutex> hold(change_mu());
            clear_proxy_locked();
        } catch (const ProxyRefused& e) {
            // Nothing changed in the engine: the next stop, the watchdog or the next start
            // gives the user's values back.
            log(QStringLiteral("FAILED — system proxy: off: ") + QString::fromStdString(e.system_text()));
            const QString why = QString::fromUtf8(e.what());
            _note(why);
            return why;
        }
        _note(QStringLiteral("Windows proxy restored."));
        log("WRITTEN — system proxy: off");
        return QString();
    }
    std::lock_guard<std::mutex> hold(change_mu());
    if (!running()) return QStringLiteral("Start the core first.");
    // A copy kept from an earlier switch-on stands: its values were read before ours went in.
    Source source = Source::Ours;
    bool newer = false;
    const bool fresh = !_proxy_backup.get();
    if (fresh) _proxy_backup.set(read_user_values(source, newer));
    const ProxyRecord saved = _proxy_backup.get().value_or(ProxyRecord{});
    bool wrote_backup = false;
    try {
        // Values read just now are the user's current ones (their own proxy, or a switch
        // they turned off by hand over what a run of ours left): an older backup file is
        // brought up to date with them.
        wrote_backup = remember(saved.enable, saved.server, saved.override, fresh && newer);
    } catch (const std::exception& e) {
        // Nothing has been written: the registry stays as it was, and the next switch-on
        // reads it afresh.
        if (!using_proxy.get()) _proxy_backup.set(std::nullopt);
        log(QStringLiteral("FAILED — system proxy: on, no backup: ") + system_text(e));
        return t("proxy_no_backup");
    }
    // Server and bypass first: until the last write the user's own switch stands.
    int written = 0;
    try {
        _reg_set(1, proxy_string(), _BYPASS(), true, &written);
    } catch (const std::exception& e) {
        log(QStringLiteral("FAILED — system proxy: on: ") + system_text(e));
        // Already on (a switch-on repeated): the values are ours either way, and the
        // restore still owes the user's.
        if (using_proxy.get()) return t("proxy_refused_owed");
        // What this call wrote is taken out again at once, but only over values that were
        // not ours: over what a run of ours left there, the restore of every stop, the
        // watchdog and the next start write the user's values back from the copy and the
        // backup file instead.
        if (source != Source::Ours) {
            try {
                _reg_set_first(written, saved.enable, saved.server, saved.override, true);
                if (written > 0) _refresh_inet();
                _proxy_backup.set(std::nullopt);
                // Deleted only by the call that wrote it, now that its values are back.
                if (wrote_backup) forget();
                return t("proxy_refused_kept");
            } catch (const std::exception& put_back) {
                log(QStringLiteral("FAILED — system proxy: put back: ") + system_text(put_back));
            }
        }
        using_proxy.set(true);
        return t("proxy_refused_owed");
    }
    _refresh_inet();
    using_proxy.set(true);
    _note(QStringLiteral("Windows proxy points at the desk."));
    log("WRITTEN — system proxy: on");
    return QString();
}

void Core::clear_proxy() {
    std::lock_guard<std::mutex> hold(change_mu());
    clear_proxy_locked();
}

void Core::clear_proxy_locked() {
    if (!using_proxy.get()) return;
    const ProxyRecord backup = _proxy_backup.get().value_or(ProxyRecord{});
    // What the user set by hand while ours was in force stands; a registry that cannot be
    // read gets the copy.
    std::optional<ProxyRecord> owed = backup;
    try {
        owed = owed_back(_reg_get(), backup);
    } catch (const RegistryError&) {
    }
    if (owed) {
        // The user's switch first, the backup file last: a crash in between leaves the
        // backup for the next start's repair.
        try {
            _reg_set(owed->enable, owed->server, owed->override);
        } catch (const RegistryError& e) {
            throw ProxyRefused(t("proxy_restore_refused"), e);
        }
        _refresh_inet();
    }
    using_proxy.set(false);
    _proxy_backup.set(std::nullopt);
    forget();
}

}  // namespace daza

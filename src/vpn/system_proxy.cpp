// The system proxy: point the current user's Internet Settings at the core's local ports
// and give the user's own values back.
#include "vpn/vpn_core.h"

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

enum class Source { Registry, BackupFile, Default };

// The user's values as the registry holds them now. When the registry already names our
// own ports (a run that crashed and was not repaired), those are not the user's: the
// backup file's values stand in, or the default record when there is none.
ProxyRecord read_user_values(Source& source) {
    ProxyRecord rec;
    try {
        rec = _reg_get();
    } catch (const RegistryError&) {
        source = Source::Default;
        return ProxyRecord{};
    }
    if (!ours(rec.server)) {
        source = Source::Registry;
        return rec;
    }
    if (std::optional<Json> backup = read_backup(); backup && !backup->empty()) {
        source = Source::BackupFile;
        return backup_values(*backup);
    }
    source = Source::Default;
    return ProxyRecord{};
}

}  // namespace

void Core::_remember_proxy() {
    if (_proxy_backup.get()) return;
    Source source;
    _proxy_backup.set(read_user_values(source));
}

QString Core::set_system_proxy(bool on) {
    if (!registry_available()) return QStringLiteral("Registry is not available.");
    if (!on) {
        {
            std::lock_guard<std::mutex> hold(change_mu());
            clear_proxy_locked();
        }
        _note(QStringLiteral("Windows proxy restored."));
        log("WRITTEN — system proxy: off");
        return QString();
    }
    std::lock_guard<std::mutex> hold(change_mu());
    if (!running()) return QStringLiteral("Start the core first.");
    Source source = Source::Default;
    const bool fresh = !_proxy_backup.get();
    if (fresh) _proxy_backup.set(read_user_values(source));
    const ProxyRecord saved = _proxy_backup.get().value_or(ProxyRecord{});
    try {
        // Values read just now from a registry that holds the user's own proxy are the
        // user's current ones: an older backup file is brought up to date with them.
        remember(saved.enable, saved.server, saved.override, fresh && source == Source::Registry);
    } catch (const std::exception& e) {
        // Nothing has been written: the registry stays the user's, and the next switch-on
        // reads it afresh.
        if (!using_proxy.get()) _proxy_backup.set(std::nullopt);
        return QStringLiteral("Windows proxy was not switched and stays as it was: ") + QString::fromUtf8(e.what());
    }
    // Server and bypass first: until the last write the user's own switch stands.
    int written = 0;
    try {
        _reg_set(1, proxy_string(), _BYPASS(), true, &written);
    } catch (const std::exception& e) {
        const QString why = QString::fromUtf8(e.what());
        // Already on (a switch-on repeated): the values are ours either way, and the
        // restore still owes the user's.
        if (using_proxy.get()) return QStringLiteral("Windows proxy was not switched again: ") + why;
        // All or nothing: what went in is taken out again at once, from the same copy.
        try {
            _reg_set_first(written, saved.enable, saved.server, saved.override, true);
            if (written > 0) _refresh_inet();
        } catch (const std::exception&) {
            // Some of ours stay in force: the restore of every stop, the watchdog and the
            // proxy toggle write the user's values back from the copy and the backup file.
            using_proxy.set(true);
            log("FAILED — system proxy: on, not put back");
            return QStringLiteral("Windows proxy was not switched and could not be put back yet: ") + why;
        }
        _proxy_backup.set(std::nullopt);
        forget();
        log("FAILED — system proxy: on");
        return QStringLiteral("Windows proxy was not switched and stays as it was: ") + why;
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
    ProxyRecord backup = _proxy_backup.get().value_or(ProxyRecord{});
    // The user's switch first, the backup file last: a crash in between leaves the
    // backup for the next start's repair.
    _reg_set(backup.enable, backup.server, backup.override);
    _refresh_inet();
    using_proxy.set(false);
    _proxy_backup.set(std::nullopt);
    forget();
}

}  // namespace daza

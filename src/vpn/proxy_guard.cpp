#include "vpn/proxy_guard.h"

#include "platform/console_events.h"
#include "platform/private_file.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "lang/i18n.h"
#include "transport/data_dir.h"
#include "vpn/core_file.h"
#include "vpn/local_checks.h"
#include "vpn/proxy_writer.h"

#include <QCoreApplication>
#include <QDir>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace daza {

namespace fs = std::filesystem;

namespace {
fs::path to_path(const QString& s) { return fs::u8path(s.toStdString()); }

long long current_pid() { return static_cast<long long>(QCoreApplication::applicationPid()); }

QString text_of(const Json* v) {
    if (!v || v->is_null()) return QString();
    if (v->is_string()) return QString::fromStdString(v->get<std::string>());
    return QString::fromStdString(text_form(*v));
}
}  // namespace

const QStringList& OUR_MARKS() {
    // Never destroyed: the give-back at process exit reads it after ordinary statics are gone.
    static const QStringList* marks =
        new QStringList{QStringLiteral("127.0.0.1:10808"), QStringLiteral("127.0.0.1:10809")};
    return *marks;
}

QString backup_path() { return QDir(daza_dir()).filePath(QStringLiteral("proxy_backup.json")); }

bool ours(const QString& server) {
    for (const QString& m : OUR_MARKS())
        if (server.contains(m)) return true;
    return false;
}

bool remember(long long enable, const QString& server, const QString& override, bool replace) {
    fs::path target = to_path(backup_path());
    std::error_code ec;
    if (!replace && fs::is_regular_file(target, ec)) return false;
    Json obj = Json::object();
    obj["enable"] = enable;
    obj["server"] = server.toStdString();
    obj["override"] = override.toStdString();
    obj["pid"] = current_pid();
    obj["time"] = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    fs::create_directories(target.parent_path());
    fs::path part = target;
    part += ".part";
    std::string err = write_private_file(part.u8string(), dump_line(obj, true));
    if (err.empty()) err = replace_file(part.u8string(), target.u8string());
    if (!err.empty()) throw std::runtime_error(err);
    return true;
}

void forget() {
    std::error_code ec;
    try {
        fs::remove(to_path(backup_path()), ec);
    } catch (...) {
    }
}

std::optional<Json> read_backup() {
    try {
        std::ifstream in(to_path(backup_path()), std::ios::binary);
        if (!in) return std::nullopt;
        std::stringstream buf;
        buf << in.rdbuf();
        auto v = parse_strict(buf.str());
        if (!v || !v->is_object()) return std::nullopt;
        return v;
    } catch (...) {
        return std::nullopt;
    }
}

ProxyRecord backup_values(const Json& backup) {
    ProxyRecord rec;
    if (const Json* e = member(backup, "enable")) {
        if (e->is_boolean()) {
            rec.enable = e->get<bool>() ? 1 : 0;
        } else if (e->is_number_integer()) {
            rec.enable = e->get<long long>();
        } else if (e->is_number_float()) {
            rec.enable = static_cast<long long>(e->get<double>());
        } else if (e->is_string()) {
            bool ok = false;
            long long n = QString::fromStdString(e->get<std::string>()).trimmed().toLongLong(&ok);
            rec.enable = ok ? n : 0;
        }
    }
    rec.server = text_of(member(backup, "server"));
    rec.override = text_of(member(backup, "override"));
    return rec;
}

// Switching on writes our server first, so from its first write on the server names our
// ports; giving the user's values back writes the switch and the server first, so until
// its last write either the server names our ports or the user's server stands beside our
// bypass list. A server of some other proxy beside our bypass list is one the user typed in
// by hand, keeping the list.
bool left_by_us(const ProxyRecord& now, const ProxyRecord& backup) {
    if (ours(now.server)) return true;
    return now.override == _BYPASS() && now.server == backup.server;
}

QString recover_if_stuck(const std::function<ProxyRecord()>& reg_get,
                         const std::function<void(long long, const QString&, const QString&)>& reg_set,
                         const std::function<bool()>& listening) {
    std::optional<Json> backup = read_backup();
    if (!backup || backup->empty()) return QString();
    // Whoever answers on our ports may be serving a proxy that names them (another client,
    // or a core of ours that would not end): its setting is not ours to change.
    try {
        if (listening()) return QString();
    } catch (...) {
        return QString();
    }
    ProxyRecord now;
    try {
        now = reg_get();
    } catch (const RegistryError&) {
        return QString();
    }
    const std::optional<ProxyRecord> owed = owed_back(now, backup_values(*backup));
    if (!owed) {
        // The values are back (a run that ended before its first write or after its last),
        // or the user has set the proxy by hand since: theirs stands, the old copy goes.
        forget();
        return QString();
    }
    reg_set(owed->enable, owed->server, owed->override);
    forget();
    return t("proxy_leftover");
}

std::optional<ProxyRecord> owed_back(const ProxyRecord& now, const ProxyRecord& backup) {
    if (now.enable == backup.enable && now.server == backup.server && now.override == backup.override)
        return std::nullopt;
    if (!left_by_us(now, backup)) return std::nullopt;
    ProxyRecord owed = backup;
    // Our writes leave ProxyEnable at the backup's value or at 1, never at 0 where the
    // backup holds another value: that is the user's hand on the switch, and it stays off.
    if (now.enable == 0 && backup.enable != 0) owed.enable = 0;
    return owed;
}

bool end_leftover_cores() {
    std::vector<long long> spare;
    if (std::shared_ptr<Process> mine = core().proc.get()) spare.push_back(mine->pid());
    return end_processes_of(bundled_xray().toStdString(), spare, 3.0) == 0;
}

QString repair_at_start() {
    const bool none_left = end_leftover_cores();
    // A core still running may still read its configuration.
    if (none_left && !core().running()) core()._drop_config();
    return recover_if_stuck([] { return _reg_get(); },
                            [](long long enable, const QString& server, const QString& override) {
                                _reg_set(enable, server, override);
                                _refresh_inet();
                            },
                            [none_left] {
                                return !none_left || core().running() || _port_open(PORT) || _port_open(HTTP_PORT);
                            });
}

int _ctrl_restore(const std::function<void()>& restore) {
    try {
        restore();
    } catch (...) {
    }
    return 0;
}

void arm(std::function<void()> restore) {
    at_process_exit([restore] { _ctrl_restore(restore); });
    try {
        add_console_handler([restore](unsigned) { return _ctrl_restore(restore); });
    } catch (...) {
    }
}

}  // namespace daza

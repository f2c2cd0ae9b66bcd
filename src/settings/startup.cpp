/*
 * Turns the run-at-login setting into a store entry holding the quoted path of the executable, and
 * reads it back by comparing against that same string. Both directions go through
 * startup_command(), whose empty result marks a run that must not register. The overloads without
 * a store argument use the system's store directly, not one put in place with set_startup_store().
 */
#include "settings/startup.h"

#include "base/paths.h"
#include "base/text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace daza {

namespace {
// Borrowed, never deleted here: whoever sets it keeps it alive until it is replaced or set to
// null.
RunAtLogin* g_store = nullptr;
}

RunAtLogin& startup_store() { return g_store ? *g_store : system_run_at_login(); }
void set_startup_store(RunAtLogin* store) { g_store = store; }

bool is_packaged() {
    return QFileInfo(QDir(package_dir()).filePath(QStringLiteral("tools"))).isDir();
}

QString startup_command() {
    if (!is_packaged()) return QString();
    const QString exe = QCoreApplication::applicationFilePath();
    if (exe.isEmpty()) return QString();
    return QLatin1Char('"') + QDir::toNativeSeparators(exe) + QLatin1Char('"');
}

QString apply_startup(bool enabled, RunAtLogin& store) {
    const QString command = startup_command();
    // Only registering stops here; turning off still reaches remove(), so a development run can
    // clear an entry.
    if (enabled && command.isEmpty()) return QStringLiteral("dev");
    if (enabled) return store.set(ss(command)) ? QStringLiteral("on") : QStringLiteral("fail");
    return store.remove() ? QStringLiteral("off") : QStringLiteral("fail");
}

QString apply_startup(bool enabled) { return apply_startup(enabled, system_run_at_login()); }

bool startup_registered(const RunAtLogin& store) {
    const QString command = startup_command();
    if (command.isEmpty()) return false;
    const std::optional<std::string> got = store.get();
#ifdef _WIN32
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    return got && qs(*got).compare(command, cs) == 0;
}

bool startup_registered() { return startup_registered(system_run_at_login()); }

}  // namespace daza

#pragma once
// Puts the process's one engine back to its state after construction, with a fresh data
// folder and an empty stand-in registry.

#include "platform/inet_refresh.h"
#include "platform/registry.h"
#include "support/test_env.h"
#include "vpn/vpn_core.h"

#include <QDir>
#include <QFile>

namespace daza::test {

inline void reset_engine() {
    Core& c = core();
    c.using_proxy.set(false);
    c._proxy_backup.set(std::nullopt);
    c._kill();
    c._read_proc.set(nullptr);
    c.links.set({});
    c.rows.set({});
    c.lines.set({});
    c.last_error.set({});
    c.active_lane.set({});
    c.picked_scheme.set({});
    c.picked_cls.set({});
    c._cancel.set(false);
    registry_standin::reset();
    clear_inet_options_seen();
}

inline QString read_text(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

inline void write_text(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

}  // namespace daza::test

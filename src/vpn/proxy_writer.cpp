/*
 * Reads and writes the three proxy values of the current user and announces changes to WinINet.
 * Both writing functions go through one counted routine, so a full write and the undoing of a
 * partial one share the same order. Announcing is a separate call, which the caller makes once its
 * values are in place.
 */
#include "vpn/proxy_writer.h"

#include "platform/inet_refresh.h"
#include "platform/registry.h"

#include <QStringList>

#include <cstdint>

namespace daza {

const char* const _PROXY_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

const QString& _BYPASS() {
    // Never destroyed: the give-back at process exit reads it after ordinary statics are gone.
    static const QString* bypass = new QString([] {
        QStringList parts{QStringLiteral("localhost"), QStringLiteral("127.*"), QStringLiteral("10.*"),
                          QStringLiteral("192.168.*")};
        for (int n = 16; n <= 31; ++n) parts << QStringLiteral("172.%1.*").arg(n);
        parts << QStringLiteral("<local>");
        // left_by_us compares the registry with this exact text, so a changed entry or order means
        // a half-finished restore begun with the old list is no longer recognised by it.
        return parts.join(QLatin1Char(';'));
    }());
    return *bypass;
}

namespace {

void write_first(int count, long long enable, const QString& server, const QString& override, bool enable_last,
                 int* written) {
    // Reset before the key is opened, so a failed open reports that nothing was written.
    if (written) *written = 0;
    if (count <= 0) return;
    InetSettingsKey key(InetSettingsKey::Access::Write);
    int done = 0;
    auto step = [&](auto&& write) {
        // Steps past the limit are skipped: a count of 2 with enable_last sets the server and the
        // bypass list and leaves the switch alone.
        if (done >= count) return;
        write();
        // Counted only after the write returns, so a write that throws is not included.
        ++done;
        if (written) *written = done;
    };
    auto set_enable = [&] { key.set_dword("ProxyEnable", static_cast<std::uint32_t>(enable)); };
    if (!enable_last) step(set_enable);
    step([&] { key.set_string("ProxyServer", server.toStdString()); });
    step([&] { key.set_string("ProxyOverride", override.toStdString()); });
    if (enable_last) step(set_enable);
}

}  // namespace

void _reg_set_first(int count, long long enable, const QString& server, const QString& override, bool enable_last) {
    write_first(count, enable, server, override, enable_last, nullptr);
}

void _reg_set(long long enable, const QString& server, const QString& override, bool enable_last, int* written) {
    write_first(3, enable, server, override, enable_last, written);
}

ProxyRecord _reg_get() {
    InetSettingsKey key(InetSettingsKey::Access::Read);
    ProxyRecord rec;
    RegValue enable = key.get("ProxyEnable");
    if (enable.kind == RegValue::Kind::Dword) {
        rec.enable = enable.dword;
    } else if (enable.kind == RegValue::Kind::String) {
        bool ok = false;
        long long n = QString::fromStdString(enable.text).trimmed().toLongLong(&ok);
        // Text such as " 1 " gives 1, while text that is not a whole number gives 0, which reads
        // as switched off.
        rec.enable = ok ? n : 0;
    }
    RegValue server = key.get("ProxyServer");
    if (server.kind == RegValue::Kind::String) rec.server = QString::fromStdString(server.text);
    RegValue override = key.get("ProxyOverride");
    if (override.kind == RegValue::Kind::String) rec.override = QString::fromStdString(override.text);
    return rec;
}

void _refresh_inet() {
    inet_set_option(39);
    inet_set_option(37);
}

}  // namespace daza

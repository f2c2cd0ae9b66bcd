#pragma once
// Writes the current user's proxy settings and tells WinINet about the change.

#include "vpn/vpn_core.h"

#include <QString>

namespace daza {

// The key under the current user's hive that holds the proxy settings.
extern const char* const _PROXY_KEY;

// The bypass list written while ours is in force: the local host, loopback, the private
// ranges and plain host names.
const QString& _BYPASS();

// Opens the key (never creates it) for setting values and writes ProxyEnable (DWORD),
// ProxyServer and ProxyOverride (strings), in this order, or with `enable_last` the two
// strings first and ProxyEnable last; the key is closed also when a write fails. Throws
// RegistryError on failure; values written before it stay written.
//
// Switching our proxy on writes ProxyEnable last and giving the user's values back writes
// it first, so a crash between two writes never leaves a proxy switched on that points
// anywhere but where the user or we meant it to.
//
// With `written`, the number of values set so far is kept there as the writes go, so a
// caller whose write failed knows which of its values are in force.
void _reg_set(long long enable, const QString& server, const QString& override, bool enable_last = false,
              int* written = nullptr);

// Writes only the first `count` (0 to 3) of the values in the order _reg_set writes them
// for `enable_last`: how a _reg_set that stopped after `count` values is undone. Opens the
// key only when there is something to write. Throws RegistryError like _reg_set.
void _reg_set_first(int count, long long enable, const QString& server, const QString& override, bool enable_last);

// Reads ProxyEnable, ProxyServer and ProxyOverride, each on its own: a missing or
// unreadable value counts as 0 or the empty text; a ProxyEnable held as text counts by
// its digits, any other kind as 0. Throws RegistryError when the key cannot be opened.
ProxyRecord _reg_get();

// WinINet's "settings changed" (39), then "refresh" (37); failures are ignored.
void _refresh_inet();

}  // namespace daza

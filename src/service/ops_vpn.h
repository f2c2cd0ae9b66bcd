#pragma once
// The VPN page's service requests: the public server status and the account's
// WireGuard configuration.

#include "service/ops_table.h"

namespace daza {

// Public: no body, no token, never signs anyone out.
Reply server_status(const DazaApi& api);
// "tr" only for exactly "tr" in any letter case; everything else asks for "de".
Reply phone_awg(const DazaApi& api, const Text& node = QStringLiteral("de"));

}  // namespace daza

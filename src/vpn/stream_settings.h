#pragma once
// Transport and security settings of an outbound, and the extras a link may ask for
// (TLS-hello fragmentation, multiplexing).

#include "base/json.h"
#include "vpn/share_links.h"

#include <QString>

namespace daza {

// The "streamSettings" object for a link's query and its server host.
Json _stream(const QueryMap& query, const QString& host);

// Adds "mux" and the private "_fragment" record the query asks for, in place.
void _attach_extras(Json& outbound, const QueryMap& query);

}  // namespace daza

#pragma once
// Transport and security settings of an outbound, and the extras a link may ask for
// (TLS-hello fragmentation, multiplexing).

#include "base/json.h"
#include "vpn/share_links.h"

#include <QString>

namespace daza {

// The network and security of an outbound's stream settings.
struct StreamKind {
    QString network;      // lower case; the retired h2, http and quic, and splithttp, read as xhttp
    QString security;     // lower case
    bool legacy = false;  // h2, http or quic: their xhttp mode defaults to "stream-one"
};

// The stream kind for a link's "type" and "security" values as _first reads them (empty
// when the link has none: "tcp" and "none").
StreamKind _stream_kind(const QString& type, const QString& security);

// The "streamSettings" object for a link's query and its server host.
Json _stream(const QueryMap& query, const QString& host);

// Adds "mux" and the private "_fragment" record the query asks for, in place.
void _attach_extras(Json& outbound, const QueryMap& query);

}  // namespace daza

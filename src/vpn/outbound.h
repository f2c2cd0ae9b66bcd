#pragma once
// The parsers that turn one split share link into its Xray outbound, and the server
// endpoint of a link for the ranking probe.

#include "base/json.h"
#include "vpn/share_links.h"
#include "vpn/stream_settings.h"

#include <QPair>
#include <QString>

#include <optional>

namespace daza {

std::optional<Json> _vless(const SplitLink& parsed, const QueryMap& query);
std::optional<Json> _trojan(const SplitLink& parsed, const QueryMap& query);

// The JSON object in a vmess link's Base64 body.
std::optional<Json> _vmess_json(const SplitLink& parsed);
std::optional<Json> _vmess(const SplitLink& parsed);
// The outbound of a vmess body already read with _vmess_json, so callers that need the
// body too read it once.
std::optional<Json> _vmess_outbound(const std::optional<Json>& doc);

// What a shadowsocks link names: its cipher, password and server.
struct SsServer {
    QString method;
    QString password;
    QString host;
    long long port = 0;
};
// The legacy ss form: the whole body is Base64 of "method:password@host:port".
std::optional<SsServer> _ss_legacy(const SplitLink& parsed);
// The server of an ss link in any of its forms, plugin aside.
std::optional<SsServer> _ss_server(const SplitLink& parsed);
std::optional<Json> _shadowsocks(const SplitLink& parsed, const QueryMap& query);

// The security and network of the outbound a split link gives, found without writing the
// outbound: no value exactly when build_outbound gives none. `vmess_doc` is the link's
// body as _vmess_json reads it (vmess links only).
std::optional<StreamKind> _stream_kind_of(const SplitLink& parsed, const std::optional<Json>& vmess_doc);

// The server's (host, port) of any link; ("", 0) when it cannot be read.
QPair<QString, long long> _endpoint(const QString& link);

}  // namespace daza

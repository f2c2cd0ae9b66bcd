#pragma once
// The parsers that turn one split share link into its Xray outbound, and the server
// endpoint of a link for the ranking probe.

#include "base/json.h"
#include "vpn/share_links.h"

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

struct SsLegacy {
    QString method;
    QString password;
    QString host;
    long long port = 0;
};
// The legacy ss form: the whole body is Base64 of "method:password@host:port".
std::optional<SsLegacy> _ss_legacy(const SplitLink& parsed);
std::optional<Json> _shadowsocks(const SplitLink& parsed, const QueryMap& query);

// The server's (host, port) of any link; ("", 0) when it cannot be read.
QPair<QString, long long> _endpoint(const QString& link);

}  // namespace daza

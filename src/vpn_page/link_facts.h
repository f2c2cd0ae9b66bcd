#pragma once
// Small readings of service replies and the session for the VPN page and the chat: the
// public server status digest, the chat's upload cap and the WireGuard reply summary.

#include "base/json.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <utility>

namespace daza {

// Keys whose entries are never shown from a reply.
const QSet<QString>& _HIDE();

// At most 12 "key value" lines of a status reply, in its order: numbers, booleans, short
// texts without an address or a private key, and the sizes of lists and objects.
QString public_status(const Json& body);

// The body of a reply with a 2xx status (an empty object when it is no object); any other
// status throws DazaError with the reply's message, or t("server_silent").
Json need_ok(int code, const Json& body);

// The largest file the chat may send: 200 MiB for an account without a volume limit,
// else 50 MiB.
constexpr std::int64_t CAP_UNLIMITED = 209715200;
constexpr std::int64_t CAP_LIMITED = 52428800;
std::int64_t file_cap_bytes(const Json& session);

// True when the text is a WireGuard configuration (it holds "[Interface]" and "PrivateKey").
bool is_wg_conf(const QString& text);

// The one-line summary of an AmneziaWG reply and the configuration it carries ("" when none).
std::pair<QString, QString> awg_view(const Json& body);

}  // namespace daza

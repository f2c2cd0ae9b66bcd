#pragma once
// Share links: our own reader for the four link schemes, the display row of a link,
// the outbound object the core needs, and subscription bodies.
//
// Links are split by hand rather than with QUrl: QUrl lower-cases and rejects the
// case-sensitive Base64 bodies of vmess and legacy ss links, and decodes user info.

#include "base/json.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace daza {

// The display record of a share link. The server's host and port never go on it.
struct LinkRow {
    QString remark;  // 1 to 48 characters
    QString scheme;  // lower case: vless, vmess, trojan, ss
    QString lane;    // scheme ":" security "/" network
    QString host;    // always empty
    int port = 0;    // always 0

    // {"remark", "scheme", "lane", "host", "port"} in that order.
    Json to_json() const;

    bool operator==(const LinkRow& o) const {
        return remark == o.remark && scheme == o.scheme && lane == o.lane && host == o.host && port == o.port;
    }
    bool operator!=(const LinkRow& o) const { return !(*this == o); }
};

// A link taken apart by the generic URL rules. Nothing in it is percent-decoded.
struct SplitLink {
    QString scheme;     // lower case; empty when the link has none
    QString authority;  // raw text between "//" and the first "/", "?" or "#"
    QString path;
    QString query;
    QString fragment;
    std::optional<QString> username;  // before the first ":" of the user info
    std::optional<QString> password;  // after it; absent without ":"
    std::optional<QString> hostname;  // lower case (a zone keeps its case), no brackets
    std::optional<int> port;          // absent when there is no port text
    bool port_unreadable = false;     // a port text that is not ASCII digits or is above 65535

    // The Base64 body of vmess and legacy ss links: authority and path, trimmed.
    QString body() const;
};

// Splits a link; no value when its brackets make it unreadable.
std::optional<SplitLink> split_link(const QString& link);

// Name to the list of its values, in link order.
using QueryMap = QMap<QString, QStringList>;

// Form decoding of a query text: pieces without "=" or with an empty value dropped.
QueryMap query_map(const QString& query);

// The first value under `key`, percent-decoded once more, or `fallback`.
QString _first(const QueryMap& query, const QString& key, const QString& fallback = QString());

// The same value read straight from a query text, as _first(query_map(query), key) gives it:
// for callers that need one or two values and not the whole map.
QString query_value(const QString& query, const QString& key, const QString& fallback = QString());

// Base64 body rule: padded to a multiple of four, decoded leniently, read as UTF-8 with
// invalid sequences replaced. No value when decoding fails.
std::optional<QString> _b64_text(const QString& text);

// The same rule for the Base64 inside a share link (vmess bodies, shadowsocks user info
// and legacy bodies), which providers also write in the URL-safe alphabet: "-" and "_"
// read as "+" and "/".
std::optional<QString> _b64_link_text(const QString& text);
// The bytes under that Base64, before they are read as UTF-8.
std::optional<QByteArray> _b64_link_bytes(const QString& text);

// True for a server port the core can use: a whole number from 1 to 65535.
bool port_in_range(long long port);

// The outbound of a link, or no value when it is not a usable link of our schemes.
std::optional<Json> build_outbound(const QString& link);

// The display row of a link; no value exactly when build_outbound gives none.
std::optional<LinkRow> describe(const QString& link);

// Why a link of one of our schemes gives no outbound although it is well formed: a
// feature the core cannot carry (an ss link that needs a plugin). The empty text for
// every other link.
QString refusal_of(const QString& link);

// The supported links of a subscription text: plain lines, or one Base64 body in the
// standard or the URL-safe alphabet, with or without padding, possibly cut into lines.
QStringList decode_subscription(const std::optional<QString>& text);

}  // namespace daza

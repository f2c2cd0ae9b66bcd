#pragma once
// The lane of a share link, read from its text alone: route and transport, a short
// display label, whether the link is usable, and its scheme.

#include "base/json.h"

#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <optional>

namespace daza {

struct LaneInfo {
    QString label;   // a Persian label for well-known lanes, else the scheme, else "route"
    QString cls;     // route ":" transport, e.g. "fi:other"
    bool ok = false;  // names a host, a usable port and one of our schemes
    QString scheme;  // lower case

    // {"label", "cls", "ok", "scheme"} in that order.
    Json to_json() const;
};

// Host of a link with user info: captured after "@" and an optional "[".
const QRegularExpression& _HOST();
// Port after "@host:" anywhere in a link: two to five digits of any script.
const QRegularExpression& _PORT();
// Ports of local proxy programs; a link naming one of them is not usable.
const QSet<int>& _PROXY_PORTS();

LaneInfo lane_of(const std::optional<QString>& link);

}  // namespace daza

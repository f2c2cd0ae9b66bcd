#pragma once
// The texts of the VPN page that are worked out from data alone: the lines of the plan
// card and the live log.

#include "base/json.h"
#include "vpn/vpn_core.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace daza {

// The plan card's lines, top to bottom. `username` is the client's own name (used when
// the sync has none), `now` the current time in whole seconds since 1970, `core_label`
// the core's label as last measured.
QStringList card_lines(const Json& plan, const Json& sync, const QString& username, std::int64_t now,
                       const QString& core_label);

// The live log: "running" or "stopped", a line feed, and the engine's last 8 lines with
// its last error added when it is not already the last line.
QString log_text(const CoreView& view);

// The problem report's body: the user's text, trimmed, and the first 240 characters of
// the engine's last error after "\ncore: " when there is one.
QString report_body(const QString& typed, const QString& last_error);

}  // namespace daza

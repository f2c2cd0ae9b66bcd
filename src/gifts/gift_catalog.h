#pragma once
// The gift catalogue: its rows cleaned out of a service answer, and the local copy of the
// last catalogue that had rows, kept in the data folder for when the service is away.

#include "base/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace daza {

// One gift: {"id", "name", "kind", "coins"} in that order; id, name and kind never empty.
// "coins" is the price as a whole number, read as received_amount reads amounts: 0 when the
// entry gives none, -1 when what it gives is no amount (a negative, 1e30, a word).
using GiftRow = Json;

// The rows of a catalogue answer (or of the parsed local copy). Only an object counts;
// its "gifts", else "items", else "catalog" array is read.
QList<GiftRow> gift_rows(const Json& raw);
QList<GiftRow> gift_rows(const std::optional<Json>& raw);

// The local copy "gift_catalog.json" in the data folder (created when missing).
QString gift_cache_path();
// Writes the rows as one line of JSON; failures are swallowed. The file is replaced as a
// whole, so a reader never meets half of it.
void save_gift_cache(const QList<GiftRow>& rows);
// The rows of the local copy; none when it is missing, unreadable or malformed.
QList<GiftRow> read_gift_cache();

}  // namespace daza

#pragma once
// Server ranking: one TCP connection per link, in parallel, then the order to try them.
// "Dead probes sort last. A preferred link wins only among the live ones."

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace daza {

// Seconds the probe of one link took; 50.0 for a failed connection, 99.0 for a link
// without a readable host and port.
using LinkProbe = std::function<double(int slot, const QString& link)>;

// At most this many probes run at once.
constexpr int RANK_WORKERS = 8;

// The TCP probe: one connection to the link's server, 1.4 s per address.
double _probe_link(int slot, const QString& link);

// The pairs (slot, link) in the order to try them. Blocks until every probe has ended.
QList<QPair<int, QString>> _rank(const QStringList& links, int prefer);
QList<QPair<int, QString>> _rank(const QStringList& links, int prefer, const LinkProbe& probe);

// Live slots first (the preferred one ahead of the rest, then by score), then the dead
// ones by score; ties keep slot order. A slot missing from `scores` counts as 99.0.
QList<int> order_by_score(int count, const QMap<int, double>& scores, int prefer);

}  // namespace daza

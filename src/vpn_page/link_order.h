#pragma once
// The order in which the page hands its links to the engine: links of the remembered
// lane class first, and within each group links of the remembered scheme first. Both
// steps keep the order of everything else, so ordering twice changes nothing.

#include <QStringList>

#include <optional>

namespace daza {

// The scheme of a link for ordering: the text before the first ":" in lower case,
// untrimmed (the whole text when it has no ":").
QString order_scheme(const QString& link);

// Links whose scheme is `scheme` (trimmed, lower case) first. A scheme outside the
// four supported ones leaves the order alone.
QStringList prefer_links(const std::optional<QStringList>& links, const std::optional<QString>& scheme);

// Links whose lane class equals `cls` (trimmed, compared exactly) first; an empty class
// leaves the order alone.
QStringList order_by_class(const std::optional<QStringList>& links, const std::optional<QString>& cls);

}  // namespace daza

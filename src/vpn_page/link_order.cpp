/*
 * Moves preferred links forward with a stable split: one pass sends each link to head or tail, and
 * joining the two loses and repeats nothing. A missing list counts as empty.
 */
#include "vpn_page/link_order.h"

#include "base/text.h"
#include "vpn/lanes.h"
#include "vpn/vpn_core.h"

namespace daza {

QString order_scheme(const QString& link) {
    const int colon = link.indexOf(QLatin1Char(':'));
    return (colon < 0 ? link : link.left(colon)).toLower();
}

QStringList prefer_links(const std::optional<QStringList>& links, const std::optional<QString>& scheme) {
    const QStringList all = links.value_or(QStringList());
    const QString want = trim_ws(scheme.value_or(QString())).toLower();
    if (!_SCHEMES().contains(want)) return all;
    QStringList head, tail;
    // The link's scheme is untrimmed while the wanted one is trimmed, so a link with a leading
    // space goes to the tail.
    for (const QString& link : all) (order_scheme(link) == want ? head : tail) << link;
    return head + tail;
}

QStringList order_by_class(const std::optional<QStringList>& links, const std::optional<QString>& cls) {
    const QStringList all = links.value_or(QStringList());
    const QString want = trim_ws(cls.value_or(QString()));
    if (want.isEmpty()) return all;
    QStringList head, tail;
    for (const QString& link : all) (lane_of(link).cls == want ? head : tail) << link;
    return head + tail;
}

}  // namespace daza

#include "window/quiet_rows.h"

#include <QLayout>
#include <QWidget>

namespace daza {

QuietRows::QuietRows(QWidget* host) : _host(host), _shown(host && !host->isHidden()), _updates(host && host->updatesEnabled()) {
    if (!_host) return;
    if (_updates) _host->setUpdatesEnabled(false);
    if (_shown) _host->hide();
}

QuietRows::~QuietRows() {
    if (!_host) return;
    if (_shown) _host->show();
    if (_updates) _host->setUpdatesEnabled(true);
}

void take_rows(QLayout* layout, int keep) {
    if (!layout) return;
    // In order from the front: the parent finds each deleted child at the head of its list.
    while (layout->count() > keep) {
        QLayoutItem* item = layout->takeAt(keep);
        if (!item) break;
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

}  // namespace daza

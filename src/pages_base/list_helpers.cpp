#include "pages_base/list_helpers.h"

#include <QCursor>
#include <QPushButton>

namespace daza {

QString as_typed(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('&'), QLatin1String("&&"));
    return out;
}

QPushButton* _btn(const QString& text) {
    auto* b = new QPushButton(as_typed(text));
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(34);
    return b;
}

}  // namespace daza

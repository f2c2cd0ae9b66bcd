#include "window/dim.h"

#include <QMouseEvent>

namespace daza {

Dim::Dim(QWidget* parent) : QWidget(parent) {
    // A plain QWidget ignores a style-sheet background without this.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("background: rgba(6, 7, 10, 168);"));
}

void Dim::mousePressEvent(QMouseEvent* event) {
    // Swallowed: the pages underneath never see a press meant for the overlay.
    event->accept();
    emit pressed();
}

}  // namespace daza

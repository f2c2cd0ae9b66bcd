/*
 * Input handlers only flip the _on and _hover flags and ask for a repaint; paintEvent alone turns
 * the flags and texts into pixels. A click leaves the look as it is: the row turns active when
 * set_active is called.
 */
#include "window/nav_row.h"

#include "lang/themes.h"

#include <QColor>
#include <QFont>
#include <QMouseEvent>
#include <QPainter>

namespace daza {

NavRow::NavRow(const QString& title, const QString& hint, QWidget* parent)
    : QWidget(parent), _title(title), _hint(hint) {
    setFixedHeight(_hint.isEmpty() ? 40 : 52);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
}

void NavRow::set_active(bool on) {
    _on = on;
    update();
}

void NavRow::enterEvent(QEvent*) {
    _hover = true;
    update();
}

void NavRow::leaveEvent(QEvent*) {
    _hover = false;
    update();
}

// Qt sends the release to the widget that was pressed, so one dragged off the row still arrives
// here and rect() drops it.
void NavRow::mouseReleaseEvent(QMouseEvent* event) {
    // A click counts on release, and only where it began and ended on the row.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos())) emit clicked();
}

void NavRow::paintEvent(QPaintEvent*) {
    const DazaTheme& th = themes::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Active wins over hover. The marker leaves 14 pixels above and below, so it is 12 tall in a
    // 40 pixel row and 24 in a 52 pixel one.
    if (_on) {
        p.fillRect(rect(), QColor(th.card));
        // The marker bar stays at the left edge in both layout directions.
        p.fillRect(QRect(0, 14, 2, height() - 28), QColor(th.primary));
    } else if (_hover) {
        p.fillRect(rect(), QColor(th.bg));
    }
    p.setPen(QColor(_on ? th.text : th.muted));
    QFont title_font(QStringLiteral("Segoe UI"));
    title_font.setPointSize(11);
    title_font.setWeight(_on ? QFont::DemiBold : QFont::Normal);
    p.setFont(title_font);
    if (!_hint.isEmpty()) {
        p.drawText(QPoint(22, 24), _title);
        p.setPen(QColor(th.muted));
        QFont hint_font(QStringLiteral("Segoe UI"));
        hint_font.setPointSize(8);
        hint_font.setWeight(QFont::Normal);
        p.setFont(hint_font);
        p.drawText(QPoint(22, 40), _hint);
    } else {
        p.drawText(QPoint(22, 26), _title);
    }
    p.end();
}

}  // namespace daza

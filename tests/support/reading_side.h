#pragma once
// Where a label's words stand: the span of its ink on the rendered window, for checks of the
// reading side ("the kicker sits at the right in Persian").

#include "ink.h"
#include "lang/i18n.h"

#include <QApplication>

#include <QHash>
#include <QImage>
#include <QLabel>
#include <QRgb>
#include <QTextLayout>
#include <QTextOption>
#include <QVector>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace daza::test {

// The middle of each character's place on screen when `text` is laid out as one line in
// `direction`, as a label of that direction lays it out.
inline QVector<qreal> char_middles(const QString& text, Qt::LayoutDirection direction) {
    QTextLayout layout(text, QFont(QStringLiteral("DejaVu Sans"), 12));
    QTextOption option;
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(10000);
    layout.endLayout();
    QVector<qreal> mid;
    for (int i = 0; i < text.size(); ++i) mid << (line.cursorToX(i) + line.cursorToX(i + 1)) / 2;
    return mid;
}

struct InkBox {
    int left = -1, right = -1, top = -1;  // in the widget's own coordinates; -1: no ink
};

// Where a widget's ink lies in the band of rows [top, top + rows) of the widget, on the image of
// its window. The ground is the colour most of the band has. `inset` columns at either edge are
// left out (a button's or a field's own border).
inline InkBox ink_box(QWidget* w, int top = 0, int rows = -1, int inset = 0) {
    QWidget* win = w->window();
    const QImage img = win->grab().toImage();
    const QPoint at = w->mapTo(win, QPoint(0, 0));
    if (rows < 0 || top + rows > w->height()) rows = w->height() - top;
    QHash<QRgb, int> count;
    for (int y = top; y < top + rows; ++y)
        for (int x = 0; x < w->width(); ++x) ++count[img.pixel(at.x() + x, at.y() + y)];
    QRgb ground = 0;
    int most = -1;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    InkBox box;
    for (int y = top; y < top + rows; ++y)
        for (int x = inset; x < w->width() - inset; ++x)
            if (apart(img.pixelColor(at.x() + x, at.y() + y), QColor(ground)) > 60) {
                box.left = box.left < 0 ? x : std::min(box.left, x);
                box.right = std::max(box.right, x);
                if (box.top < 0) box.top = y;
            }
    return box;
}

// The first line of a label (its top line of text) ends at the label's right edge and leaves
// more room on its left than on its right: the reading side of a right-to-left page.
inline ::testing::AssertionResult first_line_at_right(QLabel* label) {
    const int top = ink_box(label).top;
    if (top < 0) return ::testing::AssertionFailure() << "no ink in \"" << label->text().toStdString() << "\"";
    const InkBox line = ink_box(label, top, label->fontMetrics().lineSpacing());
    const QMargins m = label->contentsMargins();
    const int right_gap = label->width() - 1 - line.right;
    if (right_gap <= m.right() + label->margin() + 6 && line.left > right_gap) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << label->text().toStdString() << "\" spans " << line.left << "-"
                                         << line.right << " of " << label->width();
}

// Persian, laid out right to left as the program starts in it, for the length of a scope.
struct PersianRightToLeft {
    QString lang_before = lang();
    Qt::LayoutDirection direction_before = QApplication::layoutDirection();
    PersianRightToLeft() {
        set_lang(QStringLiteral("fa"));
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }
    ~PersianRightToLeft() {
        QApplication::setLayoutDirection(direction_before);
        set_lang(lang_before);
    }
};

}  // namespace daza::test

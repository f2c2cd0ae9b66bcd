/*
 * Draws a label whose text, on one line or wrapped, is held to the layout's reading direction.
 * paintEvent draws shown_text(), which cuts the stored text to room() and only then adds invisible
 * direction marks, so text() itself is left alone. A tooltip event asks tip(), which measures
 * against the same room().
 */
#include "window/status_line.h"

#include "window/helpers.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>

#include <algorithm>

namespace daza {

namespace {

const QChar kLrm(0x200E);
const QChar kRlm(0x200F);

// The direction of the text's first letter that has one; none for a text without letters.
enum class Opens { left_to_right, right_to_left, neither };

// Digits, signs and blanks are passed over: "+5 silver" is decided by its "s". Whole code points
// are read, so a letter stored as a surrogate pair still counts.
Opens opening_of(const QString& text) {
    for (uint c : text.toUcs4()) {
        const QChar::Direction d = QChar::direction(c);
        if (d == QChar::DirR || d == QChar::DirAL) return Opens::right_to_left;
        if (d == QChar::DirL) return Opens::left_to_right;
    }
    return Opens::neither;
}

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

QString StatusLine::in_reading_order(const QString& text) const {
    if (text.isEmpty()) return text;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The mark in front sets the line's direction; a run of the other direction sits between
    // marks of its own, so that its signs, digits and a closing ellipsis stay at its ends.
    switch (opening_of(text)) {
    case Opens::left_to_right:
        // Right to left, "+5 silver" becomes RLM, LRM, the text, LRM; left to right, one LRM in
        // front is enough.
        return rtl ? QString(kRlm) + kLrm + text + kLrm : kLrm + text;
    case Opens::right_to_left:
        return rtl ? kRlm + text : QString(kLrm) + kRlm + text + kRlm;
    case Opens::neither:
        break;
    }
    return (rtl ? kRlm : kLrm) + text;
}

int StatusLine::room() const {
    const int m = margin();
    // A negative indent, QLabel's default, counts as none. Width 200, margin 4 and indent 10 leave
    // 182.
    return std::max(0, contentsRect().width() - 2 * m - (indent() > 0 ? indent() : 0));
}

QString StatusLine::shown_text() const {
    QString whole = text();
    if (wordWrap()) return in_reading_order(whole);
    whole.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QFontMetrics fm(font());
    // Cut before the marks go on, or the ellipsis could take the closing mark with it.
    const QString cut = fm.elidedText(whole, Qt::ElideRight, room());
    return in_reading_order(cut);
}

QString StatusLine::tip() const {
    if (wordWrap() || text().isEmpty()) return QString();
    QString whole = text();
    whole.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Measured with line breaks flattened, as the line is painted, but returned with them.
    return QFontMetrics(font()).horizontalAdvance(whole) > room() ? text() : QString();
}

void StatusLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    const int m = margin();
    const QRect area = contentsRect().adjusted(m, m, -m, -m);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int flags = QStyle::visualAlignment(layoutDirection(), alignment()) |
                (rtl ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight);
    if (wordWrap()) flags |= Qt::TextWordWrap;
    QStyleOption opt;
    opt.initFrom(this);
    style()->drawItemText(&painter, area, flags, opt.palette, isEnabled(), shown_text(), foregroundRole());
}

bool StatusLine::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        const QString whole = tip();
        auto* help = static_cast<QHelpEvent*>(e);
        if (whole.isEmpty()) {
            // Takes down a tooltip left from an earlier, longer text.
            QToolTip::hideText();
            e->ignore();
        } else {
            QToolTip::showText(help->globalPos(), plain_tip(whole), this);
        }
        return true;
    }
    return QLabel::event(e);
}

}  // namespace daza

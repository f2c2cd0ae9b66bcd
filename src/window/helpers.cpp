/*
 * Draws the icon and thumbnails, prepares text for mixed-direction lines and styles widgets. The
 * two painters each fill a fresh pixmap with transparency before drawing, so whatever they leave
 * unpainted shows through. The text helpers add invisible direction marks, with ltr_value choosing
 * by interface language and first strong letter before it wraps through keep_ltr.
 */
#include "window/helpers.h"

#include "base/text.h"
#include "lang/boot_lang.h"
#include "lang/i18n.h"
#include "window/palette.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTextDocument>
#include <QWidget>

namespace daza {

QPixmap app_icon() {
    QPixmap pm(64, 64);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(QColor(INK));
    p.setPen(QPen(QColor(BRASS), 3));
    p.drawEllipse(QRect(4, 4, 56, 56));
    p.setPen(QPen(QColor(PAPER), 1));
    QFont f(QStringLiteral("Georgia"));
    f.setPointSize(26);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("V"));
    // The painter must let go of the pixmap before it is handed back.
    p.end();
    return pm;
}

QPixmap rounded(const QPixmap& pm, int size, int radius) {
    QPixmap out(size, size);
    out.fill(Qt::transparent);
    if (pm.isNull()) return out;
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
    p.setClipPath(clip);
    // The shorter side is fitted and the longer one overhangs: a 200 x 100 picture at size 50
    // becomes 100 x 50 and is drawn at x = -25, losing 25 columns on each side.
    QPixmap scaled = pm.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Floor division: an odd overhang puts the extra pixel on the far side, not the near one.
    p.drawPixmap(int(floor_div(size - scaled.width(), 2)), int(floor_div(size - scaled.height(), 2)), scaled);
    p.end();
    return out;
}

QString _pin_left(const QString& text) {
    QString s = trim_ws(text);
    if (s.isEmpty()) return QString();
    return QChar(0x200E) + s;
}

QString keep_ltr(const QString& text) {
    if (text.isEmpty()) return QString();
    return QChar(0x200E) + text + QChar(0x200E);
}

QString ltr_value(const QString& text) {
    if (text.isEmpty() || direction_for(lang()) != Qt::RightToLeft) return text;
    // Digits, blanks and punctuation decide nothing: "50 GB" stops at G and is wrapped, "۱۲ روز"
    // reaches a Persian letter and returns unchanged, and a card number runs to the end and is
    // wrapped. Whole code points are read, so surrogate pairs count as one letter.
    for (uint c : text.toUcs4()) {
        const QChar::Direction d = QChar::direction(c);
        if (d == QChar::DirR || d == QChar::DirAL) return text;
        if (d == QChar::DirL) break;
    }
    // The right-to-left mark after it hands the line back to Persian: digits that follow
    // ("V2Ray · ۱۲ روز") would otherwise join the Latin run and stand on its far side.
    return keep_ltr(text) + QChar(0x200F);
}

QString plain_tip(const QString& text) {
    // Converting empty text would yield paragraph tags, hence a blank tooltip.
    if (text.isEmpty()) return QString();
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

// The caller owns the label until a parent or layout takes it. Colour and family enter the sheet
// as written, the family inside single quotes.
QLabel* label(const QString& text, const QString& color, int size, const QString& family, int weight) {
    auto* l = new QLabel(text);
    l->setStyleSheet(QStringLiteral("color:") + color + QStringLiteral("; font-family:'") + family +
                     QStringLiteral("'; font-size:") + QString::number(size) + QStringLiteral("px; font-weight:") +
                     QString::number(weight) + QStringLiteral("; background:transparent;"));
    return l;
}

void set_sheet(QWidget* widget, const QString& sheet) {
    // Sheets are compared as text, so callers must build them identically each time.
    if (widget && widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
}

}  // namespace daza

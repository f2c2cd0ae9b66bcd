/*
 * Draws a turning record and a play button by hand. The setters only store state and ask for a
 * repaint; the drawing itself happens in paintEvent(). For the disc, _sync_timer() starts or stops
 * one timer, and each timeout runs _spin(), which advances both the angle used for a cover and the
 * tick used for the flower.
 */
#include "window/player_widgets.h"

#include "lang/themes.h"
#include "window/flower_mark.h"
#include "window/motion.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace daza {

Disc::Disc(QWidget* parent) : QWidget(parent) {
    setFixedSize(68, 68);
    _timer = new QTimer(this);
    _timer->setInterval(40);
    connect(_timer, &QTimer::timeout, this, &Disc::_spin);
}

void Disc::set_letter(const QString& text) {
    // A character outside the basic plane takes two UTF-16 units; cutting after a leading high
    // surrogate would leave half a character.
    _letter = text.isEmpty() ? QStringLiteral("V") : text.left(text.at(0).isHighSurrogate() ? 2 : 1);
    update();
}

void Disc::set_cover(const std::optional<QPixmap>& pm) {
    _cover = pm;
    update();
}

void Disc::set_spinning(bool on) {
    _want = on;
    _sync_timer();
    update();
}

void Disc::_sync_timer() {
    if (_want && !MOTION.reduced && isVisible()) {
        // start() on a running timer would begin its interval again and delay the next frame.
        if (!_timer->isActive()) _timer->start();
    } else {
        _timer->stop();
    }
}

void Disc::_spin() {
    _tick += 1;
    // 1.8 degrees every 40 ms makes a full turn in 200 ticks, or 8 seconds.
    _angle = std::fmod(_angle + 1.8, 360.0);
    if (_angle < 0 || _angle >= 360.0) _angle = 0.0;
    update();
}

void Disc::hideEvent(QHideEvent* event) {
    // _want is left as it is, so showEvent() can take up the turning again.
    _timer->stop();
    QWidget::hideEvent(event);
}

void Disc::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _sync_timer();
}

void Disc::paintEvent(QPaintEvent*) {
    const DazaTheme& tone = themes::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (has_cover()) {
        // The origin goes to the middle first, so the rotation turns the record about its own
        // centre.
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(_angle);
        const double radius = std::min(width(), height()) / 2.0 - 1;
        p.setPen(QPen(QColor(tone.primary), 1.6));
        p.setBrush(QColor(tone.card));
        p.drawEllipse(QPointF(0, 0), radius, radius);
        const double inner = radius - 6;
        QPainterPath clip;
        clip.addEllipse(QPointF(0, 0), inner, inner);
        p.setClipPath(clip);
        const int side = int(inner * 2);
        // At 68 pixels the radius is 33, inner 27 and side 54: the cover's shorter side fills 54
        // and the clip cuts the rest.
        const QPixmap scaled = _cover->scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawPixmap(int(-inner), int(-inner), scaled);
        p.setClipping(false);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(tone.ink));
        p.drawEllipse(QPointF(0, 0), 3.5, 3.5);
    } else {
        const FlowerFrame frame = flower_frame(_tick, MOTION.mode, MOTION.reduced || !_want);
        paint_flower(p, width(), height(), frame);
    }
}

PlayButton::PlayButton(QWidget* parent) : QPushButton(parent) {
    setFixedSize(46, 46);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("border:none; background:transparent;"));
}

void PlayButton::set_playing(bool on) {
    _playing = on;
    update();
}

void PlayButton::paintEvent(QPaintEvent*) {
    const DazaTheme& tone = themes::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(tone.primary));
    p.drawEllipse(rect().adjusted(1, 1, -1, -1));
    p.setBrush(QColor(tone.night ? tone.ink : QStringLiteral("#FFFFFF")));
    if (_playing) {
        p.drawRoundedRect(QRectF(15, 14, 5, 18), 1, 1);
        p.drawRoundedRect(QRectF(26, 14, 5, 18), 1, 1);
    } else {
        // The corners average to (23, 23), the centre of the 46-pixel button, so the triangle
        // looks centred although its box lies to the right.
        const QPointF sign[3] = {QPointF(18, 13), QPointF(33, 23), QPointF(18, 33)};
        p.drawPolygon(sign, 3);
    }
}

}  // namespace daza

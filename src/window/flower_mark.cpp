#include "window/flower_mark.h"

#include "base/paths.h"
#include "lang/i18n.h"

#include <QImageReader>
#include <QPainter>
#include <QRadialGradient>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace daza {

QPixmap flower_pixmap() {
    // A missing file stays missing for the rest of the run: painting must not touch the disk.
    static std::optional<QPixmap> pix;
    if (!pix) {
        // Read as the PNG it is. Left to guess, Qt loads every image-format plugin to ask it
        // about "png" before its own reader takes the file, in the middle of the first paint.
        QImageReader reader(package_dir() + QStringLiteral("/assets/ic_velk_v.png"), "png");
        reader.setAutoDetectImageFormat(false);
        pix = QPixmap::fromImage(reader.read());
    }
    return *pix;
}

void paint_flower(QPainter& painter, int width, int height, const FlowerFrame& frame) {
    const QPixmap pm = flower_pixmap();
    if (pm.isNull()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(width / 2.0, height / 2.0);
    const double side = std::min(width, height) * 0.92;

    // The glow stays put while the flower moves over it.
    QRadialGradient glow(QPointF(0, 0), side / 2.0);
    glow.setColorAt(0.0, QColor(255, 213, 74, 51));
    glow.setColorAt(0.55, QColor(255, 110, 199, 24));
    glow.setColorAt(1.0, QColor(0, 0, 0, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(QRectF(-side / 2.0, -side / 2.0, side, side));

    painter.rotate(frame.angle);
    painter.scale(frame.scale, frame.scale);
    painter.setOpacity(std::clamp(frame.opacity, 0.2, 1.0));
    const double inner = side * 0.78;
    const QRectF box(-inner / 2.0, -inner / 2.0, inner, inner);
    painter.drawPixmap(box, pm, QRectF(0, 0, pm.width(), pm.height()));

    if (frame.orbit) {
        painter.rotate(*frame.orbit);
        painter.setOpacity(0.55);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(QStringLiteral("#FFD54A")), 1.6));
        painter.drawArc(box, 480, 768);
    }
    painter.restore();
}

FlowerMark::FlowerMark(QWidget* parent) : QWidget(parent) {
    setFixedSize(36, 36);
    setToolTip(t("flower_decorative"));
    _timer = new QTimer(this);
    _timer->setInterval(40);
    connect(_timer, &QTimer::timeout, this, &FlowerMark::_step);
}

void FlowerMark::set_running(bool on) {
    _on = on;
    _sync();
    update();
}

void FlowerMark::_sync() {
    if (_on && !MOTION.reduced && isVisible()) {
        // An active timer keeps its rhythm.
        if (!_timer->isActive()) _timer->start();
    } else {
        _timer->stop();
    }
}

void FlowerMark::_step() {
    _tick += 1;
    update();
}

void FlowerMark::hideEvent(QHideEvent* event) {
    _timer->stop();
    QWidget::hideEvent(event);
}

void FlowerMark::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _sync();
}

void FlowerMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint_flower(painter, width(), height(), flower_frame(_tick, MOTION.mode, MOTION.reduced || !_on));
    painter.end();
}

}  // namespace daza

#pragma once
// The flower mark: the program's small animated sign of activity, the flower bitmap over a
// soft glow, moved by the user's chosen motion. Its colours are its own, not the theme's.

#include "window/motion.h"

#include <QPixmap>
#include <QWidget>

#include <cstdint>

class QPainter;
class QTimer;

namespace daza {

// The flower bitmap of the package's assets folder, read once a run; null when the file
// is missing or unreadable (and then not looked for again).
QPixmap flower_pixmap();

// Draws one frame of the flower centred in 0, 0, width, height. The painter is left as it
// was; nothing is drawn without the bitmap.
void paint_flower(QPainter& painter, int width, int height, const FlowerFrame& frame);

class FlowerMark : public QWidget {
    Q_OBJECT
public:
    explicit FlowerMark(QWidget* parent = nullptr);

    // Whether the owner wants the mark moving. It only moves while it is also visible and
    // motion is not reduced; a stopped mark shows the still frame at once.
    void set_running(bool on);

    // The timer must run exactly while wanted, visible and motion is not reduced.
    void _sync();
    void _step();

    std::int64_t _tick = 0;
    bool _on = false;
    QTimer* _timer = nullptr;

protected:
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace daza

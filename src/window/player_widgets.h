#pragma once
// The two painted widgets of the player bar: the turning record and the play button. Both
// read the current theme at every paint, so a theme change needs only a repaint.

#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

class QTimer;

namespace daza {

// A 68-pixel record showing the playing track's cover, turning while the player plays;
// the flower mark when there is no cover.
class Disc : public QWidget {
    Q_OBJECT
public:
    explicit Disc(QWidget* parent = nullptr);

    // The first character of the text, "V" when it is empty.
    void set_letter(const QString& text);
    void set_cover(const std::optional<QPixmap>& pm);
    void set_spinning(bool on);
    // The timer runs exactly while turning is wanted, motion is not reduced and the disc is visible.
    void _sync_timer();
    void _spin();

    // A cover that is there and not null.
    bool has_cover() const { return _cover && !_cover->isNull(); }

    double _angle = 0.0;
    QString _letter = QStringLiteral("V");
    std::optional<QPixmap> _cover;
    std::int64_t _tick = 0;
    bool _want = false;
    QTimer* _timer = nullptr;

protected:
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// A 46-pixel round button with a play triangle or pause bars.
class PlayButton : public QPushButton {
    Q_OBJECT
public:
    explicit PlayButton(QWidget* parent = nullptr);
    void set_playing(bool on);
    bool _playing = false;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace daza

#pragma once
// One line of a track list: number, cover, title over artist, duration. A left click
// picks the track; the playing track's row is marked.

#include "transport/constants.h"

#include <QFrame>
#include <QPixmap>

class QLabel;

namespace daza {

class TrackRow : public QFrame {
    Q_OBJECT
public:
    // number: "01".. for a numbered list, empty for none (the number column is hidden).
    TrackRow(const Track& track, const QString& number, QWidget* parent = nullptr);

    // Shows another track in this row (rows of long lists are re-used as the user scrolls): its
    // lines, number, tip and the letter in place of a cover. The mark stays as it is; the hover
    // ground stays only while the pointer is still over the row.
    // digits: how many digits the list's longest number has; every row of the list then gets
    // the same number column, so their covers line up.
    void set_track(const Track& track, const QString& number, int digits = 0);
    void set_cover(const QPixmap& pm);
    // A cover already cut to the row's size (by `rounded`).
    void set_rounded_cover(const QPixmap& pm);
    void set_current(bool on);
    void restyle();
    void _paint();
    // Drops the hover ground when the pointer is no longer over the row (it was moved or bound
    // to another track without a leave).
    void _follow_pointer();

    Track track;
    bool _current = false;
    // The pointer came over the row (and has not left it): it took the ground of the playing row.
    bool _hover = false;
    QLabel* num = nullptr;
    QLabel* cover = nullptr;
    QLabel* title = nullptr;
    QLabel* artist = nullptr;
    QLabel* dur = nullptr;

signals:
    void picked(const daza::Track& track);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace daza

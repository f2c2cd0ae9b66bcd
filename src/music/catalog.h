#pragma once
// The headed, scrolling list of tracks of the tonight and search pages. With live_filter
// the box filters while the user types; without, it hands its query over (look).

#include "transport/constants.h"
#include "window/track_list.h"
#include "window/window_ops.h"

#include <QList>
#include <QMap>
#include <QPixmap>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace daza {

class TrackRow;

class Catalog : public QWidget, public PageProtocol, public TrackList {
    Q_OBJECT
public:
    Catalog(const QString& kicker, const QString& title, const QString& sub, const QString& placeholder,
            bool live_filter);

    // TrackList
    void set_tracks(const QList<Track>& tracks, bool numbered) override;
    void set_busy(bool on) override;
    void mark(const QString& track_id) override;
    void give_cover(const QString& url, const QPixmap& pm) override;
    void on_chosen(Chosen handler) override;
    void on_look(Look handler) override;

    void restyle() override;

    void _emit_look();
    void _filter();
    void _render(const QList<Track>& tracks);
    void _pick(const Track& track);

    const bool live_filter;
    QList<Track> _all;
    QList<Track> _shown;
    // The rows on show, in display order.
    QList<TrackRow*> _rows;
    // Every row of the last build (one per track of _all on the tonight list); the filter hides
    // those that do not match.
    QList<TrackRow*> _built;
    // The empty-list note of the last build, when it made one.
    QLabel* _note = nullptr;
    // The widgets that hold the rows, BLOCK_ROWS rows each, in order.
    QList<QWidget*> _blocks;
    static constexpr int BLOCK_ROWS = 64;
    QMap<QString, QPixmap> _pix;
    bool _numbered = false;
    const QString _empty;

    QLabel* kick = nullptr;
    QLabel* headline = nullptr;
    QLabel* blurb = nullptr;
    QLineEdit* box = nullptr;
    QPushButton* action = nullptr;
    QScrollArea* scroll = nullptr;
    QWidget* host = nullptr;
    QVBoxLayout* list = nullptr;

signals:
    void chosen(const daza::Track& track, const QList<daza::Track>& shown);
    void look(const QString& query);
};

// "01", "09", "10", "100": the position counted from 1, at least two digits.
QString row_number(int index);

}  // namespace daza

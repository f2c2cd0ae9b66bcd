#pragma once
// The headed, scrolling list of tracks of the tonight and search pages. With live_filter
// the box filters while the user types; without, it hands its query over (look).

#include "transport/constants.h"
#include "window/row_feed.h"
#include "window/track_list.h"
#include "window/window_ops.h"

#include <QList>
#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QVector>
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
    // Shows the tracks of _all at the given indices, in that order (the rows come as they near the view).
    void _filter();
    void _render(const QList<Track>& tracks);
    void _show_order(const QVector<int>& order);
    TrackRow* _show_row(int k);
    void _pick(const Track& track);

    const bool live_filter;
    QList<Track> _all;
    // The tracks on show (all of them, made into rows or not yet), and their indices in _all.
    QList<Track> _shown;
    QVector<int> _order;
    // The rows on show so far, in display order: the first feed->built() of _shown.
    QList<TrackRow*> _rows;
    // Every row made since the last shelf, and the row of each track of _all (null until made);
    // the filter hides those that do not match.
    QList<TrackRow*> _built;
    QVector<TrackRow*> _row_of;
    // The empty-list note of the last build, when it made one.
    QLabel* _note = nullptr;
    // The widgets that hold the rows, BLOCK_ROWS tracks of _all each (null until one is made).
    QVector<QWidget*> _blocks;
    static constexpr int BLOCK_ROWS = 64;
    // Blocks that take rows in the feed's current step; they are shown at its end.
    QList<QPointer<QWidget>> _pending;
    // The track marked as playing.
    QString _marked;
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
    RowFeed* feed = nullptr;

signals:
    void chosen(const daza::Track& track, const QList<daza::Track>& shown);
    void look(const QString& query);
};

// "01", "09", "10", "100": the position counted from 1, at least two digits.
QString row_number(int index);

}  // namespace daza

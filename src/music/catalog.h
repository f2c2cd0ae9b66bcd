#pragma once
// The headed, scrolling list of tracks of the tonight and search pages. With live_filter
// the box filters while the user types; without, it hands its query over (look).

#include "transport/constants.h"
#include "window/row_pool.h"
#include "window/track_list.h"
#include "window/window_ops.h"

#include <QCache>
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
    void on_want_cover(WantCover handler) override;
    bool shows_cover(const QString& url) const override;
    qint64 cover_bytes() const override;

    void restyle() override;

    void _emit_look();
    // Shows the tracks of _all that match the box (all of them without a filter box).
    void _filter();
    void _render(const QList<Track>& tracks);
    // Shows the tracks of _all at the given indices, in that order.
    void _show_order(const QVector<int>& order);
    // Makes a widget show the k-th track on show.
    void _bind(TrackRow* row, int k);
    void _pick(const Track& track);

    const bool live_filter;
    QList<Track> _all;
    // What the filter reads of each track of _all (made at the first key).
    QVector<QString> _blobs;
    // The tracks on show, and their indices in _all.
    QList<Track> _shown;
    QVector<int> _order;
    // The rows that have widgets now (those near the view), in display order.
    QList<TrackRow*> _rows;
    // The note shown when the list is empty.
    QLabel* _note = nullptr;
    // The track marked as playing.
    QString _marked;
    // Covers as rows show them (48 px, rounded), the most recently shown first to stay: the
    // rows on screen and a few screens around them, whatever the length of the list. One
    // that fell out is asked for again when its row comes back.
    static constexpr int ROW_COVER_BYTES_MAX = 4 * 1024 * 1024;
    QCache<QString, QPixmap> _round{ROW_COVER_BYTES_MAX};
    WantCover _want_cover;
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
    // The track rows: widgets only for those near the view.
    RowPool* pool = nullptr;

signals:
    void chosen(const daza::Track& track, const QList<daza::Track>& shown);
    void look(const QString& query);
};

// "01", "09", "10", "100": the position counted from 1, at least two digits.
QString row_number(int index);

}  // namespace daza

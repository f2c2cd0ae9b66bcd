#pragma once
// What the window asks of a track-list page (the tonight shelf and the search results).
// The page widget derives from this; the window finds it with dynamic_cast.

#include "transport/constants.h"

#include <QList>
#include <QMetaType>
#include <QPixmap>
#include <QString>

#include <functional>

Q_DECLARE_METATYPE(daza::Track)

namespace daza {

class TrackList {
public:
    using Chosen = std::function<void(const Track& track, const QList<Track>& shown)>;
    using Look = std::function<void(const QString& query)>;

    virtual ~TrackList();
    virtual void set_tracks(const QList<Track>& tracks, bool numbered) = 0;
    virtual void set_busy(bool on) = 0;
    virtual void mark(const QString& track_id) = 0;
    virtual void give_cover(const QString& url, const QPixmap& pm) = 0;
    // A picked row (with the list on show), and a query handed over (search page only).
    virtual void on_chosen(Chosen handler) = 0;
    virtual void on_look(Look handler) = 0;
};

}  // namespace daza

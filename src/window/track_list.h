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
    // A cover as the window decoded it (at most COVER_READ_SIDE); the list keeps it at the
    // size its rows show, within a bound, and asks again for one it no longer holds.
    virtual void give_cover(const QString& url, const QPixmap& pm) = 0;
    // A picked row (with the list on show), and a query handed over (search page only).
    virtual void on_chosen(Chosen handler) = 0;
    virtual void on_look(Look handler) = 0;
    // A row that comes into view without its cover asks for it.
    using WantCover = std::function<void(const QString& url)>;
    virtual void on_want_cover(WantCover handler) { (void)handler; }
    // Whether a row near the view shows the cover at url (a cover asked for and no longer on
    // any row is not fetched).
    virtual bool shows_cover(const QString& url) const {
        (void)url;
        return false;
    }
    // The bytes of the covers the list holds.
    virtual qint64 cover_bytes() const { return 0; }
};

}  // namespace daza

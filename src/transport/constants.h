#pragma once
// Values the whole service side shares: the service origin, the client marker, the
// User-Agent, and the track record.

#include <QString>

namespace daza {

// The service origin ("scheme://host[:port]", no trailing slash). Fixed at build time
// (DAZA_BASE); DAZA_BASE_OVERRIDE may point it at a loopback stand-in
// (http(s)://127.0.0.1 or localhost only) for tests and the local demo.
QString BASE();

// The 18-character client marker sent as "mark" with every service request.
inline const QString MARK = QStringLiteral("velk-v-daza-desk01");

// "VelkV-Daza/" + version.
QString UA();

struct Track {
    QString id;
    QString title;
    QString artist;
    QString url;
    QString photo;
    QString duration;
    QString source;
    QString title_en;
    QString artist_en;

    // The filter text: title, artist, title_en and artist_en (empty ones left out), joined
    // by one blank and lower-cased.
    QString blob() const;

    bool operator==(const Track& o) const {
        return id == o.id && title == o.title && artist == o.artist && url == o.url && photo == o.photo &&
               duration == o.duration && source == o.source && title_en == o.title_en && artist_en == o.artist_en;
    }
    bool operator!=(const Track& o) const { return !(*this == o); }
};

}  // namespace daza

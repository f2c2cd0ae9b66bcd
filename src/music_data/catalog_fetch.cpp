/*
 * Turns two JSON replies, the service's list of new music and the outside site's search results,
 * into Track lists. Both fetchers take the same course: a START banner, one blocking GET, list_in
 * to take the array out of the reply, a loop that keeps the usable entries, then the count and a
 * COMPLETE banner. A bad status or a missing array is raised as DazaError after the closing
 * banner, while an unusable entry is only skipped. Nothing is kept between calls.
 */
#include "music_data/catalog_fetch.h"

#include "base/text.h"
#include "music_data/member_text.h"
#include "music_data/music_hosts.h"
#include "music_data/track_text.h"
#include "lang/i18n.h"
#include "transport/data_dir.h"
#include "transport/errors.h"
#include "transport/http.h"

namespace daza {

namespace {

// Null covers a missing payload, a payload that is no object and a member that is absent or no
// array, so callers need one test. The pointer leads into reply.payload, so the Reply has to
// outlive every use of it.
const Json* list_in(const Reply& reply, const char* key) {
    if (!reply.payload || !reply.payload->is_object()) return nullptr;
    const Json* list = member(*reply.payload, key);
    return list && list->is_array() ? list : nullptr;
}

}  // namespace

QList<Track> shelf() {
    banner(QStringLiteral("SHELF"), QStringLiteral("START"));
    const Reply reply = request_json(QStringLiteral("GET"), BASE() + QStringLiteral("/api/music/new"), std::nullopt, {}, 20);
    const Json* list = list_in(reply, "items");
    // An empty array is a valid answer and gives an empty shelf.
    if (!reply.ok() || !list) {
        log(QStringLiteral("FAILED — shelf http ") + QString::number(reply.status));
        banner(QStringLiteral("SHELF"), QStringLiteral("COMPLETE"));
        throw DazaError(QStringLiteral("The shelf did not answer."));
    }
    QList<Track> tracks;
    for (const Json& e : *list) {
        if (!e.is_object()) continue;
        const QString link = first_set(e, {"link"});
        const QString title_en = trim_ws(first_set(e, {"title"}));
        const QString title_fa = first_set(e, {"title_fa"});
        // title_fa is preferred and title is the fallback; title_en keeps the trimmed title
        // whichever wins.
        const QString title = trim_ws(title_fa.isEmpty() ? title_en : title_fa);
        if (title.isEmpty() || !link.startsWith(QLatin1String("http"))) continue;
        const QString artist_en = trim_ws(first_set(e, {"artist"}));
        const QString artist_fa = first_set(e, {"artist_fa"});
        Track t;
        const QString id = first_set(e, {"id"});
        // Entries without an id that share a title also share this fallback id.
        t.id = id.isEmpty() ? title : id;
        t.title = title;
        t.artist = trim_ws(artist_fa.isEmpty() ? artist_en : artist_fa);
        t.url = link;
        t.photo = first_set(e, {"photo"});
        // A missing duration stays empty, as does one clock cannot read; 185 becomes "3:05".
        const Json* duration = member(e, "duration");
        t.duration = duration ? clock(*duration) : QString();
        t.source = QStringLiteral("Tonight");
        t.title_en = title_en;
        t.artist_en = artist_en;
        tracks.append(t);
    }
    log(QStringLiteral("FOUND — tracks: ") + QString::number(tracks.size()));
    banner(QStringLiteral("SHELF"), QStringLiteral("COMPLETE"));
    return tracks;
}

QList<Track> search(const QString& query) {
    banner(QStringLiteral("SEARCH"), QStringLiteral("START"));
    const QString q = trim_ws(query);
    if (q.isEmpty()) {
        banner(QStringLiteral("SEARCH"), QStringLiteral("COMPLETE"));
        throw DazaError(t("type_name"));
    }
    const QString site = MUSIC_SITE();
    const QString url = site + QStringLiteral("/api2/search?query=") + quote_query(q);
    const Reply reply =
        request_json(QStringLiteral("GET"), url, std::nullopt, {{QStringLiteral("Referer"), MUSIC_REFERER()}}, 20);
    const Json* list = list_in(reply, "mp3s");
    if (!reply.ok() || !list) {
        log(QStringLiteral("FAILED — search http ") + QString::number(reply.status));
        banner(QStringLiteral("SEARCH"), QStringLiteral("COMPLETE"));
        throw DazaError(t("radio_down"));
    }
    const QString media_host = MUSIC_MEDIA_HOST();
    QList<Track> tracks;
    for (const Json& e : *list) {
        // The limit counts tracks kept, so skipped entries use up no place.
        if (tracks.size() >= SEARCH_MAX) break;
        if (!e.is_object()) continue;
        const QString type = first_set(e, {"type"}).toLower();
        if (type == QLatin1String("artist") || type == QLatin1String("profile")) continue;
        QString link = first_set(e, {"link"});
        const QString low = link.toLower();
        // A link naming neither an .mp3 nor the media host is replaced by hq_link, else lq_link;
        // with neither set it becomes empty and the entry is dropped below. The isEmpty test is
        // needed because every text contains the empty text, so an empty host would let any link
        // through.
        if (!low.contains(QLatin1String(".mp3")) && (media_host.isEmpty() || !low.contains(media_host)))
            link = first_set(e, {"hq_link", "lq_link"});
        if (!link.startsWith(QLatin1String("http"))) continue;
        Track t;
        const QString id = first_set(e, {"id"});
        // The fallback number is the count of tracks kept so far: an entry without an id that
        // becomes the third track gets "rj_2".
        t.id = QStringLiteral("rj_") + (id.isEmpty() ? QString::number(tracks.size()) : id);
        const QString title = first_set(e, {"song", "title"});
        // Unlike in shelf, a missing title does not drop the entry.
        t.title = trim_ws(title.isEmpty() ? QStringLiteral("Track") : title);
        t.artist = trim_ws(first_set(e, {"artist"}));
        t.url = link;
        t.photo = first_set(e, {"photo_player", "photo", "thumbnail"});
        t.source = QString::fromUtf8(u8"رادیو جوان");
        t.title_en = t.title;
        t.artist_en = t.artist;
        tracks.append(t);
    }
    log(QStringLiteral("FOUND — query: ") + q);
    log(QStringLiteral("FOUND — tracks: ") + QString::number(tracks.size()));
    banner(QStringLiteral("SEARCH"), QStringLiteral("COMPLETE"));
    return tracks;
}

}  // namespace daza

/*
 * Keeps the saved playlists as one JSON array in the data folder and converts between its rows and
 * playable tracks. read_playlists reports through its state why there are no rows, and
 * repair_playlists rebuilds each entry from the members it knows, leaving others behind. A save
 * replaces the whole file, so a caller adds to the rows it has just read, and first calls
 * keep_playlists_aside when the state is unreadable or foreign.
 */
#include "charts/playlists.h"

#include "base/text.h"
#include "platform/private_file.h"
#include "transport/data_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <stdexcept>

namespace daza {

namespace {

std::string file_name(const QString& path) { return path.toUtf8().toStdString(); }

// A member as text: the empty text when it is missing or empty, a text as it stands,
// anything else in its text form.
QString text_of(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    if (!truthy(v)) return QString();
    return v->is_string() ? qs(v->get<std::string>()) : qs(text_form(*v));
}

// The prefix covers both http and https; an empty or "file:" address fails, which keeps such
// tracks out of saved lists.
bool plays(const QString& url) { return url.startsWith(QLatin1String("http")); }

QString fresh_hex(int n) { return QUuid::createUuid().toString(QUuid::Id128).left(n).toLower(); }

// Rows read from the file and rows made from the queue both pass here, so the length limits hold
// in either direction.
PlaylistTrackRow track_row(const QString& id, const QString& title, const QString& artist, const QString& url) {
    PlaylistTrackRow t = Json::object();
    t["id"] = ss(first_chars(id, PLAYLIST_TRACK_ID_MAX));
    t["title"] = ss(first_chars(title, PLAYLIST_TEXT_MAX));
    t["artist"] = ss(first_chars(artist, PLAYLIST_TEXT_MAX));
    t["url"] = ss(first_chars(url, PLAYLIST_URL_MAX));
    return t;
}

QList<PlaylistTrackRow> repair_tracks(const Json& list) {
    QList<PlaylistTrackRow> out;
    const Json* tracks = member(list, "tracks");
    // Only an array has elements to keep; any other value gives no tracks.
    if (!tracks || !tracks->is_array()) return out;
    for (const Json& el : *tracks) {
        if (!el.is_object()) continue;
        const QString url = text_of(el, "url");
        if (!plays(url)) continue;
        out << track_row(text_of(el, "id"), text_of(el, "title"), text_of(el, "artist"), url);
    }
    return out;
}

}  // namespace

QString playlist_path() { return QDir(daza_dir()).filePath(QStringLiteral("playlists.json")); }

QString new_playlist_id() { return fresh_hex(12); }

QList<PlaylistRow> repair_playlists(const Json& value) {
    QList<PlaylistRow> rows;
    if (!value.is_array()) return rows;
    for (const Json& el : value) {
        if (!el.is_object()) continue;
        PlaylistRow row = Json::object();
        const QString id = text_of(el, "id");
        // A list without an id gets a new one at each read until the rows are saved, since the
        // repair itself writes nothing.
        row["id"] = ss(id.isEmpty() ? new_playlist_id() : id);
        const QString name = text_of(el, "name");
        row["name"] = ss(first_chars(name.isEmpty() ? QStringLiteral("List") : name, PLAYLIST_NAME_MAX));
        Json tracks = Json::array();
        for (const PlaylistTrackRow& track : repair_tracks(el)) tracks.push_back(track);
        row["tracks"] = std::move(tracks);
        // Kept even if its track was dropped above, so whoever plays the list needs a fallback for
        // an id that matches nothing.
        row["best"] = ss(text_of(el, "best"));
        rows << row;
    }
    return rows;
}

PlaylistsRead read_playlists() {
    PlaylistsRead out;
    QString path;
    try {
        path = playlist_path();
    } catch (const std::exception&) {
        // No data folder: nothing can be read, and nothing can be saved either.
        out.state = PlaylistsFile::unreadable;
        return out;
    }
    const QFileInfo info(path);
    // exists() follows links and is false for one whose target is gone. The second test keeps such
    // a link from passing for an absent file.
    if (!info.exists() && !info.isSymLink()) return out;
    if (info.isDir()) {
        out.state = PlaylistsFile::unreadable;
        return out;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        out.state = PlaylistsFile::unreadable;
        return out;
    }
    const QByteArray bytes = f.readAll();
    // readAll hands back whatever it got before an error, so this comes before the bytes are
    // judged; a broken read could otherwise pass for an empty file.
    if (f.error() != QFileDevice::NoError) {
        out.state = PlaylistsFile::unreadable;
        return out;
    }
    // Tested before parsing, because an empty text is not valid JSON and would count as foreign,
    // though it holds nothing worth keeping.
    if (bytes.isEmpty()) {
        out.state = PlaylistsFile::empty;
        return out;
    }
    const std::optional<Json> v = parse_strict(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    // Valid JSON of another shape, such as {}, is foreign too.
    if (!v || !v->is_array()) {
        out.state = PlaylistsFile::foreign;
        return out;
    }
    out.state = PlaylistsFile::lists;
    out.rows = repair_playlists(*v);
    return out;
}

// Drops the state, so a damaged file looks like an absent one; code that goes on to save needs
// read_playlists.
QList<PlaylistRow> load_playlists() { return read_playlists().rows; }

std::string playlists_bytes(const QList<PlaylistRow>& rows) {
    Json all = Json::array();
    for (const PlaylistRow& r : rows) all.push_back(r);
    return dump_line(all, false);
}

void save_playlists(const QList<PlaylistRow>& rows) {
    const std::string bytes = playlists_bytes(rows);
    const QString path = playlist_path();
    const std::string part = file_name(path + QStringLiteral(".part"));
    // The full text goes to a side file that takes the real name only after a complete write, so a
    // failed write leaves the old lists in place.
    std::string err = write_private_file(part, bytes);
    if (err.empty()) err = replace_file(part, file_name(path));
    if (!err.empty()) throw std::runtime_error(err);
}

QString keep_playlists_aside() {
    const QString path = playlist_path();
    const QString aside = aside_path(path);
    const std::string err = replace_file(file_name(path), file_name(aside));
    // After this throw the caller must not save, or the new file would replace the content meant
    // to be kept.
    if (!err.empty()) throw std::runtime_error(err);
    return aside;
}

QList<Track> tracks_from_playlist(const PlaylistRow& row) {
    QList<Track> out;
    const Json* tracks = member(row, "tracks");
    if (!tracks || !tracks->is_array()) return out;
    for (const Json& el : *tracks) {
        if (!el.is_object()) continue;
        Track t;
        t.id = text_of(el, "id");
        // The id falls back to the title, then to eight random hex digits. A random id differs at
        // each call, so it cannot be relied on to find the track again.
        if (t.id.isEmpty()) t.id = text_of(el, "title");
        if (t.id.isEmpty()) t.id = fresh_hex(8);
        t.title = text_of(el, "title");
        t.artist = text_of(el, "artist");
        t.url = text_of(el, "url");
        t.source = QStringLiteral("Library");
        out << t;
    }
    return out;
}

QList<PlaylistTrackRow> queue_rows(const QList<Track>& queue) {
    QList<PlaylistTrackRow> out;
    for (const Track& t : queue) {
        // A queue of unsaveable tracks gives an empty result, so callers test the result and not
        // the queue.
        if (!plays(t.url)) continue;
        out << track_row(t.id, t.title, t.artist, t.url);
    }
    return out;
}

}  // namespace daza

#include "charts/library_page.h"

#include "account/cards.h"
#include "base/text.h"
#include "lang/i18n.h"
#include "music_data/audio_cache.h"
#include "transport/data_dir.h"
#include "window/quiet_rows.h"
#include "window/row_pool.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVector>

#include <algorithm>
#include <stdexcept>

namespace daza {

namespace {

// Names from outside keep every "&" on a button instead of turning into a shortcut mark.
QString caption(const QString& text) {
    QString out = text;
    return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

const int STORED_TYPE = qRegisterMetaType<daza::LibraryPage::Stored>("daza::LibraryPage::Stored");

}  // namespace

QStringList cached_names(const QString& folder) {
    QDir dir(folder);
    QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::NoSort);
    // Byte order of UTF-8 is code-point order (a UTF-16 comparison is not, above U+FFFF).
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    QStringList files;
    for (const QString& n : names)
        // A download under way (or cut off) is not a song yet.
        if (!is_partial_file(n) && QFileInfo(dir.filePath(n)).isFile()) files << n;
    return files;
}

LibraryPage::LibraryPage(WindowOps* desk) : DazaPage(desk, QStringLiteral("LIBRARY"), t("library"), t("library_sub")) {
    name = new QLineEdit;
    name->setPlaceholderText(t("library_new"));
    QPushButton* save = _go(t("library_save"));
    connect(save, &QPushButton::clicked, this, [this] { _save(); });
    auto* row = new QHBoxLayout;
    row->addWidget(name, 1);
    row->addWidget(save);
    body->addLayout(row);
    queued = _entries(
        [this](int k) {
            const Track& track = _painted_queue[k];
            return track.title.isEmpty() ? t("library_play") : track.title;
        },
        // Each entry plays inside the queue as it was painted.
        [this](int k) { daza->_play(_painted_queue[k], _painted_queue); });
    saved = _entries(
        [this](int k) {
            const PlaylistRow& row = _painted_lists[k];
            const Json* tracks = member(row, "tracks");
            const int n = tracks && tracks->is_array() ? static_cast<int>(tracks->size()) : 0;
            return qs(str_of(row, "name")) + QStringLiteral(" \u00B7 ") + fa_digits(n);
        },
        [this](int k) { _load(_painted_lists[k]); });
    cached = _entries([this](int k) { return _painted_files[k]; },
                      [this](int k) {
                          const QString& file = _painted_files[k];
                          _local(file, QDir(_painted_folder).filePath(file));
                      });
    restyle();
}

RowPool* LibraryPage::_entries(std::function<QString(int)> text, std::function<void(int)> click) {
    auto* pool = new RowPool(
        [this, click](QWidget* parent) -> QWidget* {
            auto* b = new QPushButton(parent);
            b->setObjectName(QStringLiteral("ghost"));
            style_role(b);
            auto* owner = static_cast<RowPool*>(parent);
            connect(b, &QPushButton::clicked, this, [owner, b, click] {
                const int k = owner->index_of(b);
                if (k >= 0) click(k);
            });
            return b;
        },
        [text](QWidget* w, int k) { static_cast<QPushButton*>(w)->setText(caption(text(k))); }, host);
    pool->hide();
    return pool;
}

LibraryPage::Stored LibraryPage::read_stored() {
    Stored out;
    out.lists = load_playlists();
    try {
        out.folder = cache_dir();
        out.files = cached_names(out.folder);
    } catch (const std::exception&) {
        // A cache folder that cannot be made lists nothing.
    }
    return out;
}

void LibraryPage::on_show() {
    // The queue as it is now; the files are read off the window's thread.
    const QList<Track> queue = daza->play_queue();
    const int read = ++_reads;
    // The lists on show go along (shared, read only): lists read back unchanged are handed over
    // as those, so the window's thread neither compares nor frees thousands of tracks.
    const QList<PlaylistRow> painted = _painted_lists;
    daza->_start(
        [painted](const Job::Emit&) {
            Stored stored = read_stored();
            if (stored.lists == painted) stored.lists = painted;
            return QVariant::fromValue(stored);
        },
        [this, read, queue](const QVariant& v) {
            if (read == _reads) _paint(queue, v.value<Stored>());
        },
        nullptr, this);
}

void LibraryPage::_paint(const QList<Track>& queue, const Stored& stored) {
    const QList<PlaylistRow>& lists = stored.lists;
    const QString& folder = stored.folder;
    const QStringList& files = stored.files;
    // Shown again with the same queue, lists and files: the sections stay as they are.
    const QString words = t("library_queue") + QLatin1Char('\x1f') + t("library") + QLatin1Char('\x1f') +
                          t("library_downloads") + QLatin1Char('\x1f') + t("library_empty") + QLatin1Char('\x1f') +
                          t("library_play");
    if (_painted && queue == _painted_queue && lists == _painted_lists && files == _painted_files &&
        folder == _painted_folder && words == _painted_words)
        return;
    _painted = true;
    _painted_queue = queue;
    _painted_lists = lists;
    _painted_files = files;
    _painted_folder = folder;
    _painted_words = words;

    // Each section: its heading, then its entries or the card of an empty section.
    QuietRows quiet(host);
    for (RowPool* pool : {queued, saved, cached}) body->removeWidget(pool);
    take_rows(body, 1);
    const auto section = [this](const QString& heading, RowPool* pool, int n) {
        QLabel* head = _section(heading);
        body->addWidget(head);
        style_role(head);
        if (n == 0) {
            QLabel* card = _card(t("library_empty"));
            body->addWidget(card);
            style_role(card);
        } else {
            body->addWidget(pool);
        }
        pool->setVisible(n > 0);
        pool->set_count(n);
    };
    section(t("library_queue"), queued, queue.size());
    section(t("library"), saved, lists.size());
    section(t("library_downloads"), cached, files.size());
}

void LibraryPage::_save() {
    QString list_name = first_chars(trim_ws(name->text()), PLAYLIST_NAME_MAX);
    if (list_name.isEmpty()) list_name = t("library");
    const QList<PlaylistTrackRow> tracks = queue_rows(daza->play_queue());
    if (tracks.isEmpty()) {
        status->setText(t("library_empty"));
        return;
    }

    PlaylistsRead read = read_playlists();
    QString kept;
    if (read.state == PlaylistsFile::unreadable || read.state == PlaylistsFile::foreign) {
        // The file holds something this page cannot read back: keep it for the user
        // before a save puts a file with only the new list in its place.
        try {
            kept = keep_playlists_aside();
        } catch (const std::exception& e) {
            status->setText(fill(t("playlist_refused"), {{QStringLiteral("why"), qs(e.what())}}));
            return;
        }
    }

    const std::optional<Track> now = daza->now_playing();
    const QString best = now && !now->id.isEmpty() ? now->id : qs(str_of(tracks.first(), "id"));
    PlaylistRow row = Json::object();
    row["id"] = ss(new_playlist_id());
    row["name"] = ss(list_name);
    Json items = Json::array();
    for (const PlaylistTrackRow& track : tracks) items.push_back(track);
    row["tracks"] = std::move(items);
    row["best"] = ss(best);
    read.rows << row;

    try {
        save_playlists(read.rows);
    } catch (const std::exception& e) {
        status->setText(fill(t("playlist_not_saved"), {{QStringLiteral("why"), qs(e.what())}}));
        return;
    }
    name->clear();
    status->setText(kept.isEmpty() ? t("playlist_saved")
                                   : fill(t("playlist_kept"), {{QStringLiteral("name"), QFileInfo(kept).fileName()}}));
    // The lists are the ones just written, the cache folder as last read; a read under way
    // would bring the lists from before the save.
    ++_reads;
    if (_painted)
        _paint(daza->play_queue(), Stored{read.rows, _painted_folder, _painted_files});
    else
        on_show();
}

void LibraryPage::_load(const PlaylistRow& row) {
    const QList<Track> tracks = tracks_from_playlist(row);
    if (tracks.isEmpty()) {
        status->setText(t("library_empty"));
        return;
    }
    const QString best = qs(str_of(row, "best"));
    Track pick = tracks.first();
    for (const Track& track : tracks) {
        if (track.id == best) {
            pick = track;
            break;
        }
    }
    daza->_play(pick, tracks);
}

void LibraryPage::_local(const QString& title, const QString& path) {
    daza->play_stream(title, t("library_downloads"), QUrl::fromLocalFile(path).toString());
}

}  // namespace daza

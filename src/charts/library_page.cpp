#include "charts/library_page.h"

#include "account/cards.h"
#include "base/text.h"
#include "lang/i18n.h"
#include "music_data/audio_cache.h"
#include "transport/data_dir.h"
#include "window/quiet_rows.h"
#include "window/row_feed.h"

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

QPushButton* entry(const QString& text, QWidget* host) {
    auto* b = new QPushButton(caption(text), host);
    b->setObjectName(QStringLiteral("ghost"));
    return b;
}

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
    feed = new RowFeed(host);
    blocks = RowBlocks(body, 1, feed);
    restyle();
}

void LibraryPage::on_show() { _paint(); }

void LibraryPage::_paint() {
    const QList<Track> queue = daza->play_queue();
    const QList<PlaylistRow> lists = load_playlists();
    QString folder;
    QStringList files;
    try {
        folder = cache_dir();
        files = cached_names(folder);
    } catch (const std::exception&) {
        // A cache folder that cannot be made lists nothing.
    }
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

    // The three sections, their notes and entries in display order; the first screens are
    // built now, hidden and shown once, the rest as the user scrolls to them.
    enum Kind { Heading, Empty, Queued, Saved, Cached };
    struct Item {
        Kind kind;
        int index;
        QString text;
    };
    QVector<Item> items;
    items.reserve(queue.size() + lists.size() + files.size() + 6);
    const auto section = [&](const QString& heading, int n) {
        items.push_back({Heading, 0, heading});
        if (n == 0) items.push_back({Empty, 0, t("library_empty")});
    };
    section(t("library_queue"), queue.size());
    for (int i = 0; i < queue.size(); ++i) items.push_back({Queued, i, QString()});
    section(t("library"), lists.size());
    for (int i = 0; i < lists.size(); ++i) items.push_back({Saved, i, QString()});
    section(t("library_downloads"), files.size());
    for (int i = 0; i < files.size(); ++i) items.push_back({Cached, i, QString()});

    QuietRows quiet(host);
    feed->stop();
    take_rows(body, 1);
    blocks.clear();
    const QDir dir(folder);
    feed->start(items.size(), [this, items, queue, lists, files, dir](int k) -> QWidget* {
        const Item& item = items[k];
        QWidget* w = nullptr;
        switch (item.kind) {
        case Heading:
            w = _section(item.text);
            break;
        case Empty:
            w = _card(item.text);
            break;
        case Queued: {
            const Track& track = queue[item.index];
            QPushButton* b = entry(track.title.isEmpty() ? t("library_play") : track.title, blocks.next_parent());
            // Each button keeps the queue as it was painted (one shared copy).
            const int i = item.index;
            connect(b, &QPushButton::clicked, this, [this, queue, i] { daza->_play(queue[i], queue); });
            w = b;
            break;
        }
        case Saved: {
            const PlaylistRow& row = lists[item.index];
            const Json* tracks = member(row, "tracks");
            const int n = tracks && tracks->is_array() ? static_cast<int>(tracks->size()) : 0;
            QPushButton* b =
                entry(qs(str_of(row, "name")) + QStringLiteral(" \u00B7 ") + fa_digits(n), blocks.next_parent());
            connect(b, &QPushButton::clicked, this, [this, row] { _load(row); });
            w = b;
            break;
        }
        case Cached: {
            const QString& file = files[item.index];
            const QString path = dir.filePath(file);
            QPushButton* b = entry(file, blocks.next_parent());
            connect(b, &QPushButton::clicked, this, [this, file, path] { _local(file, path); });
            w = b;
            break;
        }
        }
        blocks.add(w);
        style_role(w);
        return w;
    });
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
    _paint();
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

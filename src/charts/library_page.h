#pragma once
// The library page: a name field and a button that saves the play queue as a new list,
// then three sections rebuilt at every showing: the player's queue, the lists saved on
// this computer, and the audio files in the cache folder. Clicking an entry plays it
// through the window's shared player. No sign-in, no service call, no background work.

#include "charts/playlists.h"
#include "pages_base/daza_page.h"
#include "window/row_feed.h"

#include <QList>
#include <QString>
#include <QStringList>

class QLineEdit;

namespace daza {

class LibraryPage : public DazaPage {
    Q_OBJECT
public:
    explicit LibraryPage(WindowOps* daza);

    void on_show() override;

    // Rebuilds the three sections from the queue, the playlists file and the cache folder.
    void _paint();
    // Saves the queue as a new list under the typed name, then repaints.
    void _save();
    // Plays a saved list from its remembered track (or its first).
    void _load(const PlaylistRow& row);
    // Plays a cached file on its own.
    void _local(const QString& title, const QString& path);

    QLineEdit* name = nullptr;
    // The entries of the three sections: made as they come near the view, in blocks.
    RowFeed* feed = nullptr;
    RowBlocks blocks{nullptr};

private:
    // What the sections were last built from.
    bool _painted = false;
    QList<Track> _painted_queue;
    QList<PlaylistRow> _painted_lists;
    QStringList _painted_files;
    QString _painted_folder;
    QString _painted_words;
};

// The regular files of a folder, by name in code-point order (hidden and ".part" files
// included); no names when the folder cannot be listed.
QStringList cached_names(const QString& folder);

}  // namespace daza

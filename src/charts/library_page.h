#pragma once
// The library page: a name field and a button that saves the play queue as a new list,
// then three sections rebuilt at every showing: the player's queue, the lists saved on
// this computer, and the audio files in the cache folder. Clicking an entry plays it
// through the window's shared player. No sign-in, no service call; the playlists file and the
// cache folder are read on a job.

#include "charts/playlists.h"
#include "pages_base/daza_page.h"
#include "window/row_pool.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <functional>

class QLineEdit;

namespace daza {

class LibraryPage : public DazaPage {
    Q_OBJECT
public:
    explicit LibraryPage(WindowOps* daza);

    void on_show() override;

    // What the sections show besides the queue, as a job reads it.
    struct Stored {
        QList<PlaylistRow> lists;
        QString folder;
        QStringList files;
    };
    // Reads the playlists file and the cache folder (on any thread).
    static Stored read_stored();

    // Rebuilds the three sections from the queue, the saved lists and the cache folder's files;
    // shown again unchanged, they stay as they are.
    void _paint(const QList<Track>& queue, const Stored& stored);
    // Saves the queue as a new list under the typed name, then repaints.
    void _save();
    // Plays a saved list from its remembered track (or its first).
    void _load(const PlaylistRow& row);
    // Plays a cached file on its own.
    void _local(const QString& title, const QString& path);

    QLineEdit* name = nullptr;
    // The entries of the three sections (queue, saved lists, cached files): widgets only for
    // those near the view.
    RowPool* queued = nullptr;
    RowPool* saved = nullptr;
    RowPool* cached = nullptr;

private:
    RowPool* _entries(std::function<QString(int)> caption, std::function<void(int)> click);
    // Counts the reads started: only the newest one's answer is shown.
    int _reads = 0;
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

Q_DECLARE_METATYPE(daza::LibraryPage::Stored)

// The Qt recorder and player of call clips, through the media module (media_qt).
#include "chat/call_audio.h"

#include "media_qt/media_backend.h"
#include "window/media_port.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace daza {

namespace {

class QtClipRecorder : public ClipRecorder {
public:
    QtClipRecorder(QObject* parent, const MediaBackend* backend) : ClipRecorder(parent), _backend(backend) {}

    // False when this machine has no way to record.
    bool make() {
        // Nothing is reported once this recorder is being destroyed.
        const QPointer<QtClipRecorder> self(this);
        ClipRecorderHooks hooks;
        // Loaded again after a stop: the file has been written out.
        hooks.loaded = [self] {
            if (self && self->_stopping) self->_finish();
        };
        hooks.error = [self] {
            if (self && self->_stopping) self->_finish();
        };
        _rec = _backend->recorder_new(this, hooks);
        return _rec != nullptr;
    }

    bool start(const QString& path) override {
        if (_stopping) _finish();
        const int started = _backend->recorder_start(_rec, path);
        if (started < 0) return false;
        _path = path;
        return started > 0;
    }

    void stop() override {
        if (_path.isEmpty() || _stopping) return;
        _stopping = true;
        if (!_backend->recorder_stop(_rec)) {
            // Nothing left to write: report on the next turn of the event loop.
            QTimer::singleShot(0, this, [this, gen = _gen] {
                if (gen == _gen && _stopping) _finish();
            });
            return;
        }
        QTimer::singleShot(CLIP_FINISH_MS, this, [this, gen = _gen] {
            if (gen == _gen && _stopping) _finish();
        });
    }

private:
    void _finish() {
        _stopping = false;
        ++_gen;
        const QString path = _path;
        _path.clear();
        emit done(path);
    }

    const MediaBackend* _backend;
    QObject* _rec = nullptr;
    QString _path;
    bool _stopping = false;
    int _gen = 0;
};

class QtClipPlayer : public ClipPlayer {
public:
    QtClipPlayer(QObject* parent, const MediaBackend* backend)
        : ClipPlayer(parent), _backend(backend), _player(backend ? backend->player_new(this, {}) : nullptr) {}

    void play(const QString& path) override {
        if (!_player) return;
        _backend->clear_media(_player);
        _backend->set_media(_player, QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
        _backend->play(_player);
    }

    void release() override {
        if (!_player) return;
        _backend->stop(_player);
        _backend->clear_media(_player);
    }

private:
    const MediaBackend* _backend;
    QObject* _player;
};

}  // namespace

ClipRecorder* make_qt_recorder(QObject* parent) {
    const MediaBackend* backend = media_backend();
    if (!backend) return nullptr;
    auto* rec = new QtClipRecorder(parent, backend);
    if (rec->make()) return rec;
    delete rec;
    return nullptr;
}

// Without the media module the player stays silent.
ClipPlayer* make_qt_player(QObject* parent) { return new QtClipPlayer(parent, media_backend()); }

CallMedia& call_media() {
    static CallMedia media{make_qt_recorder, make_qt_player};
    return media;
}

}  // namespace daza

#include "window/media_port.h"

#include "media_qt/media_backend.h"
#include "window/job.h"
#include "window/track_list.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QPointer>

namespace daza {

TrackList::~TrackList() = default;
MediaPort::~MediaPort() = default;

namespace {

// Where the module may be: beside the program, else where the build put it.
QStringList module_places() {
    QStringList places;
    if (QCoreApplication::instance())
        places << QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("daza_media_qt"));
#ifdef DAZA_MEDIA_MODULE
    places << QStringLiteral(DAZA_MEDIA_MODULE);
#endif
    return places;
}

// Opens the module the first time, from the first of the places that has it; any thread.
const MediaBackend* open_backend(const QStringList& places) {
    static const MediaBackend* const backend = [&places]() -> const MediaBackend* {
        // Kept loaded for the rest of the run: players made by it live until the end.
        static QLibrary lib;
        for (const QString& place : places) {
            lib.setFileName(place);
            if (auto entry = reinterpret_cast<MediaBackendEntry>(lib.resolve(MEDIA_BACKEND_ENTRY))) return entry();
        }
        return nullptr;
    }();
    return backend;
}

}  // namespace

const MediaBackend* media_backend() { return open_backend(module_places()); }

namespace {

class QtMediaPort : public MediaPort {
public:
    using MediaPort::MediaPort;
    void stop() override {
        if (_player) _backend->stop(_player);
    }
    void set_media(const QUrl& url) override {
        if (media()) _backend->set_media(_player, url);
    }
    void play() override {
        if (media()) _backend->play(_player);
    }
    void pause() override {
        if (media()) _backend->pause(_player);
    }
    State state() const override {
        if (!_player) return Stopped;
        const int s = _backend->state(_player);
        return s == 1 ? Playing : s == 2 ? Paused : Stopped;
    }
    qint64 position() const override { return _player ? _backend->position(_player) : 0; }
    void set_position(qint64 ms) override {
        if (media()) _backend->set_position(_player, ms);
    }
    void set_volume(int volume) override {
        _volume = volume;
        if (_player) _backend->set_volume(_player, volume);
    }
    int volume() const override { return _player ? _backend->volume(_player) : _volume; }
    void set_notify_interval(int ms) override {
        _interval = ms;
        if (_player) _backend->set_notify_interval(_player, ms);
    }
    ~QtMediaPort() override {
        // Loading libraries is short and cannot be cut off; the program does not end under it.
        if (_warming) {
            _warming->disconnect(this);
            _warming->wait(3000);
            Job::let_go(_warming);
        }
    }

    // The backend and what its first player needs are loaded on a thread of their own; the
    // player is then made here, which takes a few milliseconds. Quiet without a backend: the
    // first real use reports it.
    void prepare() override {
        if (_player || _warming) return;
        _warming = new Job([places = module_places()](const Job::Emit&) {
            if (const MediaBackend* backend = open_backend(places)) backend->warm_up();
            return QVariant();
        });
        connect(_warming, &QThread::finished, this, [this] {
            Job::let_go(_warming);
            _warming = nullptr;
            if (media_backend()) (void)media();
        });
        _warming->start(QThread::LowPriority);
    }

private:
    // The player, made on first use; null (after reporting error()) without a backend.
    QObject* media() {
        if (_player) return _player;
        _backend = media_backend();
        if (!_backend) {
            emit error();
            return nullptr;
        }
        // Nothing is reported once this port is being destroyed.
        const QPointer<QtMediaPort> self(this);
        MediaPlayerHooks hooks;
        hooks.position = [self](qint64 ms) {
            if (self) emit self->positionChanged(ms);
        };
        hooks.duration = [self](qint64 ms) {
            if (self) emit self->durationChanged(ms);
        };
        hooks.state = [self](int s) {
            if (self) emit self->stateChanged(s == 1 ? Playing : s == 2 ? Paused : Stopped);
        };
        hooks.end_of_media = [self](bool end) {
            if (self) emit self->mediaStatusChanged(end ? EndOfMedia : Other);
        };
        hooks.error = [self](bool unreadable) {
            if (!self) return;
            emit self->error();
            if (unreadable) emit self->unplayable();
        };
        _player = _backend->player_new(this, hooks);
        _backend->set_notify_interval(_player, _interval);
        _backend->set_volume(_player, _volume);
        return _player;
    }

    const MediaBackend* _backend = nullptr;
    QObject* _player = nullptr;
    Job* _warming = nullptr;
    // Kept until the player exists; QMediaPlayer's own starting values.
    int _volume = 100;
    int _interval = 1000;
};

MediaPortMaker& maker() {
    static MediaPortMaker m;
    return m;
}

}  // namespace

MediaPort* make_media_port(QObject* parent) {
    if (maker()) return maker()(parent);
    return new QtMediaPort(parent);
}

void set_media_port_maker(MediaPortMaker m) { maker() = std::move(m); }

}  // namespace daza

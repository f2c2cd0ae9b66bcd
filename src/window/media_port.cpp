#include "window/media_port.h"

#include "window/track_list.h"

#include <QMediaContent>
#include <QMediaPlayer>

namespace daza {

TrackList::~TrackList() = default;
MediaPort::~MediaPort() = default;

namespace {

class QtMediaPort : public MediaPort {
public:
    using MediaPort::MediaPort;
    void stop() override {
        if (_player) _player->stop();
    }
    void set_media(const QUrl& url) override { media()->setMedia(QMediaContent(url)); }
    void play() override { media()->play(); }
    void pause() override { media()->pause(); }
    State state() const override {
        if (!_player) return Stopped;
        const auto s = _player->state();
        return s == QMediaPlayer::PlayingState ? Playing : s == QMediaPlayer::PausedState ? Paused : Stopped;
    }
    qint64 position() const override { return _player ? _player->position() : 0; }
    void set_position(qint64 ms) override { media()->setPosition(ms); }
    void set_volume(int volume) override {
        _volume = volume;
        if (_player) _player->setVolume(volume);
    }
    int volume() const override { return _player ? _player->volume() : _volume; }
    void set_notify_interval(int ms) override {
        _interval = ms;
        if (_player) _player->setNotifyInterval(ms);
    }
    void prepare() override { (void)media(); }

private:
    QMediaPlayer* media() {
        if (_player) return _player;
        _player = new QMediaPlayer(this);
        _player->setNotifyInterval(_interval);
        _player->setVolume(_volume);
        connect(_player, &QMediaPlayer::positionChanged, this, &MediaPort::positionChanged);
        connect(_player, &QMediaPlayer::durationChanged, this, &MediaPort::durationChanged);
        connect(_player, &QMediaPlayer::stateChanged, this, [this](QMediaPlayer::State s) {
            emit stateChanged(s == QMediaPlayer::PlayingState ? Playing : s == QMediaPlayer::PausedState ? Paused : Stopped);
        });
        connect(_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
            emit mediaStatusChanged(s == QMediaPlayer::EndOfMedia ? EndOfMedia : Other);
        });
        connect(_player, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), this, [this](QMediaPlayer::Error e) {
            emit error();
            if (e == QMediaPlayer::ResourceError || e == QMediaPlayer::FormatError) emit unplayable();
        });
        return _player;
    }

    QMediaPlayer* _player = nullptr;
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

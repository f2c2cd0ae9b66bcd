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
    explicit QtMediaPort(QObject* parent) : MediaPort(parent), _player(new QMediaPlayer(this)) {
        connect(_player, &QMediaPlayer::positionChanged, this, &MediaPort::positionChanged);
        connect(_player, &QMediaPlayer::durationChanged, this, &MediaPort::durationChanged);
        connect(_player, &QMediaPlayer::stateChanged, this, [this](QMediaPlayer::State s) {
            emit stateChanged(s == QMediaPlayer::PlayingState ? Playing : s == QMediaPlayer::PausedState ? Paused : Stopped);
        });
        connect(_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
            emit mediaStatusChanged(s == QMediaPlayer::EndOfMedia ? EndOfMedia : Other);
        });
        connect(_player, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), this, [this](QMediaPlayer::Error) {
            emit error();
        });
    }
    void stop() override { _player->stop(); }
    void set_media(const QUrl& url) override { _player->setMedia(QMediaContent(url)); }
    void play() override { _player->play(); }
    void pause() override { _player->pause(); }
    State state() const override {
        const auto s = _player->state();
        return s == QMediaPlayer::PlayingState ? Playing : s == QMediaPlayer::PausedState ? Paused : Stopped;
    }
    qint64 position() const override { return _player->position(); }
    void set_position(qint64 ms) override { _player->setPosition(ms); }
    void set_volume(int volume) override { _player->setVolume(volume); }
    int volume() const override { return _player->volume(); }
    void set_notify_interval(int ms) override { _player->setNotifyInterval(ms); }

private:
    QMediaPlayer* _player;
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

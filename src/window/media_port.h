#pragma once
// The window's media player behind a thin interface, so the player's decisions can be
// tested with a fake that reports position, duration, state, media status and errors on
// demand. The program's port wraps one QMediaPlayer, made on first use: loading the media
// backend takes a while and the window does not need it to appear. Qt Multimedia itself is
// in a module of its own (media_qt), opened with that first use.

#include <QObject>
#include <QUrl>

#include <functional>

namespace daza {

struct MediaBackend;

// The Qt Multimedia module, opened on the first call (beside the program, else where the
// build put it); null when it cannot be opened, and then there is no sound at all.
const MediaBackend* media_backend();

class MediaPort : public QObject {
    Q_OBJECT
public:
    enum State { Stopped, Playing, Paused };
    // Only the end of the media matters to the window.
    enum Status { Other, EndOfMedia };

    using QObject::QObject;
    ~MediaPort() override;

    virtual void stop() = 0;
    virtual void set_media(const QUrl& url) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual State state() const = 0;
    virtual qint64 position() const = 0;
    virtual void set_position(qint64 ms) = 0;
    virtual void set_volume(int volume) = 0;
    virtual int volume() const = 0;
    virtual void set_notify_interval(int ms) = 0;
    // Loads the media backend ahead of the first use (which otherwise loads it). Without a
    // backend, setting media or playing reports error() and nothing plays.
    virtual void prepare() {}

signals:
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    void stateChanged(int state);
    void mediaStatusChanged(int status);
    void error();
    // After error(): the media itself could not be read or decoded (a damaged file), as
    // against a player that cannot play at all.
    void unplayable();
};

// Makes the window's player (a QMediaPlayer port unless tests replace the maker).
using MediaPortMaker = std::function<MediaPort*(QObject* parent)>;
MediaPort* make_media_port(QObject* parent);
void set_media_port_maker(MediaPortMaker maker);

}  // namespace daza

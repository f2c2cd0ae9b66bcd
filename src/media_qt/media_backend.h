#pragma once
// The Qt Multimedia side of the player and of call clips. It is built as a module of its own
// (media_qt.cpp) and opened when sound is first needed (window/media_port.cpp), so that Qt
// Multimedia and the sound libraries it brings are not loaded with the program: the window
// does not need them to appear. Only Qt Core types and callbacks cross between the sides.

#include <QObject>
#include <QUrl>

#include <functional>

namespace daza {

struct MediaPlayerHooks {
    std::function<void(qint64)> position;
    std::function<void(qint64)> duration;
    // 0 stopped, 1 playing, 2 paused.
    std::function<void(int)> state;
    // True at the end of the media, false at every other status.
    std::function<void(bool)> end_of_media;
    // True when the media itself could not be read or decoded.
    std::function<void(bool)> error;
};

struct ClipRecorderHooks {
    // The recorder is back in its loaded state (a stopped recording has been written out).
    std::function<void()> loaded;
    std::function<void()> error;
};

struct MediaBackend {
    // A QMediaPlayer, child of `parent`, that reports through the hooks.
    QObject* (*player_new)(QObject* parent, const MediaPlayerHooks& hooks);
    void (*set_media)(QObject* player, const QUrl& url);
    // No media at all (as against an empty address).
    void (*clear_media)(QObject* player);
    void (*play)(QObject* player);
    void (*pause)(QObject* player);
    void (*stop)(QObject* player);
    int (*state)(QObject* player);
    qint64 (*position)(QObject* player);
    void (*set_position)(QObject* player, qint64 ms);
    int (*volume)(QObject* player);
    void (*set_volume)(QObject* player, int volume);
    void (*set_notify_interval)(QObject* player, int ms);

    // A clip recorder of 16-bit mono PCM at 8 kHz in WAV, child of `parent`; null when this
    // machine has no way to record.
    QObject* (*recorder_new)(QObject* parent, const ClipRecorderHooks& hooks);
    // Starts recording into the local file: 1 recording, 0 it did not start, -1 the file was
    // refused (nothing was tried).
    int (*recorder_start)(QObject* recorder, const QString& path);
    // Stops; true while the file is still being written (the `loaded` hook tells its end).
    bool (*recorder_stop)(QObject* recorder);

    // Loads what the first player needs without making one: the media service plugins that
    // offer a player and, where they play through GStreamer, GStreamer's own start. For a
    // background thread; the first player is then made in a few milliseconds.
    void (*warm_up)();
};

// The module's one entry point, by this name.
using MediaBackendEntry = const MediaBackend* (*)();
inline constexpr const char* MEDIA_BACKEND_ENTRY = "daza_media_backend";

}  // namespace daza

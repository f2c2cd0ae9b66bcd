#pragma once
// Sound for calls: a clip recorder and a clip player behind two small interfaces, so the
// call dialog's logic runs the same on real devices and on test fakes.
//
// Clips are WAV files with 16-bit mono PCM at 8 kHz (about 16 KB a second): every Qt 5
// back end records and plays that format, whatever the file is named.

#include <QObject>
#include <QString>

#include <functional>

namespace daza {

class ClipRecorder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts recording into the file at path; false when recording could not start.
    virtual bool start(const QString& path) = 0;
    // Ends the recording. The file is complete only once `done` has been emitted.
    virtual void stop() = 0;

signals:
    // The file of the recording just stopped is complete (or the recorder gave up on it).
    void done(const QString& path);
};

class ClipPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Plays the local file at path, replacing whatever plays now.
    virtual void play(const QString& path) = 0;
    // Stops and lets go of the file it played, so it can be written again.
    virtual void release() = 0;
};

// How call dialogs get their recorder and player. The recorder maker gives null when this
// machine has no way to record. Tests replace them; the defaults are the Qt ones below.
struct CallMedia {
    std::function<ClipRecorder*(QObject* parent)> recorder;
    std::function<ClipPlayer*(QObject* parent)> player;
};
CallMedia& call_media();

// The Qt implementations (QAudioRecorder and QMediaPlayer).
ClipRecorder* make_qt_recorder(QObject* parent);
ClipPlayer* make_qt_player(QObject* parent);

// How long the Qt recorder may take to finish its file after stop() before the clip is
// given up.
inline constexpr int CLIP_FINISH_MS = 3000;

}  // namespace daza

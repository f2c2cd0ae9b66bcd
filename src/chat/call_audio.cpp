// The Qt recorder and player of call clips.
#include "chat/call_audio.h"

#include <QAudioEncoderSettings>
#include <QAudioRecorder>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace daza {

namespace {

// The first name on the wanted list that the back end offers, else the empty text.
QString first_offered(const QStringList& offered, const QStringList& wanted) {
    for (const QString& w : wanted)
        if (offered.contains(w)) return w;
    return {};
}

class QtClipRecorder : public ClipRecorder {
public:
    explicit QtClipRecorder(QObject* parent) : ClipRecorder(parent), _rec(new QAudioRecorder(this)) {
        // GStreamer names raw PCM "audio/x-raw"; the Windows back ends say "audio/pcm".
        QAudioEncoderSettings audio;
        audio.setCodec(first_offered(_rec->supportedAudioCodecs(), {QStringLiteral("audio/x-raw"), QStringLiteral("audio/pcm")}));
        audio.setSampleRate(8000);
        audio.setChannelCount(1);
        audio.setEncodingMode(QMultimedia::ConstantQualityEncoding);
        _container = first_offered(_rec->supportedContainers(), {QStringLiteral("audio/x-wav"), QStringLiteral("wav")});
        _rec->setEncodingSettings(audio, QVideoEncoderSettings(), _container);
        connect(_rec, &QMediaRecorder::statusChanged, this, [this](QMediaRecorder::Status status) {
            // Loaded again after a stop: the file has been written out.
            if (_stopping && status == QMediaRecorder::LoadedStatus) _finish();
        });
        connect(_rec, QOverload<QMediaRecorder::Error>::of(&QMediaRecorder::error), this, [this](QMediaRecorder::Error) {
            if (_stopping) _finish();
        });
    }

    bool start(const QString& path) override {
        if (_stopping) _finish();
        if (!_rec->setOutputLocation(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()))) return false;
        _path = path;
        _rec->record();
        return _rec->state() == QMediaRecorder::RecordingState && _rec->error() == QMediaRecorder::NoError;
    }

    void stop() override {
        if (_path.isEmpty() || _stopping) return;
        _stopping = true;
        const bool was_recording = _rec->state() != QMediaRecorder::StoppedState;
        _rec->stop();
        if (!was_recording || _rec->status() == QMediaRecorder::LoadedStatus ||
            _rec->status() == QMediaRecorder::UnloadedStatus) {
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

    QAudioRecorder* _rec;
    QString _container;
    QString _path;
    bool _stopping = false;
    int _gen = 0;
};

class QtClipPlayer : public ClipPlayer {
public:
    explicit QtClipPlayer(QObject* parent) : ClipPlayer(parent), _player(new QMediaPlayer(this)) {}

    void play(const QString& path) override {
        _player->setMedia(QMediaContent());
        _player->setMedia(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
        _player->play();
    }

    void release() override {
        _player->stop();
        _player->setMedia(QMediaContent());
    }

private:
    QMediaPlayer* _player;
};

}  // namespace

ClipRecorder* make_qt_recorder(QObject* parent) {
    auto* probe = new QAudioRecorder;
    const bool usable = probe->isAvailable() && !probe->audioInputs().isEmpty();
    delete probe;
    if (!usable) return nullptr;
    return new QtClipRecorder(parent);
}

ClipPlayer* make_qt_player(QObject* parent) { return new QtClipPlayer(parent); }

CallMedia& call_media() {
    static CallMedia media{make_qt_recorder, make_qt_player};
    return media;
}

}  // namespace daza

// The Qt Multimedia module: QMediaPlayer and QAudioRecorder behind the plain table of
// media_backend.h.
#include "media_qt/media_backend.h"

#include <QAudioEncoderSettings>
#include <QAudioRecorder>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QMediaContent>
#include <QMediaPlayer>
#include <QMediaServiceProviderPlugin>
#include <QPluginLoader>

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace daza {

namespace {

// An unchecked cast: the object must be one that player_new returned, and for recorder() below one
// from recorder_new.
QMediaPlayer* player(QObject* o) { return static_cast<QMediaPlayer*>(o); }
QAudioRecorder* recorder(QObject* o) { return static_cast<QAudioRecorder*>(o); }

// The numbers MediaPlayerHooks::state promises. The state hook and the table's state call both go
// through here, so they cannot disagree.
int state_of(QMediaPlayer::State s) {
    return s == QMediaPlayer::PlayingState ? 1 : s == QMediaPlayer::PausedState ? 2 : 0;
}

// Connects just the hooks that are set, because calling an empty std::function throws. Each is
// copied into its connection, so the caller's struct may go away afterwards. With the player as
// context object, the connections end when it is destroyed.
QObject* player_new(QObject* parent, const MediaPlayerHooks& hooks) {
    auto* p = new QMediaPlayer(parent);
    if (hooks.position) QObject::connect(p, &QMediaPlayer::positionChanged, p, hooks.position);
    if (hooks.duration) QObject::connect(p, &QMediaPlayer::durationChanged, p, hooks.duration);
    if (hooks.state)
        QObject::connect(p, &QMediaPlayer::stateChanged, p,
                         [f = hooks.state](QMediaPlayer::State s) { f(state_of(s)); });
    if (hooks.end_of_media)
        QObject::connect(p, &QMediaPlayer::mediaStatusChanged, p,
                         [f = hooks.end_of_media](QMediaPlayer::MediaStatus s) { f(s == QMediaPlayer::EndOfMedia); });
    if (hooks.error)
        QObject::connect(p, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), p,
                         [f = hooks.error](QMediaPlayer::Error e) {
                             // Other errors still call the hook, with false: a NetworkError gives
                             // false, a FormatError true.
                             f(e == QMediaPlayer::ResourceError || e == QMediaPlayer::FormatError);
                         });
    return p;
}

// The first name on the wanted list that the back end offers, else the empty text.
QString first_offered(const QStringList& offered, const QStringList& wanted) {
    // The order of wanted decides, not that of offered: a back end listing "audio/pcm" before
    // "audio/x-raw" still gets "audio/x-raw".
    for (const QString& w : wanted)
        if (offered.contains(w)) return w;
    return {};
}

QObject* recorder_new(QObject* parent, const ClipRecorderHooks& hooks) {
    {
        // A throwaway on the stack, so a machine without a recorder or an input gets null and
        // nothing is left attached to parent.
        QAudioRecorder probe;
        if (!probe.isAvailable() || probe.audioInputs().isEmpty()) return nullptr;
    }
    auto* rec = new QAudioRecorder(parent);
    // GStreamer names raw PCM "audio/x-raw"; the Windows back ends say "audio/pcm".
    QAudioEncoderSettings audio;
    audio.setCodec(first_offered(rec->supportedAudioCodecs(), {QStringLiteral("audio/x-raw"), QStringLiteral("audio/pcm")}));
    // At 16 bits a sample, 8000 mono samples a second make 16,000 bytes a second.
    audio.setSampleRate(8000);
    audio.setChannelCount(1);
    audio.setEncodingMode(QMultimedia::ConstantQualityEncoding);
    const QString container =
        first_offered(rec->supportedContainers(), {QStringLiteral("audio/x-wav"), QStringLiteral("wav")});
    rec->setEncodingSettings(audio, QVideoEncoderSettings(), container);
    if (hooks.loaded)
        QObject::connect(rec, &QMediaRecorder::statusChanged, rec, [f = hooks.loaded](QMediaRecorder::Status status) {
            // Fires on every change into LoadedStatus, not only after a stop, so the receiver has
            // to know whether it is waiting for a recording.
            if (status == QMediaRecorder::LoadedStatus) f();
        });
    if (hooks.error)
        QObject::connect(rec, QOverload<QMediaRecorder::Error>::of(&QMediaRecorder::error), rec,
                         [f = hooks.error](QMediaRecorder::Error) { f(); });
    return rec;
}

int recorder_start(QObject* o, const QString& path) {
    QAudioRecorder* rec = recorder(o);
    // Made absolute so that the target does not depend on how the back end resolves a relative
    // path. A refusal returns before record() is called.
    if (!rec->setOutputLocation(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()))) return -1;
    rec->record();
    // Judges only the moment after record(); a failure that shows up later arrives through the
    // error hook.
    return rec->state() == QMediaRecorder::RecordingState && rec->error() == QMediaRecorder::NoError ? 1 : 0;
}

bool recorder_stop(QObject* o) {
    QAudioRecorder* rec = recorder(o);
    // Read before stop(), which changes it. Stopping an idle recorder thus returns false, and the
    // caller does not wait for a hook that may never come.
    const bool was_recording = rec->state() != QMediaRecorder::StoppedState;
    rec->stop();
    // Loaded or unloaded right after stop() means nothing is left to write; any other status means
    // the file is still being finished.
    return was_recording && rec->status() != QMediaRecorder::LoadedStatus &&
           rec->status() != QMediaRecorder::UnloadedStatus;
}

void warm_up() {
    // The plugins stay loaded: the player made later finds them in Qt's library store.
    const QString player_service = QStringLiteral(Q_MEDIASERVICE_MEDIAPLAYER);
    for (const QString& place : QCoreApplication::libraryPaths()) {
        const QDir services(QDir(place).filePath(QStringLiteral("mediaservice")));
        for (const QString& name : services.entryList(QDir::Files)) {
            QPluginLoader plugin(services.filePath(name));
            const QJsonArray offered =
                plugin.metaData().value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Services")).toArray();
            // The metadata is read without loading the library, so plugins that offer no player
            // are skipped cheaply.
            if (offered.contains(player_service)) plugin.load();
        }
    }
#ifndef _WIN32
    // Only when a player plugin brought GStreamer in. It starts once per process behind a lock
    // of its own, so Qt's start on the UI thread later finds it done.
    if (void* gst = dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_NOLOAD)) {
        using Init = int (*)(int*, char***, void**);
        // gst_init_check reports a failure where gst_init would end the process. The result is
        // dropped, as this is only a head start.
        if (auto init = reinterpret_cast<Init>(dlsym(gst, "gst_init_check"))) init(nullptr, nullptr, nullptr);
        // RTLD_NOLOAD still takes a reference when it finds the library; this gives back that one
        // alone, and the plugin's own keeps GStreamer loaded.
        dlclose(gst);
    }
#endif
}

// Filled by position, so the order must match the fields of MediaBackend. play, pause and stop
// share one signature, and swapping them would compile. The lambdas capture nothing, which lets
// them convert to plain function pointers.
const MediaBackend BACKEND{
    player_new,
    [](QObject* p, const QUrl& url) { player(p)->setMedia(QMediaContent(url)); },
    [](QObject* p) { player(p)->setMedia(QMediaContent()); },
    [](QObject* p) { player(p)->play(); },
    [](QObject* p) { player(p)->pause(); },
    [](QObject* p) { player(p)->stop(); },
    [](QObject* p) { return state_of(player(p)->state()); },
    [](QObject* p) { return player(p)->position(); },
    [](QObject* p, qint64 ms) { player(p)->setPosition(ms); },
    [](QObject* p) { return player(p)->volume(); },
    [](QObject* p, int volume) { player(p)->setVolume(volume); },
    [](QObject* p, int ms) { player(p)->setNotifyInterval(ms); },
    recorder_new,
    recorder_start,
    recorder_stop,
    warm_up,
};

}  // namespace

}  // namespace daza

// C linkage keeps the symbol unmangled, so it can be found under the name in MEDIA_BACKEND_ENTRY.
// The table is static to this module: the caller must not free it, nor use it after unloading the
// module.
extern "C" Q_DECL_EXPORT const daza::MediaBackend* daza_media_backend() { return &daza::BACKEND; }

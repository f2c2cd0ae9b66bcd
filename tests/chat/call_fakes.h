#pragma once
// Test stand-ins for the call dialog's recorder and player: the recorder "records" fixture
// bytes into the clip file, finished once it reports `done`; the player remembers what it
// was given to play.

#include "chat/call_audio.h"
#include "chat/call_dialog.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QPointer>
#include <QTimer>

namespace daza::test {

struct CallFixtures {
    // What the next recorded clip holds, and whether starting a recording fails.
    QByteArray clip = QByteArray("RIFF-clip-");
    bool start_fails = false;
    bool no_recorder = false;
    // Clips carry the name of the dialog's peer after the fixture bytes, and what each
    // side heard is kept as "<peer of the listening dialog> heard <clip>".
    bool tag_clips = false;
    QStringList heard;
    int starts = 0;
    int stops = 0;
    // Every clip handed to a player: its file's bytes at the time.
    QList<QByteArray> played;
};

inline CallFixtures& fixtures() {
    static CallFixtures f;
    return f;
}

// Behaves like the Qt recorder: the file exists, partly written, from the start of a
// recording; stop() returns at once, and the file is complete only when `done` reports it,
// a turn of the event loop later. A recorder deleted in between leaves the partial file.
class FakeRecorder : public ClipRecorder {
public:
    using ClipRecorder::ClipRecorder;
    bool start(const QString& path) override {
        if (fixtures().start_fails) return false;
        ++fixtures().starts;
        _path = path;
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(partial());
        return true;
    }
    void stop() override {
        const QString path = _path;
        _path.clear();
        if (path.isEmpty()) return;
        ++fixtures().stops;
        // What was recorded up to now; the file is finished off and reported in one step.
        QByteArray bytes = fixtures().clip;
        if (fixtures().tag_clips)
            if (auto* d = qobject_cast<CallDialog*>(parent())) bytes += "to-" + d->peer.toUtf8();
        QTimer::singleShot(0, this, [this, path, bytes] {
            QFile f(path);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
            f.close();
            emit done(path);
        });
    }
    // What the file holds while the recording runs.
    static QByteArray partial() { return QByteArray("RIFF-partial"); }

private:
    QString _path;
};

class FakePlayer : public ClipPlayer {
public:
    using ClipPlayer::ClipPlayer;
    void play(const QString& path) override {
        QFile f(path);
        const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
        fixtures().played << bytes;
        if (auto* d = qobject_cast<CallDialog*>(parent()))
            fixtures().heard << d->peer + QStringLiteral(" heard ") + QString::fromUtf8(bytes);
    }
    void release() override {}
};

// Call dialogs made from here on get the fakes (or no recorder).
inline void use_fake_media() {
    fixtures() = CallFixtures();
    call_media().recorder = [](QObject* parent) -> ClipRecorder* {
        return fixtures().no_recorder ? nullptr : new FakeRecorder(parent);
    };
    call_media().player = [](QObject* parent) -> ClipPlayer* { return new FakePlayer(parent); };
}

}  // namespace daza::test

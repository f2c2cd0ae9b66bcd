// The real clip recorder and player on this machine's media back end: a recorded clip is a
// complete small WAV file once the recorder says so, and the player plays it to the end.
#include "chat/call_audio.h"

#include "test_env.h"

#include <QApplication>
#include <QFile>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace daza;

TEST(CallAudio, ARecordedClipIsASmallWavThatPlays) {
    qputenv("QT_GSTREAMER_PLAYBIN_AUDIOSINK", "fakesink");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("call_clip.m4a"));

    std::unique_ptr<ClipRecorder> rec(make_qt_recorder(nullptr));
    if (!rec) GTEST_SKIP() << "this machine offers no audio input to record from";
    QSignalSpy done(rec.get(), &ClipRecorder::done);
    if (!rec->start(path)) GTEST_SKIP() << "the media back end offers a recorder but it would not start here";
    QTest::qWait(1200);
    rec->stop();
    ASSERT_TRUE(done.wait(CLIP_FINISH_MS + 1000) || done.count() == 1);
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done.at(0).at(0).toString(), path);

    QFile clip(path);
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    const QByteArray bytes = clip.readAll();
    clip.close();
    // 16-bit mono PCM at 8 kHz: about 19 KB for 1.2 s, far below the 200,000-byte cap.
    EXPECT_TRUE(bytes.startsWith("RIFF")) << bytes.left(16).toHex().toStdString();
    EXPECT_EQ(bytes.mid(8, 4), QByteArray("WAVE"));
    EXPECT_GT(bytes.size(), 8000);
    EXPECT_LT(bytes.size(), 60000);

    // A second clip into the same file works the same way.
    ASSERT_TRUE(rec->start(path));
    QTest::qWait(300);
    rec->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 2; }, CLIP_FINISH_MS + 1000));

    std::unique_ptr<ClipPlayer> player(make_qt_player(nullptr));
    auto* media = player->findChild<QMediaPlayer*>();
    ASSERT_NE(media, nullptr);
    player->play(path);
    EXPECT_TRUE(QTest::qWaitFor([&] { return media->mediaStatus() == QMediaPlayer::EndOfMedia; }, 30000))
        << "status " << media->mediaStatus() << " error " << media->errorString().toStdString();
    EXPECT_EQ(media->error(), QMediaPlayer::NoError);
    // Letting go of the file allows it to be written again.
    player->release();
    QFile again(path);
    EXPECT_TRUE(again.open(QIODevice::WriteOnly | QIODevice::Truncate));
}

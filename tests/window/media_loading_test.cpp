// The program's media port: Qt Multimedia (in its own module) is loaded with the player's
// first use, not with the window, and the port then reports what the player does.
#include "window/media_port.h"

#include "support/fresh_process.h"
#include "test_env.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

using namespace daza;

namespace {

bool multimedia_loaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libQt5Multimedia.so");
}

// A quarter of a second of silence: 16-bit mono PCM at 8 kHz in WAV.
QByteArray silent_wav() {
    const quint32 data = 2000 * 2;
    QByteArray b;
    auto u32 = [&b](quint32 v) {
        for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&b](quint16 v) {
        b.append(char(v & 0xFF));
        b.append(char(v >> 8));
    };
    b.append("RIFF");
    u32(36 + data);
    b.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    b.append("data");
    u32(data);
    b.append(QByteArray(int(data), '\0'));
    return b;
}

}  // namespace

TEST(MediaLoading, QtMultimediaArrivesWithThePlayersFirstUseAndKeepsTheVolumeSetBefore) {
    if (!daza::test::in_fresh_process()) return;
    std::unique_ptr<MediaPort> port(make_media_port(nullptr));
    ASSERT_NE(port, nullptr);
    EXPECT_FALSE(multimedia_loaded());
    port->set_volume(35);
    port->set_notify_interval(100);
    EXPECT_EQ(port->volume(), 35);
    EXPECT_EQ(port->state(), MediaPort::Stopped);
    EXPECT_EQ(port->position(), 0);
    EXPECT_FALSE(multimedia_loaded());

    // Loaded in the background; the player made when it is done keeps the volume.
    port->prepare();
    ASSERT_TRUE(QTest::qWaitFor(multimedia_loaded, 30000));
    ASSERT_NE(media_backend(), nullptr);
    EXPECT_EQ(port->volume(), 35);
    port->set_volume(60);
    EXPECT_EQ(port->volume(), 60);
}

TEST(MediaLoading, ThePortReportsPlayingTheEndAndUnreadableMedia) {
    qputenv("QT_GSTREAMER_PLAYBIN_AUDIOSINK", "fakesink");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath(QStringLiteral("quiet.wav"));
    const QString bad = dir.filePath(QStringLiteral("broken.wav"));
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(silent_wav());
        QFile g(bad);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(QByteArray("RIFF????WAVEnot a sound at all"));
    }

    std::unique_ptr<MediaPort> port(make_media_port(nullptr));
    QSignalSpy states(port.get(), &MediaPort::stateChanged);
    QSignalSpy statuses(port.get(), &MediaPort::mediaStatusChanged);
    QSignalSpy errors(port.get(), &MediaPort::error);
    QSignalSpy unplayable(port.get(), &MediaPort::unplayable);

    // Played at once, while the backend may still be loading in the background.
    port->prepare();
    port->set_media(QUrl::fromLocalFile(good));
    port->play();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QList<QVariant>& s : std::as_const(statuses))
                if (s.at(0).toInt() == MediaPort::EndOfMedia) return true;
            return !errors.isEmpty();
        },
        30000));
    ASSERT_TRUE(errors.isEmpty()) << "the media back end could not play a plain WAV file";
    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(states.first().at(0).toInt(), int(MediaPort::Playing));
    EXPECT_TRUE(QTest::qWaitFor([&] { return port->state() == MediaPort::Stopped; }, 30000));

    port->set_media(QUrl::fromLocalFile(bad));
    port->play();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 30000));
    EXPECT_EQ(unplayable.count(), 1);
}

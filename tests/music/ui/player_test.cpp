// The window's player against a fake media player and the stand-in service.
#include "ui_gap.h"
#include "base/text.h"
#include "music/catalog.h"
#include "music/track_row.h"
#include "window/helpers.h"
#include "music_data/audio_cache.h"
#include "service/daza_api.h"
#include "lang/i18n.h"
#include "standin/standin.h"
#include "test_env.h"
#include "transport/data_dir.h"
#include "transport/session.h"
#include "window/daza_window.h"
#include "window/flower_mark.h"
#include "window/media_port.h"
#include "window/player_widgets.h"
#include "window/picture.h"
#include "support/picture_bomb.h"

#include <QDir>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace daza;
using daza::standin::Answer;
using daza::standin::StandIn;

namespace {

// Reports whatever a test tells it to, and remembers what it was asked to do.
class FakePort : public MediaPort {
public:
    using MediaPort::MediaPort;
    void stop() override {
        calls << QStringLiteral("stop");
        set_state(Stopped);
    }
    void set_media(const QUrl& url) override {
        calls << QStringLiteral("media");
        media << url;
    }
    void play() override {
        calls << QStringLiteral("play");
        set_state(Playing);
    }
    void pause() override {
        calls << QStringLiteral("pause");
        set_state(Paused);
    }
    State state() const override { return _state; }
    qint64 position() const override { return pos; }
    void set_position(qint64 ms) override { seeks << ms; }
    void set_volume(int v) override { vol = v; }
    int volume() const override { return vol; }
    void set_notify_interval(int ms) override { interval = ms; }

    void set_state(State s) {
        _state = s;
        emit stateChanged(s);
    }

    State _state = Stopped;
    qint64 pos = 0;
    int vol = -1;
    int interval = 0;
    QStringList calls;
    QList<QUrl> media;
    QList<qint64> seeks;
};

FakePort* g_port = nullptr;

void put_file(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(9000, 'a'));
}

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::fresh_appdata();
        server = std::make_unique<StandIn>();
        ASSERT_TRUE(server->start());
        setenv("DAZA_BASE_OVERRIDE", server->origin().c_str(), 1);
        set_media_port_maker([](QObject* parent) { return g_port = new FakePort(parent); });
    }
    void TearDown() override {
        close_window();
        set_media_port_maker({});
        server.reset();
        unsetenv("DAZA_BASE_OVERRIDE");
    }
    // Lets every job of the window end first: a window closed under a running job keeps
    // its service client alive on purpose.
    void close_window() {
        if (win) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return win->_jobs.isEmpty(); }, 30000));
        }
        win.reset();
    }
    void open(const Json& session = Json::object()) {
        if (!session.empty()) save_session(session);
        win = std::make_unique<DazaWindow>([](const QString& key, DazaWindow&) -> QWidget* {
            if (key == QLatin1String("tonight"))
                return new Catalog(t("tonight"), t("tonight"), t("same_account"), t("search"), true);
            if (key == QLatin1String("search"))
                return new Catalog(t("search"), t("search"), t("radio_brand"), t("search"), false);
            return nullptr;
        });
        port = g_port;
    }
    Catalog* tonight() const { return dynamic_cast<Catalog*>(win->tonight); }
    Catalog* found() const { return dynamic_cast<Catalog*>(win->search); }
    bool shelf_in() {
        return QTest::qWaitFor([&] { return tonight()->_rows.size() >= 6; }, 30000);
    }
    static Track track(const std::string& id, const std::string& url, const std::string& photo = {}) {
        Track t;
        t.id = qs(id);
        t.title = qs("T " + id);
        t.artist = qs("A " + id);
        t.url = qs(url);
        t.photo = qs(photo);
        t.source = QStringLiteral("Tonight");
        return t;
    }
    QList<Track> queue_of(int n) {
        QList<Track> q;
        for (int i = 0; i < n; ++i) q << track(std::to_string(i), server->url("/music/audio/1.mp3").toStdString());
        return q;
    }
    QString status() const { return win->status->text(); }
    // No cover waits, is about to start or runs.
    bool covers_idle() const {
        return win->_cover_running.isEmpty() && win->_cover_q.isEmpty() && !win->_cover_pump_due;
    }

    std::unique_ptr<StandIn> server;
    std::unique_ptr<DazaWindow> win;
    FakePort* port = nullptr;
};

TEST_F(PlayerTest, BarStartsQuietAndTheShelfArrivesCounted) {
    open();
    EXPECT_EQ(win->seek->minimum(), 0);
    EXPECT_EQ(win->seek->maximum(), 0);
    EXPECT_EQ(win->time_now->text(), "0:00");
    EXPECT_EQ(win->time_end->text(), "0:00");
    EXPECT_EQ(win->now_title->text(), t("quiet"));
    EXPECT_EQ(win->now_artist->text(), t("pick_piece"));
    EXPECT_TRUE(win->play_flower->isHidden());
    EXPECT_EQ(port->interval, 200);
    EXPECT_EQ(status(), QStringLiteral("Opening the shelf…"));
    ASSERT_TRUE(shelf_in());
    EXPECT_EQ(status(), fa_digits(QString::number(tonight()->_rows.size())) + " " + t("shelf_count"));
    // Every cover on the shelf arrives (one shelf track has none).
    auto with_cover = [&] {
        int n = 0;
        for (auto* row : tonight()->_rows) n += row->cover->text().isEmpty();
        return n;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return with_cover() == 7; }, 30000));
    EXPECT_EQ(with_cover(), 7);
}

TEST_F(PlayerTest, VolumeStartsFromTheSession) {
    struct Case {
        Json stored;
        int volume;
    } cases[] = {{Json(), 72}, {0, 72}, {40, 40}, {"abc", 72}, {150, 100}, {"35", 35}};
    for (const Case& c : cases) {
        close_window();
        test::fresh_appdata();
        Json s = Json::object();
        s["lang"] = "en";
        if (!c.stored.is_null()) s["volume"] = c.stored;
        open(s);
        EXPECT_EQ(win->vol->value(), c.volume) << c.stored.dump();
        EXPECT_EQ(port->vol, c.volume) << c.stored.dump();
        // Setting the first value wrote nothing.
        const Json v = win->api().session_get("volume");
        EXPECT_EQ(v, c.stored) << c.stored.dump();
    }
    win->vol->setValue(40);
    EXPECT_EQ(port->vol, 40);
    EXPECT_EQ(win->api().session_get("volume"), Json(40));
    win->close();
    QFile f(session_path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(Json::parse(f.readAll().toStdString())["volume"], Json(40));
}

TEST_F(PlayerTest, TimeTexts) {
    struct Case {
        qint64 ms;
        const char* text;
    } cases[] = {{0, "0:00"},       {999, "0:00"},       {59999, "0:59"},     {61000, "1:01"},
                 {3599999, "59:59"}, {3600000, "60:00"}, {-5000, "0:00"}};
    for (const Case& c : cases) EXPECT_EQ(DazaWindow::_ms(c.ms), QString::fromLatin1(c.text)) << c.ms;
}

TEST_F(PlayerTest, PreviousAndNextFollowThePositionAndTheQueue) {
    open();
    // Nothing started: toggle does nothing, next tells the end.
    win->_toggle();
    EXPECT_TRUE(port->calls.isEmpty());
    win->_next();
    EXPECT_EQ(status(), "That was the last piece.");

    const QList<Track> q = queue_of(3);
    struct Case {
        int at;
        qint64 pos;
        bool next;
        bool automatic;
        int index_after;
        bool restarted;
        const char* status;  // nullptr: left as it was
    } cases[] = {
        {1, 3001, false, false, 1, true, nullptr},  {1, 3000, false, false, 0, false, nullptr},
        {0, 0, false, false, 0, false, nullptr},     {0, 2000, true, false, 1, false, nullptr},
        {2, 0, true, false, 2, false, "That was the last piece."}, {2, 0, true, true, 2, false, nullptr},
    };
    for (const Case& c : cases) {
        win->_play(q[c.at], q);
        ASSERT_EQ(win->_qindex, c.at);
        port->pos = c.pos;
        port->seeks.clear();
        win->_set_status(QStringLiteral("before"));
        const int gen = win->_gen;
        if (c.next)
            win->_next(c.automatic);
        else
            win->_prev();
        EXPECT_EQ(win->_qindex, c.index_after) << c.at << " " << c.pos;
        EXPECT_EQ(!port->seeks.isEmpty(), c.restarted) << c.at << " " << c.pos;
        EXPECT_EQ(win->_gen != gen, c.index_after != c.at) << c.at;
        EXPECT_EQ(status(), c.status ? QString::fromLatin1(c.status) : QStringLiteral("before")) << c.at;
    }

    // A picked id that occurs twice: the first place; an id not in the list: 0.
    QList<Track> twice = q;
    twice << q[1];
    win->_play(twice[3], twice);
    EXPECT_EQ(win->_qindex, 1);
    win->_play(track("stranger", q[0].url.toStdString()), q);
    EXPECT_EQ(win->_qindex, 0);

    // The end of a piece moves on by itself.
    emit port->mediaStatusChanged(MediaPort::EndOfMedia);
    EXPECT_EQ(win->_qindex, 1);
}

TEST_F(PlayerTest, StreamModeLeavesTheQueueAlone) {
    open();
    const QList<Track> q = queue_of(2);
    win->_play(q[0], q);
    const QString stream = server->url("/music/audio/2.mp3");
    win->play_stream(QString(), QString(), stream);
    EXPECT_FALSE(win->prev_btn->isEnabled());
    EXPECT_FALSE(win->next_btn->isEnabled());
    EXPECT_EQ(win->now_artist->text(), QString::fromUtf8(u8"\u200ERadio"));
    EXPECT_EQ(win->disc->_letter, "R");
    EXPECT_FALSE(win->disc->has_cover());
    EXPECT_EQ(status(), "Radio");
    EXPECT_EQ(port->media.back(), QUrl(stream));
    EXPECT_TRUE(win->_queue.isEmpty());
    EXPECT_FALSE(win->_current);
    port->pos = 9000;
    port->seeks.clear();
    win->_prev();
    win->_next();
    emit port->mediaStatusChanged(MediaPort::EndOfMedia);
    EXPECT_TRUE(port->seeks.isEmpty());
    EXPECT_EQ(status(), "Radio");
    // Space and the play button pause and resume the stream.
    win->_toggle();
    EXPECT_EQ(port->calls.back(), "pause");
    win->_toggle();
    EXPECT_EQ(port->calls.back(), "play");
    EXPECT_TRUE(win->play_btn->_playing);
    // Picking a track again brings the buttons back.
    win->_play(q[1], q);
    EXPECT_TRUE(win->prev_btn->isEnabled());
    EXPECT_TRUE(win->next_btn->isEnabled());
}

TEST_F(PlayerTest, OnlyTheNewestPickReachesTheBarAndBothLandInTheCache) {
    open();
    ASSERT_TRUE(shelf_in());
    const std::string slow = "/slow/first.mp3";
    std::string body(40000, 'x');
    body[0] = 'I';
    Answer a = Answer::bytes(200, body, "audio/mpeg");
    a.delay = std::chrono::milliseconds(1500);
    server->script(slow, a);
    const Track first = track("s1", server->url(slow).toStdString());
    const Track second = track("s2", server->url("/music/audio/2.mp3").toStdString());
    win->_play(first, {first, second});
    win->_play(second, {first, second});
    ASSERT_TRUE(QTest::qWaitFor([&] { return port->media.size() == 1; }, 30000));
    EXPECT_EQ(port->media[0], QUrl::fromLocalFile(cache_file(second.url)));
    EXPECT_EQ(win->now_artist->text(), QString::fromUtf8(u8"\u200EA s2"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(cache_file(first.url)).size() == 40000; }, 30000));
    QTest::qWait(200);
    EXPECT_EQ(port->media.size(), 1);
    EXPECT_EQ(win->now_artist->text(), QString::fromUtf8(u8"\u200EA s2"));

    // Played again: from the cache, no request.
    server->clear_received();
    win->_play(second, {first, second});
    ASSERT_TRUE(QTest::qWaitFor([&] { return port->media.size() == 2; }, 30000));
    EXPECT_TRUE(server->received().empty());
}

TEST_F(PlayerTest, FailuresShowOnTheStatusLine) {
    open();
    ASSERT_TRUE(shelf_in());
    struct Case {
        const char* path;
        const char* status;
    } cases[] = {{"/music/audio/page.mp3", "That link was not a song."},
                 {"/music/audio/tiny.mp3", "The song came back too small to play."}};
    for (const Case& c : cases) {
        Track t = track("bad", server->url(c.path).toStdString());
        t.artist.clear();
        win->_play(t, {t});
        ASSERT_TRUE(QTest::qWaitFor([&] { return status() == QString::fromLatin1(c.status); }, 30000)) << c.path;
        EXPECT_TRUE(win->status->styleSheet().contains("#C47A6A"));
        EXPECT_EQ(win->now_artist->text(), QString::fromUtf8(u8"\u200ETonight"));
    }
    emit port->error();
    EXPECT_EQ(status(), t("track_failed"));
}

// A track that fails before it reaches the player leaves the one that was playing in it: the bar
// shows that one again, so that its title, its times and Play all speak of the same song.
TEST_F(PlayerTest, AfterAFailedTrackTheBarShowsTheSongThePlayerHolds) {
    open();
    ASSERT_TRUE(shelf_in());
    QList<Track> q = queue_of(3);
    q[1].url = server->url("/music/audio/page.mp3");
    win->_play(q[0], q);
    ASSERT_TRUE(QTest::qWaitFor([&] { return port->media.size() == 1; }, 30000));
    emit port->durationChanged(3 * 60 * 1000 + 5000);
    emit port->positionChanged(42000);
    const QUrl first = port->media.last();

    win->_play(q[1], q);
    ASSERT_TRUE(QTest::qWaitFor([&] { return status() == QStringLiteral("That link was not a song."); }, 30000));
    EXPECT_EQ(port->media.size(), 1);
    EXPECT_TRUE(win->now_title->text().contains(q[0].title)) << win->now_title->text().toStdString();
    EXPECT_TRUE(win->now_artist->text().contains(q[0].artist)) << win->now_artist->text().toStdString();
    EXPECT_EQ(win->time_now->text(), QStringLiteral("0:42"));
    EXPECT_EQ(win->time_end->text(), QStringLiteral("3:05"));
    ASSERT_TRUE(win->now_playing().has_value());
    EXPECT_EQ(win->now_playing()->id, q[0].id);
    // Play goes on with the same song.
    win->_toggle();
    win->_toggle();
    EXPECT_EQ(port->media.size(), 1);
    EXPECT_EQ(port->media.last(), first);
    EXPECT_EQ(port->state(), MediaPort::Playing);
    EXPECT_TRUE(win->play_btn->_playing);
}

// Next and previous move on from a track that failed to open, to the tracks on either side of
// it, whether a song or a stream was playing before; the failed one is not fetched again.
TEST_F(PlayerTest, NextAndPreviousAfterABrokenTrackReachTheTracksBeyondIt) {
    open();
    ASSERT_TRUE(shelf_in());
    QList<Track> q;
    for (const char* audio : {"1.mp3", "2.mp3", "page.mp3", "3.mp3"})
        q << track(std::to_string(q.size()), server->url(std::string("/music/audio/") + audio).toStdString());
    struct Case {
        const char* what;
        bool stream_before;  // a stream plays when the broken track is picked, else q[0]
        bool next;           // Next, else Previous
        int reached;
    } cases[] = {
        {"next after a song", false, true, 3},
        {"previous after a song", false, false, 1},
        {"next after a stream", true, true, 3},
        {"previous after a stream", true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int loaded = port->media.size();
        if (c.stream_before) {
            win->play_stream(QStringLiteral("Night FM"), QString(), server->url("/music/audio/7.mp3"));
        } else {
            win->_play(q[0], q);
            ASSERT_TRUE(QTest::qWaitFor([&] { return port->media.size() == loaded + 1; }, 30000));
        }
        const QUrl before = port->media.last();
        // Within the first seconds of the song that plays: Previous steps back rather than
        // starting it again.
        port->pos = 1000;
        win->_set_status(QStringLiteral("before"));
        server->clear_received();
        win->_play(q[2], q);
        ASSERT_TRUE(QTest::qWaitFor([&] { return status() == QStringLiteral("That link was not a song."); }, 30000));
        // The bar shows what plays, and both steps stay at hand.
        EXPECT_EQ(port->media.last(), before);
        EXPECT_TRUE(win->now_title->text().contains(c.stream_before ? QStringLiteral("Night FM") : q[0].title))
            << win->now_title->text().toStdString();
        EXPECT_TRUE(win->prev_btn->isEnabled());
        EXPECT_TRUE(win->next_btn->isEnabled());

        if (c.next)
            win->next_btn->click();
        else
            win->prev_btn->click();
        const QUrl want = QUrl::fromLocalFile(cache_file(q[c.reached].url));
        ASSERT_TRUE(QTest::qWaitFor([&] { return port->media.last() == want; }, 30000));
        EXPECT_TRUE(win->now_title->text().contains(q[c.reached].title)) << win->now_title->text().toStdString();
        ASSERT_TRUE(win->now_playing().has_value());
        EXPECT_EQ(win->now_playing()->id, q[c.reached].id);
        // The broken link was asked for once, by the pick.
        int asked = 0;
        for (const auto& r : server->received()) asked += r.path == "/music/audio/page.mp3";
        EXPECT_EQ(asked, 1);
    }
}

// A cached song the player cannot decode fails on every play: it leaves the cache, while a
// player that fails for its own reasons (no backend) keeps the file.
TEST_F(PlayerTest, AnUndecodableCachedSongLeavesTheCache) {
    open();
    ASSERT_TRUE(shelf_in());
    const QString url = server->url("/music/audio/1.mp3");
    const Track song = track("c", url.toStdString());
    win->_play(song, {song});
    ASSERT_TRUE(QTest::qWaitFor([&] { return port->media.size() == 1; }, 30000));
    const QString cached = cache_file(url);
    ASSERT_TRUE(QFileInfo::exists(cached));

    emit port->error();  // not the file's fault: it stays
    EXPECT_TRUE(QFileInfo::exists(cached));
    EXPECT_EQ(status(), t("track_failed"));

    emit port->error();
    emit port->unplayable();
    EXPECT_FALSE(QFileInfo::exists(cached));
    EXPECT_EQ(status(), t("song_unplayable"));
    EXPECT_TRUE(port->media.last().isEmpty());  // the player let go of the file first

    // Played from the library, the same; a file outside the cache is never deleted.
    put_file(cached);
    win->play_stream(QStringLiteral("c"), QString(), QUrl::fromLocalFile(cached).toString());
    emit port->unplayable();
    EXPECT_FALSE(QFileInfo::exists(cached));
    const QString outside = QDir(test::temp_root()).filePath(QFileInfo(cached).fileName());
    put_file(outside);
    win->play_stream(QStringLiteral("o"), QString(), QUrl::fromLocalFile(outside).toString());
    emit port->unplayable();
    EXPECT_TRUE(QFileInfo::exists(outside));
    QFile::remove(outside);
}

// Quitting during a download left "<name>.<tag>.part": the next start clears it.
TEST_F(PlayerTest, PartialDownloadsAreClearedAtStart) {
    const QString cache = cache_dir();
    const QString part = QDir(cache).filePath(QStringLiteral("0123456789abcdef01234567.mp3.7.part"));
    const QString song = QDir(cache).filePath(QStringLiteral("0123456789abcdef01234567.mp3"));
    put_file(part);
    put_file(song);
    open();
    EXPECT_FALSE(QFileInfo::exists(part));
    EXPECT_TRUE(QFileInfo::exists(song));
}

TEST_F(PlayerTest, ProgressShowsOnTheArtistLine) {
    open();
    ASSERT_TRUE(shelf_in());
    Answer a = Answer::bytes(200, std::string(400000, 'y'), "audio/mpeg");
    a.drip = std::chrono::milliseconds(200);
    server->script("/drip.mp3", a);
    const Track d = track("d", server->url("/drip.mp3").toStdString());
    QStringList seen;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (seen.isEmpty() || seen.back() != win->now_artist->text()) seen << win->now_artist->text();
    });
    probe.start(5);
    win->_play(d, {d});
    EXPECT_EQ(win->now_artist->text(), _pin_left(t("opening")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !port->media.isEmpty(); }, 30000));
    probe.stop();
    bool percent = false;
    for (const QString& s : seen) percent = percent || s.startsWith(QString::fromUtf8(u8"\u200EOpening · "));
    EXPECT_TRUE(percent) << seen.join(" | ").toStdString();
}

TEST_F(PlayerTest, SearchBlankAndFound) {
    open();
    ASSERT_TRUE(shelf_in());
    server->clear_received();
    win->_search(QString());
    EXPECT_EQ(status(), t("type_name"));
    EXPECT_TRUE(win->status->styleSheet().contains("#C47A6A"));
    QTest::qWait(100);
    EXPECT_FALSE(server->last("/api2/search"));
    win->_search(QStringLiteral("x"));
    EXPECT_FALSE(found()->action->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return found()->action->isEnabled(); }, 30000));
    EXPECT_EQ(win->stack->currentWidget(), win->search);
    EXPECT_EQ(status(), fa_digits(QString::number(found()->_rows.size())) + " " + t("search_count"));
    EXPECT_GT(found()->_rows.size(), 0);
}

TEST_F(PlayerTest, CoversAreReadOffTheWindowAndABombIsRefused) {
    open();
    ASSERT_TRUE(shelf_in());
    ASSERT_TRUE(QTest::qWaitFor([&] { return covers_idle(); }, 30000));
    QMap<QString, QImage> ready;
    QObject watch;  // the answers are recorded only while this test's locals live
    QObject::connect(win.get(), &DazaWindow::_cover_ready, &watch,
                     [&](const QString& url, const QImage& image) { ready.insert(url, image); });
    auto png = [](int w, int h) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::darkGreen);
        QByteArray out;
        QBuffer buf(&out);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        return std::string(out.constData(), size_t(out.size()));
    };
    const QByteArray& bomb = test::shared_png_bomb();
    server->script("/cov/bomb", Answer::bytes(200, std::string(bomb.constData(), size_t(bomb.size())), "image/png"));
    server->script("/cov/big", Answer::bytes(200, png(2000, 1000), "image/png"));
    server->script("/cov/small", Answer::bytes(200, png(50, 40), "image/png"));

    // The window keeps turning while the covers are read: the longest pause between two
    // ticks of a 10 ms timer is measured (decoding the bomb here took seconds).
    test::UiGapProbe gap;
    for (const char* path : {"/cov/bomb", "/cov/big", "/cov/small"}) win->_want_cover(server->url(path));
    ASSERT_TRUE(QTest::qWaitFor([&] { return win->_cover_running.isEmpty() && win->_cover_q.isEmpty(); }, 30000));
    gap.stop();
    EXPECT_LT(gap.longest(), 1000);

    ASSERT_EQ(ready.size(), 3);
    EXPECT_TRUE(ready.value(server->url("/cov/bomb")).isNull());
    EXPECT_TRUE(win->_cover_failed.contains(server->url("/cov/bomb")));
    // Read no larger than a cover is ever shown, and a small one as it is.
    EXPECT_EQ(ready.value(server->url("/cov/big")).size(), QSize(COVER_READ_SIDE, COVER_READ_SIDE / 2));
    EXPECT_EQ(ready.value(server->url("/cov/small")).size(), QSize(50, 40));
}

TEST_F(PlayerTest, AtMostFourCoversInFlight) {
    open();
    ASSERT_TRUE(shelf_in());
    ASSERT_TRUE(QTest::qWaitFor([&] { return covers_idle(); }, 30000));
    // Every reply waits until the test lets it go.
    for (int i = 0; i < 6; ++i) {
        server->script("/cov/" + std::to_string(i), Answer::bytes(200, "not a picture", "image/png"));
        server->hold("/cov/" + std::to_string(i));
    }
    server->clear_received();
    for (int i = 0; i < 6; ++i) win->_want_cover(server->url("/cov/" + std::to_string(i)));
    win->_want_cover(server->url("/cov/0"));  // asked twice: still one fetch
    EXPECT_EQ(win->_cover_active, 4);
    EXPECT_EQ(win->_cover_q.size(), 2);
    ASSERT_TRUE(server->wait_received(4, std::chrono::seconds(30)));
    QTest::qWait(300);
    EXPECT_EQ(server->received().size(), 4u);
    for (int i = 0; i < 6; ++i) server->release_held("/cov/" + std::to_string(i));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->received().size() == 6 && win->_cover_running.isEmpty(); }, 30000));
    QTest::qWait(200);
    EXPECT_EQ(server->received().size(), 6u);
    // Failed ones are not fetched again.
    win->_want_cover(server->url("/cov/3"));
    EXPECT_EQ(win->_cover_active, 0);
}

// A cover that drips holds its place only a while: four of them do not keep the others
// from being fetched, and each ends by its total limit.
TEST_F(PlayerTest, FourDrippingCoversDoNotStopTheOthers) {
    open();
    ASSERT_TRUE(shelf_in());
    ASSERT_TRUE(QTest::qWaitFor([&] { return covers_idle(); }, 30000));
    set_audio_timeouts(40, 12, 8);
    QMap<QString, QImage> ready;
    QObject watch;  // the answers are recorded only while this test's locals live
    QObject::connect(win.get(), &DazaWindow::_cover_ready, &watch,
                     [&](const QString& url, const QImage& image) { ready.insert(url, image); });
    QImage small(40, 40, QImage::Format_RGB32);
    small.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    small.save(&buf, "PNG");
    auto cover = [&](int n) { return server->url("/cov/" + std::to_string(n)); };
    for (int n = 1; n <= 6; ++n) {
        Answer a = Answer::bytes(200, png.toStdString(), "image/png");
        // One byte every 200 ms, never finishing: no wait for data ever passes the time-out.
        if (n == 1 || n == 2 || n == 4 || n == 5) a.trickle = std::chrono::milliseconds(200);
        server->script("/cov/" + std::to_string(n), a);
    }
    for (int n = 1; n <= 6; ++n) win->_want_cover(cover(n));
    auto dripping = [&] {
        int n = 0;
        for (int k : {1, 2, 4, 5}) n += win->_cover_running.contains(cover(k));
        return n;
    };
    // The sixth arrives while the four still drip.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready.contains(cover(6)); }, 30000));
    EXPECT_EQ(dripping(), 4);
    EXPECT_EQ(ready.value(cover(3)).size(), QSize(40, 40));
    EXPECT_EQ(ready.value(cover(6)).size(), QSize(40, 40));
    // The dripping ones end by their total limit, as failures.
    ASSERT_TRUE(QTest::qWaitFor([&] { return win->_cover_running.isEmpty(); }, 60000));
    for (int k : {1, 2, 4, 5}) EXPECT_TRUE(ready.value(cover(k)).isNull()) << k;
    EXPECT_EQ(win->_cover_active, 0);
    set_audio_timeouts(40, 12);
}

// Covers are kept at the size a row shows, for the rows near the view: a shelf of 1,000
// tracks with a cover each holds about what the same shelf with seven covers holds, and
// every row on show shows its own track's cover, also after scrolling back.
TEST_F(PlayerTest, CoversFollowTheScreenNotTheShelf) {
    qint64 held[2] = {0, 0};
    for (int own : {0, 1000}) {
        SCOPED_TRACE(own);
        close_window();
        server.reset();
        standin::Options o;
        o.shelf_tracks = 1000;
        o.own_covers = own;
        server = std::make_unique<StandIn>(o);
        ASSERT_TRUE(server->start());
        setenv("DAZA_BASE_OVERRIDE", server->origin().c_str(), 1);
        open();
        win->resize(1120, 680);
        win->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return tonight()->pool->count() == 1000; }, 30000));
        // Covers only rows asked for are read at twice a row's size, not at the record's.
        int widest = 0;
        QObject watch;  // the answers are recorded only while this pass's locals live
        QObject::connect(win.get(), &DazaWindow::_cover_ready, &watch,
                         [&](const QString&, const QImage& image) { widest = std::max(widest, image.width()); });
        win->_page(0);
        Catalog* c = tonight();
        // Every row on show has the cover of its own track.
        auto covered = [&] {
            for (TrackRow* row : c->_rows) {
                if (row->track.photo.isEmpty()) continue;
                const QPixmap* kept = c->_round.object(row->track.photo);
                const QPixmap shown = row->cover->pixmap(Qt::ReturnByValue);
                if (!kept || shown.isNull() || shown.cacheKey() != kept->cacheKey())
                    return false;
            }
            return true;
        };
        QScrollBar* bar = c->scroll->verticalScrollBar();
        for (;;) {
            ASSERT_TRUE(QTest::qWaitFor(covered, 30000)) << bar->value();
            if (bar->value() >= bar->maximum()) break;
            // Two screens a step: the rows passed over are not fetched at all.
            bar->setValue(bar->value() + 2 * bar->pageStep());
        }
        held[own ? 1 : 0] = win->_cover_bytes();
        EXPECT_GT(widest, 0);
        EXPECT_LE(widest, DazaWindow::ROW_COVER_READ_SIDE);
        EXPECT_LE(c->cover_bytes(), Catalog::ROW_COVER_BYTES_MAX);
        bar->setValue(0);
        EXPECT_TRUE(QTest::qWaitFor(covered, 30000));
        EXPECT_EQ(c->_rows.first()->track.id, QStringLiteral("tn1"));
    }
    std::printf("cover bytes held: shelf of 7 covers %lld, a cover a track %lld\n", static_cast<long long>(held[0]),
                static_cast<long long>(held[1]));
    EXPECT_LT(held[1] - held[0], 60LL * 1024 * 1024);
    EXPECT_LE(held[1], 2LL * Catalog::ROW_COVER_BYTES_MAX + qint64(COVER_READ_SIDE) * COVER_READ_SIDE * 4);
}

}  // namespace

namespace {

TEST_F(PlayerTest, TheInterfaceKeepsMovingDuringALargeDownload) {
    open();
    ASSERT_TRUE(shelf_in());
    Answer a = Answer::bytes(200, std::string(30 << 20, 'z'), "audio/mpeg");
    server->script("/large.mp3", a);
    const Track big = track("big", server->url("/large.mp3").toStdString());
    QElapsedTimer clock;
    qint64 last = 0, worst = 0;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    win->_play(big, {big});
    clock.start();
    probe.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !port->media.isEmpty(); }, 60000));
    probe.stop();
    std::printf("largest gap between UI ticks during the download: %lld ms\n", static_cast<long long>(worst));
    // The download takes seconds; done on the UI thread it would stall the probe for all of
    // them. The bound leaves room for a busy test machine; the figure itself is printed.
    EXPECT_LT(worst, 1000);
}

// The program's own media player (GStreamer, sound to a fake sink).
class RealPlayerTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        set_media_port_maker({});
    }
};

TEST_F(RealPlayerTest, ATrackPlaysToItsEndAndTheNextOneStarts) {
    open();
    ASSERT_TRUE(shelf_in());
    const QList<Track> shelf = tonight()->_shown;
    bool seen_playing = false;
    QObject listening;  // ends the connection with this test's body
    QObject::connect(win->player, &MediaPort::stateChanged, &listening,
                     [&](int s) { seen_playing = seen_playing || s == MediaPort::Playing; });
    win->_play(shelf[0], shelf);
    ASSERT_TRUE(QTest::qWaitFor([&] { return win->_qindex >= 1; }, 30000)) << win->status->text().toStdString();
    EXPECT_TRUE(seen_playing);
    EXPECT_NE(win->time_end->text(), "0:00");
}

}  // namespace

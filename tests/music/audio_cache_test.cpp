/*
 * Exercises the on-disk song cache and the downloads that fill it, against a local scripted HTTP
 * server. An address is hashed into a file name; a big enough file there is used without a
 * request, and otherwise the body goes into a ".part" file that becomes the song only when the
 * transfer passes its checks. Tests script an answer, run the download through the fixture, then
 * compare the error text, the files left in the cache folder and the log. Time limits, the size
 * cap and the quitting state are shared settings, so tests that change them depend on their being
 * put back.
 */
#include "music_data/audio_cache.h"
#include "transport/constants.h"
#include "transport/http.h"

#include "music_fixture.h"
#include "lang/i18n.h"
#include "test_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <thread>
#include <vector>

using daza::standin::Answer;
using namespace daza::test;

namespace {

// The body repeats the letters a to s, and only the first byte is chosen by the caller. Since
// 65536 is not a multiple of 19, pieces of 64 KiB start at different letters, so swapped
// neighbours show up when contents are compared.
std::string audio_bytes(size_t n, char first = 'I') {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 19);
    // An empty body has no first byte to set.
    if (n) s[0] = first;
    return s;
}

// A file that cannot be opened reads as empty, so tests that must tell a missing file from an
// empty one check for its existence.
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed assertion leaves only this helper, and the calling test goes on. Truncating matters
// because a shorter text written over a longer file would otherwise keep the old tail, and file
// size decides a cache hit.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Files in the cache folder whose names end in ".part".
QStringList parts_left() { return QDir(daza::cache_dir()).entryList({QStringLiteral("*.part")}, QDir::Files); }

class AudioCacheTest : public MusicTest {
protected:
    // The waits are shared by all downloads, so a test that shortens them would pass its short
    // limits on to the next one.
    void TearDown() override {
        daza::set_audio_timeouts(40, 12);
        MusicTest::TearDown();
    }
    QString url(const std::string& path) const { return server->url(path); }

    // Downloads and records every progress value.
    QString fetch(const QString& u, const QString& dest, std::vector<int>* progress = nullptr,
                  const QString& tag = QStringLiteral("0")) {
        // The callback holds only the pointer, so the vector must live until the download returns.
        // Without a vector the reports are dropped.
        return daza::download(
            u, dest, [progress](int p) { if (progress) progress->push_back(p); }, tag);
    }
};

// The extension is .m4a when that text occurs anywhere in the address, in either case, even in the
// query or before another ending; everything else becomes .mp3. So a.m4a.wav gives .m4a, while
// a.m4 gives .mp3.
TEST_F(AudioCacheTest, CacheFileNameAndExtension) {
    struct Case {
        const char* url;
        const char* ext;
    } cases[] = {
        {"http://127.0.0.1/a.mp3", ".mp3"},   {"http://127.0.0.1/A.M4A", ".m4a"}, {"http://127.0.0.1/a?f=x.m4a", ".m4a"},
        {"http://127.0.0.1/a.m4", ".mp3"},    {"http://127.0.0.1/a.aac", ".mp3"}, {"http://127.0.0.1/a.m4a.wav", ".m4a"},
        {"http://127.0.0.1/song", ".mp3"},
    };
    for (const Case& c : cases) {
        const QString path = daza::cache_file(q(c.url));
        const QString name = QFileInfo(path).fileName();
        // The hash covers the address exactly as written, so two spellings of one address get two
        // files. 24 hex digits plus a four-character extension make the 28 checked below.
        const QString hex = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray(c.url), QCryptographicHash::Sha256).toHex().left(24));
        EXPECT_EQ(name, hex + q(c.ext)) << c.url;
        EXPECT_EQ(name.size(), 28);
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(daza::cache_dir()).absoluteFilePath());
    }
    EXPECT_TRUE(QFileInfo(daza::cache_dir()).isDir());
}

// The two limits differ by one byte: a transfer is kept from 8000 bytes on, but a file counts as a
// hit only above 8000. A song of exactly 8000 bytes is therefore stored and yet fetched again at
// the next call.
TEST_F(AudioCacheTest, HitRuleIsMoreThan8000Bytes) {
    server->script("/song.mp3", Answer::bytes(200, audio_bytes(8000)));
    const QString dest = daza::cache_file(url("/song.mp3"));

    // 8000 bytes already there: not a hit; the new 8000-byte transfer is kept.
    write_file(dest, QByteArray(8000, 'o'));
    EXPECT_EQ(fetch(url("/song.mp3"), dest), dest);
    EXPECT_EQ(server->received().size(), 1u);
    EXPECT_EQ(read_all(dest), QByteArray::fromStdString(audio_bytes(8000)));

    // 8001 bytes, whatever they hold: used as they are, no request, no progress.
    server->clear_received();
    // A body starting with this character would be refused as markup if it came over the network.
    // On a hit only the size matters, so the file is returned without a look at its contents.
    write_file(dest, QByteArray(8001, '<'));
    std::vector<int> progress;
    EXPECT_EQ(fetch(url("/song.mp3"), dest, &progress), dest);
    EXPECT_TRUE(server->received().empty());
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(read_all(dest), QByteArray(8001, '<'));
    EXPECT_TRUE(log_text().contains("FOUND — cache: hit"));
}

TEST_F(AudioCacheTest, TransferSendsTheHeadersAndReportsProgress) {
    const std::string body = audio_bytes(1000000);
    server->script("/big.mp3", Answer::bytes(200, body, "audio/mpeg"));
    const QString dest = daza::cache_file(url("/big.mp3"));
    std::vector<int> progress;
    EXPECT_EQ(fetch(url("/big.mp3"), dest, &progress, QStringLiteral("7")), dest);
    EXPECT_EQ(read_all(dest), QByteArray::fromStdString(body));
    EXPECT_TRUE(parts_left().isEmpty());

    ASSERT_FALSE(progress.empty());
    // The integer division gives 15, a lower bound; the network may cut the body into smaller
    // pieces and cause more reports.
    EXPECT_GE(progress.size(), 1000000u / 65536u);  // one report per piece of at most 64 KiB
    EXPECT_GE(progress.front(), 1);
    EXPECT_EQ(progress.back(), 100);
    // Equal neighbours are allowed, because several small pieces can fall within the same percent.
    for (size_t i = 1; i < progress.size(); ++i) EXPECT_LE(progress[i - 1], progress[i]);

    const auto r = server->last("/big.mp3");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->method, "GET");
    EXPECT_EQ(r->header("Referer"), server->origin() + "/");
    EXPECT_EQ(r->header("Accept"), "*/*");
    EXPECT_EQ(r->header("User-Agent"), daza::UA().toStdString());
    EXPECT_TRUE(log_text().contains("WRITTEN — audio: " + QFileInfo(dest).fileName()));
    // The log names the hashed file but must not contain the song's address.
    EXPECT_FALSE(log_text().contains(url("/big.mp3")));
}

TEST_F(AudioCacheTest, FirstSmallPieceOfALargeFileReportsOne) {
    // 100 bytes arrive first (then a pause), out of 1,000,000: 0 % is shown as 1.
    Answer a = Answer::bytes(200, audio_bytes(1000000));
    a.drip = std::chrono::milliseconds(30);
    server->script("/drip.mp3", a);
    std::vector<int> progress;
    fetch(url("/drip.mp3"), daza::cache_file(url("/drip.mp3")), &progress);
    ASSERT_FALSE(progress.empty());
    EXPECT_GE(progress.front(), 1);
    EXPECT_EQ(progress.back(), 100);
}

TEST_F(AudioCacheTest, NoLengthNoProgress) {
    const std::string body = audio_bytes(50000);
    // The head is written by hand to leave out Content-Length. The closing connection marks the
    // end of the body, so no percentage can be worked out and the callback stays silent, yet the
    // song is kept.
    server->script("/nolen.mp3",
                   Answer::raw_bytes("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nConnection: close\r\n\r\n" + body));
    const QString dest = daza::cache_file(url("/nolen.mp3"));
    std::vector<int> progress;
    EXPECT_EQ(fetch(url("/nolen.mp3"), dest, &progress), dest);
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(read_all(dest).size(), 50000);
}

// The order of the checks shows in the messages. A 404 fails on its status even with a good body,
// and the nine bytes of small-html are called not a song, not too small, so the first byte is
// judged before the size. The cut case has 50000 bytes, well over the minimum, and fails only
// because 100000 were announced.
TEST_F(AudioCacheTest, RefusedBodiesLeaveNoFile) {
    struct Case {
        const char* name;
        Answer answer;
        const char* error;
        const char* logged;
    } cases[] = {
        {"html", Answer::text(200, "<html>" + audio_bytes(20000)), "That link was not a song.", "FAILED — open: not audio"},
        {"small-html", Answer::text(200, "<p>no</p>"), "That link was not a song.", "FAILED — open: not audio"},
        {"json", Answer::text(200, "{\"detail\": \"gone\"}"), "That link was not a song.", "FAILED — open: not audio"},
        {"array", Answer::text(200, "[1, 2]" + audio_bytes(9000)), "That link was not a song.", "FAILED — open: not audio"},
        {"small", Answer::bytes(200, audio_bytes(5000)), "The song came back too small to play.", "FAILED — open: short file"},
        {"empty", Answer::bytes(200, ""), "The song came back too small to play.", "FAILED — open: short file"},
        {"7999", Answer::bytes(200, audio_bytes(7999)), "The song came back too small to play.", "FAILED — open: short file"},
        {"404", Answer::bytes(404, audio_bytes(20000)), "The song did not come through.", "FAILED — open: http 404"},
        {"cut", Answer::raw_bytes("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n" + audio_bytes(50000)),
         "The song did not come through.", "FAILED — open: cut short"},
    };
    for (const Case& c : cases) {
        // Each case has its own address and so its own cache file, which keeps one case from
        // finding what another left behind.
        const std::string path = std::string("/") + c.name + ".mp3";
        server->script(path, c.answer);
        const QString dest = daza::cache_file(url(path));
        EXPECT_EQ(failure_of([&] { fetch(url(path), dest); }), c.error) << c.name;
        EXPECT_FALSE(QFileInfo::exists(dest)) << c.name;
        EXPECT_TRUE(parts_left().isEmpty()) << c.name;
        EXPECT_TRUE(log_text().contains(q(c.logged))) << c.name;
    }
}

// A body past the download cap stops there, announced or endless: no song, no partial file.
TEST_F(AudioCacheTest, BodiesOverTheCapStopAndLeaveNoFile) {
    // The cap is lowered to 1048576 bytes so that passing it takes little data. It is inclusive: a
    // body of exactly that size is kept, and one more byte is refused.
    const qint64 cap = 1 << 20;
    daza::set_download_cap(cap);
    Answer endless = Answer::bytes(200, audio_bytes(65536));
    // This answer never finishes by itself, so the case can end only if the download counts what
    // it receives and stops.
    endless.endless = true;
    const std::string too_big = daza::t("song_too_big").toStdString();
    struct Case {
        const char* name;
        Answer answer;
        std::string error;
    } cases[] = {
        {"announced", Answer::bytes(200, audio_bytes(size_t(cap) + 1)), too_big},
        {"endless", endless, too_big},
        {"exact", Answer::bytes(200, audio_bytes(size_t(cap))), "(no error)"},
    };
    for (const Case& c : cases) {
        const std::string path = std::string("/cap-") + c.name + ".mp3";
        server->script(path, c.answer);
        const QString dest = daza::cache_file(url(path));
        EXPECT_EQ(failure_of([&] { fetch(url(path), dest); }), c.error) << c.name;
        // A file must exist exactly when there was no error, which covers both the refused bodies
        // and the one that fits.
        EXPECT_EQ(QFileInfo::exists(dest), c.error == "(no error)") << c.name;
        EXPECT_TRUE(parts_left().isEmpty()) << c.name;
    }
    // The cap outlives this loop; without the reset, later downloads would still be held to 1 MiB.
    daza::set_download_cap(daza::DOWNLOAD_BODY_MAX);
}

// What a quit or a crash cut off is cleared at the next start; songs stay.
TEST_F(AudioCacheTest, PartialFilesAreRemovedAndNeverCountAsSongs) {
    const QDir cache(daza::cache_dir());
    // All three files hold 9000 bytes, enough for a hit by size, so only the name can separate the
    // partial files from the song.
    for (const char* name : {"0123456789abcdef01234567.mp3.3.part", "x.part", "0123456789abcdef01234567.mp3"})
        put_bytes(cache.filePath(QString::fromLatin1(name)), QByteArray(9000, 'a'));
    EXPECT_TRUE(daza::is_partial_file(QStringLiteral("0123456789abcdef01234567.mp3.3.part")));
    EXPECT_FALSE(daza::in_audio_cache(cache.filePath(QStringLiteral("x.part"))));
    EXPECT_TRUE(daza::in_audio_cache(cache.filePath(QStringLiteral("0123456789abcdef01234567.mp3"))));
    // The name has the form of a cached song, but a path outside the cache folder does not count.
    EXPECT_FALSE(daza::in_audio_cache(QDir::temp().filePath(QStringLiteral("0123456789abcdef01234567.mp3"))));
    daza::remove_partial_files();
    EXPECT_TRUE(parts_left().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(cache.filePath(QStringLiteral("0123456789abcdef01234567.mp3"))));
}

// Only the very first byte decides whether a body is markup. A blank or a line break before the
// "<" lets it through, and all 2 + 9000 bytes are stored unchanged.
TEST_F(AudioCacheTest, LeadingBlankBeforeMarkupPasses) {
    for (const char* lead : {" <", "\n<"}) {
        const std::string path = std::string("/lead") + (lead[0] == ' ' ? "1" : "2") + ".mp3";
        server->script(path, Answer::bytes(200, std::string(lead) + audio_bytes(9000)));
        const QString dest = daza::cache_file(url(path));
        EXPECT_EQ(fetch(url(path), dest), dest);
        EXPECT_EQ(read_all(dest).size(), 9002);
    }
}

TEST_F(AudioCacheTest, FailedDownloadLeavesAnExistingFileUntouched) {
    const QString dest = daza::cache_file(url("/keep.mp3"));
    // This text is far below the hit size, so each fetch really goes to the server instead of
    // returning the old file.
    write_file(dest, "older and small");
    // The three answers fail at different checks: status, markup and size. In each case the old
    // file must survive, which holds because the transfer writes to its own partial file and not
    // to the destination.
    for (Answer a : {Answer::bytes(500, audio_bytes(20000)), Answer::text(200, "<html>"), Answer::bytes(200, "tiny")}) {
        server->script_once("/keep.mp3", a);
        EXPECT_NE(failure_of([&] { fetch(url("/keep.mp3"), dest); }), "(no error)");
        EXPECT_EQ(read_all(dest), QByteArray("older and small"));
    }
    EXPECT_TRUE(parts_left().isEmpty());
}

TEST_F(AudioCacheTest, AStallFailsAfterTheWaitLimitAndTheTagNamesThePartialFile) {
    daza::set_audio_timeouts(0.6, 0.6);
    Answer a = Answer::bytes(200, audio_bytes(100000));
    // The 20000 bytes sent before the pause are more than the minimum for a song, so the failure
    // comes from the wait and not from the size.
    a.stall_after_bytes = 20000;
    server->script("/stall.mp3", a);
    const QString dest = daza::cache_file(url("/stall.mp3"));
    // Both flags are shared between the two threads and have to be atomic. The failure text is a
    // plain string, written by the job and read only after join().
    std::atomic<bool> seen_part{false};
    std::atomic<bool> ended{false};
    std::string failure;
    std::thread job([&] {
        // The error is turned into text inside the job's thread, since an exception leaving a
        // thread's function would end the whole program.
        failure = failure_of([&] { fetch(url("/stall.mp3"), dest, nullptr, QStringLiteral("42")); });
        ended = true;
    });
    // The partial file stands from the reply's head until the wait limit ends the download.
    while (!seen_part && !ended) {
        // The partial file is the destination plus the tag plus ".part". Different tags thus keep
        // two downloads of the same song from writing to one file.
        seen_part = QFileInfo::exists(dest + QStringLiteral(".42.part"));
        if (!seen_part) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    job.join();
    // The server is let go only after the job has ended; released earlier, it could send the rest
    // and the wait limit would not be reached.
    server->release_stalls();
    EXPECT_TRUE(seen_part);
    EXPECT_EQ(failure, "The song did not come through.");
    EXPECT_FALSE(QFileInfo::exists(dest));
    EXPECT_TRUE(parts_left().isEmpty());
    EXPECT_TRUE(log_text().contains("FAILED — open: time-out"));
}

TEST_F(AudioCacheTest, AQuitDuringADownloadLeavesNoPartialFile) {
    // A song that drips for seconds; the quit comes while its partial file is there.
    Answer a = Answer::bytes(200, audio_bytes(100000));
    a.drip = std::chrono::milliseconds(400);
    server->script("/slow.mp3", a);
    const QString dest = daza::cache_file(url("/slow.mp3"));
    std::string failure;
    std::thread job([&] { failure = failure_of([&] { fetch(url("/slow.mp3"), dest); }); });
    bool seen_part = false;
    // Polls every 5 ms for at most 6000 rounds, about 30 seconds, so a download that creates no
    // partial file fails the test instead of hanging it.
    for (int i = 0; i < 6000 && !seen_part; ++i) {
        seen_part = !parts_left().isEmpty();
        if (!seen_part) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The call removes the partial files itself and does not wait for the job, which notices the
    // quit later and reports an ordinary failure.
    daza::end_downloads();
    // Gone at once, before the download's own job has noticed.
    EXPECT_TRUE(parts_left().isEmpty());
    job.join();
    // Quitting is a lasting state, so it is taken back for the tests that follow. Doing this
    // before join() could let the slow download carry on.
    daza::set_transport_quitting(false);
    EXPECT_TRUE(seen_part);
    EXPECT_EQ(failure, "The song did not come through.");
    EXPECT_TRUE(parts_left().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dest));
}

TEST_F(AudioCacheTest, BadAddressPassesThroughUnchanged) {
    const QString dest = daza::cache_file("file:///etc/passwd");
    // Finding the prefix at position 0 means the text starts with it. The error is not one of the
    // song messages: the transport's own complaint about the address reaches the caller as it is.
    EXPECT_EQ(failure_of([&] { fetch(QStringLiteral("file:///etc/passwd"), dest); }).rfind("(other:", 0), 0u);
    EXPECT_TRUE(parts_left().isEmpty());
}

TEST_F(AudioCacheTest, RefusedConnectionDidNotComeThrough) {
    // Nothing listens on this port, so the connection fails before there is any reply. The user
    // sees the same message as for a bad status.
    const QString u = QString::fromStdString("http://127.0.0.1:" + std::to_string(daza::standin::closed_port()) + "/a.mp3");
    EXPECT_EQ(failure_of([&] { fetch(u, daza::cache_file(u)); }), "The song did not come through.");
}

// A cover over the limit is cut, not refused, unlike a song over its cap: of 2000000 bytes the
// first 1500000 come back. The second argument replaces that default limit.
TEST_F(AudioCacheTest, FetchBytesReadsAtMostTheLimit) {
    const std::string body = audio_bytes(2000000);
    server->script("/cover.png", Answer::bytes(200, body, "image/png"));
    const QByteArray got = daza::fetch_bytes(url("/cover.png"));
    EXPECT_EQ(got.size(), 1500000);
    EXPECT_EQ(got, QByteArray::fromStdString(body.substr(0, 1500000)));
    EXPECT_EQ(daza::fetch_bytes(url("/cover.png"), 10), QByteArray::fromStdString(body.substr(0, 10)));
    EXPECT_EQ(server->last("/cover.png")->header("Accept"), "image/*,*/*");
    EXPECT_EQ(server->last("/cover.png")->header("Referer"), server->origin() + "/");

    server->script("/empty.png", Answer::bytes(200, ""));
    // Covers have no minimum size, so an empty or three-byte body is a normal result; only the
    // error status further down fails.
    EXPECT_TRUE(daza::fetch_bytes(url("/empty.png")).isEmpty());
    server->script("/short.png", Answer::bytes(200, "PNG"));
    EXPECT_EQ(daza::fetch_bytes(url("/short.png")), QByteArray("PNG"));

    server->script("/gone.png", Answer::bytes(404, "missing"));
    EXPECT_NE(failure_of([&] { daza::fetch_bytes(url("/gone.png")); }), "(no error)");
}

// A cover that drips a byte at a time never passes the wait for data, but its total limit
// ends it (it would otherwise drip for good); one that comes at an honest pace is whole.
TEST_F(AudioCacheTest, FetchBytesEndsADrippingCoverByItsTotalLimit) {
    // The third value is the total limit. 64 bytes at 100 ms each need about 6.4 seconds, so the
    // drip runs past one second although no single wait comes near 12. The steady cover needs
    // about 0.4 seconds and arrives whole.
    daza::set_audio_timeouts(40, 12, 1.0);
    Answer drip = Answer::bytes(200, std::string(64, 'p'), "image/png");
    drip.trickle = std::chrono::milliseconds(100);
    server->script("/drip.png", drip);
    EXPECT_EQ(failure_of([&] { daza::fetch_bytes(url("/drip.png")); }), daza::t("net_down").toStdString());

    // Eight pieces 50 ms apart: each wait, and the whole, within the limits.
    Answer steady = Answer::bytes(200, std::string(4000, 'q'), "image/png");
    steady.drip = std::chrono::milliseconds(50);
    server->script("/steady.png", steady);
    EXPECT_EQ(daza::fetch_bytes(url("/steady.png")), QByteArray(4000, 'q'));
}

// The test passes if the call returns without throwing, even though the folder is missing too.
TEST(SilentRemove, IgnoresMissingFiles) {
    daza::_silent_remove(QStringLiteral("/nonexistent/dir/file.part"));
    SUCCEED();
}

}  // namespace

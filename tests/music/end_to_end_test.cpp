// The music data side against the stand-in with its demo routes, as the program uses it.
#include "music_data/audio_cache.h"
#include "music_data/catalog_fetch.h"
#include "music_data/radio_directory.h"
#include "standin/routes.h"

#include "music_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QUrl>

#include <vector>

using daza::Track;
using daza::standin::StandIn;
using namespace daza::test;

namespace {

class MusicStandInTest : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_appdata();
        server = std::make_unique<StandIn>();
        ASSERT_TRUE(server->start());
        setenv("DAZA_BASE_OVERRIDE", server->origin().c_str(), 1);
        unsetenv("DAZA_MUSIC_SITE_OVERRIDE");  // follows the service origin
    }
    void TearDown() override {
        // The timeouts outlive a single test, and BodyControlsOfTheStandIn shortens them, so they
        // are set again here for whichever test runs next.
        daza::set_audio_timeouts(40, 12);
        server.reset();
        unsetenv("DAZA_BASE_OVERRIDE");
    }
    size_t requests_to(const std::string& path) const {
        size_t n = 0;
        // The comparison adds 1 or 0, so n ends as the number of requests whose path matches
        // exactly.
        for (const auto& r : server->received()) n += r.path == path;
        return n;
    }
    std::unique_ptr<StandIn> server;
};

TEST_F(MusicStandInTest, SearchDownloadAndPlayFromTheCache) {
    const QList<Track> found = daza::search(QStringLiteral("x"));
    // front() on an empty list is undefined, so the test has to stop here if nothing was found.
    ASSERT_FALSE(found.isEmpty());
    const Track first = found.front();
    ASSERT_TRUE(first.url.startsWith(QString::fromStdString(server->origin())));

    std::vector<int> progress;
    const QString dest = daza::cache_file(first.url);
    EXPECT_EQ(daza::download(first.url, dest, [&](int p) { progress.push_back(p); }, QStringLiteral("1")), dest);
    // The cache name is 24 lower-case hex digits plus .mp3, with nothing of the URL readable in
    // it.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{24}\\.mp3$")).match(QFileInfo(dest).fileName()).hasMatch());
    EXPECT_EQ(QFileInfo(dest).absolutePath(), QFileInfo(daza::cache_dir()).absoluteFilePath());
    EXPECT_GT(QFileInfo(dest).size(), daza::CACHE_MIN_BYTES);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);

    const std::string audio_path = QUrl(first.url).path().toStdString();
    // One request so far. The second download below must return the same file with the count still
    // at 1, which shows that it came from the cache. It also shows that a null progress callback
    // is accepted.
    EXPECT_EQ(requests_to(audio_path), 1u);
    EXPECT_EQ(daza::download(first.url, daza::cache_file(first.url), nullptr, QStringLiteral("2")), dest);
    EXPECT_EQ(requests_to(audio_path), 1u);
}

TEST_F(MusicStandInTest, DemoShelfHasTheCasesThePlayerMeets) {
    const QList<Track> shelf = daza::shelf();
    ASSERT_GE(shelf.size(), 6);
    int without_cover = 0;
    for (const Track& t : shelf) without_cover += t.photo.isEmpty();
    EXPECT_GE(without_cover, 1);

    QStringList errors;
    // Errors are collected instead of ending the loop, so one bad track does not hide the others.
    // Exactly two demo tracks must fail, each for its own reason.
    for (const Track& t : shelf) {
        try {
            daza::download(t.url, daza::cache_file(t.url));
        } catch (const daza::DazaError& e) {
            errors << e.text();
        }
        if (!t.photo.isEmpty()) {
            // The bytes must decode as a picture; a reply that merely arrives is not enough.
            EXPECT_FALSE(QImage::fromData(daza::fetch_bytes(t.photo)).isNull()) << t.photo.toStdString();
        }
    }
    EXPECT_TRUE(errors.contains(QStringLiteral("That link was not a song.")));
    EXPECT_TRUE(errors.contains(QStringLiteral("The song came back too small to play.")));
    EXPECT_EQ(errors.size(), 2);
}

TEST_F(MusicStandInTest, BodyControlsOfTheStandIn) {
    // Half a second keeps the stalled case short; TearDown puts longer values back.
    daza::set_audio_timeouts(0.5, 0.5);
    // Progress needs a known length, so the answer without one succeeds silently. %3C is "<": a
    // body starting with it is refused before any progress is told. The 7000-byte body is refused
    // for its size only after progress has been reported.
    struct Case {
        const char* query;
        const char* error;  // nullptr: comes through
        bool progress;
    } cases[] = {
        {"size=30000", nullptr, true},
        {"size=30000&length=none", nullptr, false},
        {"size=30000&cut=12000", "The song did not come through.", true},
        {"size=30000&stall=10000", "The song did not come through.", true},
        {"size=30000&first=%3C", "That link was not a song.", false},
        {"size=7000", "The song came back too small to play.", true},
    };
    for (const Case& c : cases) {
        const QString u = server->url(std::string("/music/blob?") + c.query);
        std::vector<int> progress;
        const std::string got = failure_of([&] { daza::download(u, daza::cache_file(u), [&](int p) { progress.push_back(p); }); });
        EXPECT_EQ(got, c.error ? c.error : "(no error)") << c.query;
        EXPECT_EQ(!progress.empty(), c.progress) << c.query;
    }
    // Lets go of the answer that the stall case left hanging in the server.
    server->release_stalls();
    // The failed downloads must not leave partial files behind either.
    EXPECT_TRUE(QDir(daza::cache_dir()).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty());
}

// Uses no fixture, so it makes its own data folder and must clear its own variables at the end.
TEST(RadioMirrorStandIn, MirrorsServeTheDirectoryAndCountRequests) {
    fresh_appdata();
    std::unique_ptr<StandIn> mirrors[3];
    daza::standin::Options o;
    o.with_routes = false;
    for (int i = 0; i < 3; ++i) {
        mirrors[i] = std::make_unique<StandIn>(o);
        daza::standin::add_radio_mirror_routes(*mirrors[i]);
        ASSERT_TRUE(mirrors[i]->start());
        // The variables are numbered from 1 and the array from 0.
        setenv(("DAZA_RADIO_MIRROR" + std::to_string(i + 1) + "_OVERRIDE").c_str(), mirrors[i]->origin().c_str(), 1);
    }
    const auto rows = daza::radio_top(4);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows[0].url.startsWith(QString::fromStdString(mirrors[0]->origin())));
    EXPECT_FALSE(rows[0].meta.isEmpty());
    EXPECT_EQ(daza::radio_search(QStringLiteral("jazz")).size(), 1);
    const QByteArray counted = daza::fetch_bytes(mirrors[0]->url("/json/requests"));
    // The three are radio_top, radio_search and this request for the counter itself.
    EXPECT_TRUE(counted.contains("\"requests\": 3")) << counted.toStdString();
    // The first mirror answered, so the second was not needed.
    EXPECT_TRUE(mirrors[1]->received().empty());
    EXPECT_GT(daza::fetch_bytes(rows[0].url, 20000).size(), 8000);
    // The servers end with this test; leaving the variables set would send later tests in the same
    // process to dead addresses.
    for (int i = 0; i < 3; ++i) unsetenv(("DAZA_RADIO_MIRROR" + std::to_string(i + 1) + "_OVERRIDE").c_str());
}

}  // namespace

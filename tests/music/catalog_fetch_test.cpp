#include "music_data/catalog_fetch.h"

#include "music_fixture.h"

using daza::Json;
using daza::Track;
using daza::standin::Answer;
using namespace daza::test;

namespace {

class ShelfTest : public MusicTest {};
class SearchTest : public MusicTest {};

// Seven entries, of which the first, second and last become tracks. expect_shelf_tracks reads the
// result by position, so an entry added or moved here shifts the indexes it checks.
const Json ELEMENTS = Json::array({
    {{"id", 7}, {"title", " Rain "}, {"title_fa", u8" باران "}, {"artist", "Darya"}, {"artist_fa", u8"دریا"},
     {"link", "http://127.0.0.1/a.mp3 "}, {"photo", "http://127.0.0.1/a.png"}, {"duration", 215}},
    // No Persian title or artist, no id, a text duration.
    {{"title", "Night Drive"}, {"artist", " Lumen "}, {"link", "https://127.0.0.1/b.m4a"}, {"duration", "61"}},
    // Left out: a link that is no web address, both titles empty, not an object.
    {{"title", "Ftp"}, {"link", "ftp://127.0.0.1/c.mp3"}},
    {{"title", ""}, {"title_fa", ""}, {"link", "http://127.0.0.1/d.mp3"}},
    "just text",
    // A link whose scheme is upper case does not begin with "http".
    {{"title", "Caps"}, {"link", "HTTP://127.0.0.1/e.mp3"}},
    // Unusable duration, numeric title.
    {{"title", 1984}, {"link", "http://127.0.0.1/f.mp3"}, {"duration", "soon"}},
});

// The fatal size check returns from this helper only, not from the calling test, but it does keep
// the index reads below within the list.
void expect_shelf_tracks(const QList<Track>& got) {
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0].id, "7");
    // The Persian title and artist win when present, trimmed; the plain ones go to title_en and
    // artist_en.
    EXPECT_EQ(got[0].title, q(u8"باران"));
    EXPECT_EQ(got[0].artist, q(u8"دریا"));
    // Unlike the titles, the link keeps its trailing blank.
    EXPECT_EQ(got[0].url, "http://127.0.0.1/a.mp3 ");
    EXPECT_EQ(got[0].photo, "http://127.0.0.1/a.png");
    // 215 seconds is 3 * 60 + 35.
    EXPECT_EQ(got[0].duration, "3:35");
    EXPECT_EQ(got[0].source, "Tonight");
    EXPECT_EQ(got[0].title_en, "Rain");
    EXPECT_EQ(got[0].artist_en, "Darya");

    // With no id in the entry, the title serves as the id.
    EXPECT_EQ(got[1].id, "Night Drive");
    EXPECT_EQ(got[1].title, "Night Drive");
    EXPECT_EQ(got[1].artist, "Lumen");
    EXPECT_EQ(got[1].photo, "");
    // A duration given as text is read as a number: "61" is one minute and one second.
    EXPECT_EQ(got[1].duration, "1:01");

    // A numeric title becomes text and also fills in for the id, while a duration that cannot be
    // read leaves the field empty without dropping the track.
    EXPECT_EQ(got[2].title, "1984");
    EXPECT_EQ(got[2].id, "1984");
    EXPECT_EQ(got[2].duration, "");
}

TEST_F(ShelfTest, ObjectWithItemsAndBareArrayGiveTheSameTracks) {
    // Two one-time answers on the same path serve the two calls below in turn, first the object
    // and then the bare array.
    server->script_once("/api/music/new", Answer::json(200, {{"items", ELEMENTS}}));
    server->script_once("/api/music/new", Answer::json(200, ELEMENTS));
    const QList<Track> from_object = daza::shelf();
    const QList<Track> from_array = daza::shelf();
    expect_shelf_tracks(from_object);
    EXPECT_EQ(from_object, from_array);

    const auto r = server->last("/api/music/new");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->method, "GET");
    EXPECT_TRUE(r->body.empty());
}

TEST_F(ShelfTest, RepliesWithoutAListRaiseAndLogTheStatus) {
    // A 200 without a usable list and a 503 with a perfectly good one must fail alike, so both the
    // status and the shape of the body count.
    struct Case {
        Answer answer;
        const char* logged;
    } cases[] = {
        {Answer::json(200, {{"tracks", ELEMENTS}}), "FAILED — shelf http 200"},
        {Answer::json(200, {{"items", "none"}}), "FAILED — shelf http 200"},
        {Answer::json(503, {{"items", ELEMENTS}}), "FAILED — shelf http 503"},
        {Answer::text(200, "<html>"), "FAILED — shelf http 200"},
    };
    for (const Case& c : cases) {
        server->script_once("/api/music/new", c.answer);
        // The caller gets the same sentence in each case; the HTTP status goes to the log.
        EXPECT_EQ(failure_of([] { daza::shelf(); }), "The shelf did not answer.") << c.logged;
        EXPECT_TRUE(log_text().contains(q(c.logged))) << c.logged;
    }
    // None of the calls in this test succeeded, so the closing line is written on the failing path
    // too.
    EXPECT_TRUE(log_text().contains("--- [Velk V Daza] SHELF COMPLETE ---"));
}

TEST_F(ShelfTest, AnEmptyListIsNoError) {
    // An empty list under "items" is a valid answer, unlike a missing one, and is logged as zero
    // tracks.
    server->script_once("/api/music/new", Answer::json(200, {{"items", Json::array()}}));
    EXPECT_TRUE(daza::shelf().isEmpty());
    EXPECT_TRUE(log_text().contains("FOUND — tracks: 0"));
}

TEST_F(ShelfTest, NetworkFailureIsTheTransportText) {
    // Replaces the address set by SetUp with a port nobody listens on, so the connection itself
    // fails and no HTTP status exists. TearDown removes the variable.
    setenv("DAZA_BASE_OVERRIDE", ("http://127.0.0.1:" + std::to_string(daza::standin::closed_port())).c_str(), 1);
    EXPECT_EQ(failure_of([] { daza::shelf(); }), daza::t("net_down").toStdString());
}

TEST_F(SearchTest, BlankQueryMakesNoRequest) {
    for (const char* blank : {"", "   ", "\t\n"})
        EXPECT_EQ(failure_of([&] { daza::search(q(blank)); }), daza::t("type_name").toStdString());
    // The blank check has to come before any network use, tabs and newlines included.
    EXPECT_TRUE(server->received().empty());
}

TEST_F(SearchTest, PersianQueryIsSentPercentEncodedWithTheReferer) {
    server->script("/api2/search", Answer::json(200, {{"mp3s", Json::array()}}));
    // The outer blanks are trimmed before encoding; the one between the words stays.
    EXPECT_TRUE(daza::search(q(u8"  شب a/b_c.d-e~f+g  ")).isEmpty());
    const auto r = server->last("/api2/search");
    ASSERT_TRUE(r);
    // The inner blank becomes %20 and the plus %2B, since a bare plus in a query is commonly read
    // as a blank. Slash, underscore, dot, hyphen and tilde pass unchanged.
    EXPECT_EQ(r->target, "/api2/search?query=%D8%B4%D8%A8%20a/b_c.d-e~f%2Bg");
    EXPECT_EQ(r->header("Referer"), server->origin() + "/");
    EXPECT_EQ(r->method, "GET");
    EXPECT_TRUE(r->body.empty());
}

TEST_F(SearchTest, ElementsAreReadSkippedAndFallBack) {
    const std::string media = server->origin() + "/media/x";  // names the site's own host
    // Eight entries give four tracks. Artist and profile entries go whatever the case of their
    // type, as do the entry with no playable link and the bare string. The order matters, because
    // the fallback ids depend on how many tracks came before.
    const Json mp3s = Json::array({
        {{"type", "Artist"}, {"link", "http://127.0.0.1/artist.mp3"}, {"song", "an artist"}},
        {{"type", "PROFILE"}, {"link", "http://127.0.0.1/p.mp3"}, {"song", "a profile"}},
        {{"type", "mp3"}, {"id", 55}, {"song", " Song "}, {"title", "ignored"}, {"artist", " Art "},
         {"link", "http://cdn.invalid/x.MP3"}, {"photo_player", "P1"}, {"photo", "P2"}},
        {{"link", "http://cdn.invalid/y.m4a"}, {"hq_link", "http://cdn.invalid/hq.mp3"}, {"lq_link", "http://cdn.invalid/lq.mp3"},
         {"title", "From title"}, {"photo", "P2"}, {"thumbnail", "P3"}},
        {{"link", "http://cdn.invalid/z"}, {"hq_link", ""}, {"lq_link", "http://cdn.invalid/lq2.mp3"}, {"thumbnail", "P3"}},
        {{"link", "http://cdn.invalid/none"}, {"hq_link", "ftp://cdn.invalid/a.mp3"}},
        {{"link", media}, {"hq_link", "http://cdn.invalid/unused.mp3"}, {"song", "Host"}},
        "not an object",
    });
    server->script("/api2/search", Answer::json(200, {{"mp3s", mp3s}}));
    const QList<Track> got = daza::search("x");
    ASSERT_EQ(got.size(), 4);
    EXPECT_EQ(got[0].id, "rj_55");
    EXPECT_EQ(got[0].title, "Song");
    EXPECT_EQ(got[0].artist, "Art");
    // The .MP3 ending is accepted in upper case, so the main link is used as it stands.
    EXPECT_EQ(got[0].url, "http://cdn.invalid/x.MP3");
    // The photo is taken from photo_player, then photo, then thumbnail: P1 here, P2 and P3 in the
    // next two tracks.
    EXPECT_EQ(got[0].photo, "P1");
    EXPECT_EQ(got[0].source, q(u8"رادیو جوان"));
    EXPECT_EQ(got[0].title_en, "Song");
    EXPECT_EQ(got[0].artist_en, "Art");
    EXPECT_EQ(got[0].duration, "");

    EXPECT_EQ(got[1].id, "rj_1");  // counts the tracks taken before it
    // The main link ends in .m4a, so hq_link replaces it, ahead of lq_link.
    EXPECT_EQ(got[1].url, "http://cdn.invalid/hq.mp3");
    EXPECT_EQ(got[1].title, "From title");
    EXPECT_EQ(got[1].photo, "P2");

    // An empty hq_link is passed over and lq_link is used.
    EXPECT_EQ(got[2].url, "http://cdn.invalid/lq2.mp3");
    // With neither song nor title, a fixed word stands in.
    EXPECT_EQ(got[2].title, "Track");
    EXPECT_EQ(got[2].photo, "P3");
    EXPECT_EQ(got[2].id, "rj_2");

    // This link has no .mp3 ending, yet it is kept over its hq_link because it points at the
    // site's own host.
    EXPECT_EQ(got[3].url, q(media.c_str()));
    EXPECT_EQ(got[3].title, "Host");
}

TEST_F(SearchTest, ThirtyResultsGiveTheFirstTwentyFour) {
    Json mp3s = Json::array();
    for (int i = 0; i < 30; ++i)
        mp3s.push_back({{"id", i}, {"song", "S" + std::to_string(i)}, {"link", "http://cdn.invalid/" + std::to_string(i) + ".mp3"}});
    server->script("/api2/search", Answer::json(200, {{"mp3s", mp3s}}));
    const QList<Track> got = daza::search("many");
    // Entries 0 to 23 are kept in reply order and 24 to 29 are cut.
    ASSERT_EQ(got.size(), 24);
    EXPECT_EQ(got.front().id, "rj_0");
    EXPECT_EQ(got.back().id, "rj_23");
}

TEST_F(SearchTest, RepliesWithoutResultsRaiseRadioDown) {
    // A 500 raises even with a well-formed list. An empty "mp3s" list under status 200 is no
    // error, as the percent-encoding test shows.
    for (Answer a : {Answer::json(200, {{"songs", Json::array()}}), Answer::json(200, {{"mp3s", "x"}}),
                     Answer::json(500, {{"mp3s", Json::array()}}), Answer::text(200, "not json")}) {
        server->script_once("/api2/search", a);
        EXPECT_EQ(failure_of([] { daza::search("x"); }), daza::t("radio_down").toStdString());
    }
    EXPECT_TRUE(log_text().contains("FAILED — search http 500"));
    EXPECT_TRUE(log_text().contains("FAILED — search http 200"));
}

}  // namespace

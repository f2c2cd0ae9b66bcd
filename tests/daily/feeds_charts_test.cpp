#include "daily/feeds.h"

#include "lang/i18n.h"
#include "standin/standin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using daza::Json;
using daza::standin::Answer;
using daza::standin::StandIn;
namespace daily = daza::daily;

namespace {

// Reads the bytes as UTF-8, which the non-ASCII literals below depend on.
QString q(const char* s) { return QString::fromUtf8(s); }

TEST(DecodeHtml, References) {
    // Input and expected UTF-8 text. The u8 literals fit a const char* only before C++20, where
    // they become char8_t. In the row that gives three U+FFFD, 0 is the null character, D800 is a
    // surrogate, and 1114112 is 0x110000, one past the last code point U+10FFFF.
    const std::pair<const char*, const char*> cases[] = {
        {"Simon &amp; Garfunkel", "Simon & Garfunkel"},
        {"&nbsp;x", u8"\u00A0x"},
        {"&eacute;t&eacute;", u8"été"},
        {"&Eacute;&hellip;&mdash;&rsquo;", u8"É…—’"},
        {"&#233;&#xE9;&#XE9;", u8"ééé"},
        {"&#39;quoted&#x27;", "'quoted'"},
        {"&#128512;", u8"\U0001F600"},
        {"&#150;", u8"\u2013"},          // C1 range: the standard's replacement
        {"&#0;&#xD800;&#1114112;", u8"\uFFFD\uFFFD\uFFFD"},
        {"&amp", "&"},                    // legacy name without ";"
        {"&ampx", "&x"},                  // legacy name at the start of a word
        {"&notit;", u8"¬it;"},
        {"&bogus; & &; &#; &#x;", "&bogus; & &; &#; &#x;"},
        {"&NotNestedGreaterGreater;", u8"\u2AA2\u0338"},  // two code points
        {"a&lt;b&gt;c", "a<b>c"},
        {"plain", "plain"},
    };
    for (auto& [in, want] : cases) EXPECT_EQ(daily::decode_html(q(in)).toStdString(), want) << in;
}

// Artist, title and gap are spliced in unescaped, so a caller can pass references or white space
// exactly as the parser should meet them. The cls argument replaces the whole attribute, name
// included, which lets a test change the case of both.
std::string spotify_row(const std::string& artist, const std::string& title, const std::string& gap = " - ",
                        const std::string& cls = "class=\"text mp\"") {
    return "<td " + cls + "><div><a href=\"../artist/x.html\">" + artist + "</a>" + gap +
           "<a href=\"../track/y.html\">" + title + "</a></div></td>\n";
}

TEST(SpotifyTitles, Matching) {
    std::string page = spotify_row("Simon &amp; Garfunkel", "  The Boxer ") +
                       spotify_row("Nobody", "Tight", "-") +                          // no blanks around the hyphen
                       spotify_row("Loose", "Wide", " \n -\t ") +                      // any white space
                       spotify_row("Upper", "Case", " - ", "CLASS=\"TEXT MP\"") +     // letter case ignored
                       spotify_row("No", "Hyphen", " ") +                             // no hyphen: no match
                       spotify_row("&nbsp;x", "y");
    // Six rows go in and five come out. The row without a hyphen must vanish without its artist
    // pairing up with a title from the next row. The expected "x" shows that trimming follows
    // decoding, since the non-breaking space exists only once &nbsp; is decoded.
    const Json rows = daily::spotify_titles(q(page.c_str()));
    const Json want = Json::array({{{"artist", "Simon & Garfunkel"}, {"title", "The Boxer"}},
                                   {{"artist", "Nobody"}, {"title", "Tight"}},
                                   {{"artist", "Loose"}, {"title", "Wide"}},
                                   {{"artist", "Upper"}, {"title", "Case"}},
                                   {{"artist", "x"}, {"title", "y"}}});
    EXPECT_EQ(rows, want);
    EXPECT_TRUE(daily::spotify_titles(QString()).empty());
}

TEST(SpotifyTitles, BlankTitleDroppedAfterTheLimit) {
    std::string page;
    // Row 2 gets a title that is blank once decoded. The first 25 matches are rows 0 to 24, and
    // dropping row 2 leaves 24, so t3 moves to index 2 and t24 is last. Dropping blanks before the
    // limit would give 25 rows ending in t25.
    for (int i = 0; i < 30; ++i) page += spotify_row("a" + std::to_string(i), i == 2 ? "&nbsp;" : "t" + std::to_string(i));
    const Json rows = daily::spotify_titles(q(page.c_str()));
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_EQ(rows[1]["title"], "t1");
    EXPECT_EQ(rows[2]["title"], "t3");
    EXPECT_EQ(rows[23]["title"], "t24");
}

// The default id has 11 characters, the length the parser accepts; tests pass other lengths or
// another directory to get a link ignored.
std::string youtube_link(const std::string& text, const std::string& id = "abcdefghijk",
                         const std::string& dir = "video/") {
    return "<a href=\"" + dir + id + ".html\">" + text + "</a>\n";
}

TEST(YoutubeTitles, Matching) {
    // Three links must be ignored: ids of 3 and 12 characters, and an href starting with "/video/"
    // instead of "video/". The upper-case link still counts.
    const std::string page = youtube_link("Artist - Song - Live at Home") + youtube_link("Just A Title") +
                             youtube_link("Dash-NoSpace") + youtube_link("Short id", "abc") +
                             youtube_link("Long id", "abcdefghijkl") + youtube_link("Absolute", "abcdefghijk", "/video/") +
                             youtube_link("A &amp; B - C", "a_b-c012345") +
                             "<A HREF=\"VIDEO/abcdefghijk.HTML\">Caps - Work</A>" + youtube_link("Blank - ");
    const Json rows = daily::youtube_titles(q(page.c_str()));
    // The text splits at the first " - ", so later separators stay in the title. Without a blank
    // on both sides of the hyphen there is no split, and the whole text becomes the title with an
    // empty artist. "Blank - " has nothing after its separator and also stays whole, trimmed.
    const Json want = Json::array({{{"artist", "Artist"}, {"title", "Song - Live at Home"}},
                                   {{"artist", ""}, {"title", "Just A Title"}},
                                   {{"artist", ""}, {"title", "Dash-NoSpace"}},
                                   {{"artist", "A & B"}, {"title", "C"}},
                                   {{"artist", "Caps"}, {"title", "Work"}},
                                   {{"artist", ""}, {"title", "Blank -"}}});
    EXPECT_EQ(rows, want);
}

TEST(ChartTitles, FortyEntriesGiveTheFirstTwentyFiveWithDuplicates) {
    std::string sp, yt;
    for (int i = 0; i < 40; ++i) {
        sp += spotify_row("Same", "Song");
        yt += youtube_link("Same - Song " + std::to_string(i));
    }
    const Json s = daily::spotify_titles(q(sp.c_str()));
    ASSERT_EQ(s.size(), 25u);
    // Forty identical rows still fill all 25 places, so repeats are not merged.
    EXPECT_EQ(s[24], Json({{"artist", "Same"}, {"title", "Song"}}));
    const Json y = daily::youtube_titles(q(yt.c_str()));
    ASSERT_EQ(y.size(), 25u);
    EXPECT_EQ(y[24]["title"], "Song 24");
    // The second argument replaces the default limit of 25.
    EXPECT_EQ(daily::youtube_titles(q(yt.c_str()), 3).size(), 3u);
}

TEST(AppleRows, Entries) {
    // Names and artists carry blanks to be trimmed, while the last entry has numbers where text is
    // expected and a null url.
    const Json payload = {{"feed",
                           {{"results",
                             {{{"name", "  Song A "}, {"artistName", " Art "}, {"url", "https://music.test/a"}},
                              {{"name", "Song B"}, {"url", "http://music.test/b"}},
                              {{"name", "Song C"}, {"artistName", "C"}, {"url", " https://music.test/c"}},
                              {{"name", "   "}, {"url", "https://music.test/d"}},
                              {{"artistName", "Nameless"}},
                              "not an entry",
                              {{"name", 42}, {"artistName", 7}, {"url", nullptr}}}}}}};
    const Json want = Json::array({{{"title", "Song A"}, {"artist", "Art"}, {"page", "https://music.test/a"}},
                                   {{"title", "Song B"}, {"artist", ""}, {"page", ""}},
                                   {{"title", "Song C"}, {"artist", "C"}, {"page", ""}},
                                   {{"title", "42"}, {"artist", "7"}, {"page", ""}}});
    EXPECT_EQ(daily::apple_rows(payload), want);
    // Wrong shapes at each level give an empty list instead of an exception, including a "results"
    // that is an object where a list is needed.
    for (const Json& bad : {Json::array(), Json::object(), Json{{"feed", "x"}}, Json{{"feed", {{"results", {}}}}},
                            Json{{"feed", {{"results", {{"name", "x"}}}}}}})
        EXPECT_TRUE(daily::apple_rows(bad).empty()) << bad.dump();
}

TEST(DeezerRows, BothShapes) {
    // The artist name is read from an object, so the plain string "Bob" yields an empty artist. An
    // http preview is blanked but its row stays; an empty title removes the row.
    const Json tracks = Json::array({{{"title", " One "}, {"artist", {{"name", " Ann "}}}, {"preview", "https://cdn.test/1.mp3"}},
                                     {{"title", "Two"}, {"artist", "Bob"}, {"preview", "http://cdn.test/2.mp3"}},
                                     {{"title", ""}, {"artist", {{"name", "Gone"}}}},
                                     {{"title", "Three"}}});
    const Json want = Json::array({{{"title", "One"}, {"artist", "Ann"}, {"preview", "https://cdn.test/1.mp3"}},
                                   {{"title", "Two"}, {"artist", ""}, {"preview", ""}},
                                   {{"title", "Three"}, {"artist", ""}, {"preview", ""}}});
    EXPECT_EQ(daily::deezer_rows(Json{{"data", tracks}}), want);
    // The same list one level down, under "tracks", must give identical rows.
    EXPECT_EQ(daily::deezer_rows(Json{{"tracks", {{"data", tracks}}}}), want);
    // A "tracks" object without its list hides the top-level one.
    EXPECT_TRUE(daily::deezer_rows(Json{{"tracks", {{"total", 3}}}, {"data", tracks}}).empty());
    EXPECT_TRUE(daily::deezer_rows(Json::array()).empty());
    // An object under "data" is not taken for a single track.
    EXPECT_TRUE(daily::deezer_rows(Json{{"data", {{"title", "x"}}}}).empty());
}

class ChartFetch : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<StandIn>();
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // server that did not start.
        ASSERT_TRUE(server->start());
        point_at(server->origin());
    }
    void TearDown() override {
        // Left set, these would send later code in the same process to a server that is gone.
        for (const char* v : {"DAZA_CHARTSITE_OVERRIDE", "DAZA_APPLE_OVERRIDE", "DAZA_DEEZER_OVERRIDE"}) qunsetenv(v);
    }
    // Tests call this again midway to move the fetches to a closed port. That works because the
    // URL functions pick up the new value on their next call, so caching the origin would break
    // those tests.
    static void point_at(const std::string& origin) {
        for (const char* v : {"DAZA_CHARTSITE_OVERRIDE", "DAZA_APPLE_OVERRIDE", "DAZA_DEEZER_OVERRIDE"})
            qputenv(v, QByteArray::fromStdString(origin));
    }
    std::unique_ptr<StandIn> server;
};

TEST_F(ChartFetch, ChartPagesWithTheBrowserAgent) {
    const Json sp = daily::spotify_chart();
    ASSERT_EQ(sp.size(), 4u);
    EXPECT_EQ(sp[0], Json({{"artist", "Daria & The Lanterns"}, {"title", "Night Train"}}));
    // Requests are looked up by path, and the result is checked before use because there may be
    // none.
    auto req = server->last("/spotify/country/global_daily.html");
    ASSERT_TRUE(req);
    EXPECT_EQ(req->header("User-Agent"), "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Chrome/122.0.0.0");
    // The browser agent must replace any default one; a second header would fail here even if the
    // first had the right value.
    EXPECT_EQ(req->header_count("User-Agent"), 1);
    EXPECT_EQ(req->header("Accept"), "application/json, text/plain, */*");
    const Json yt = daily::youtube_chart();
    ASSERT_EQ(yt.size(), 4u);
    // A link text without a separator arrives with an empty artist through the full fetch too.
    EXPECT_EQ(yt[3], Json({{"artist", ""}, {"title", "Untitled Session"}}));
    ASSERT_TRUE(server->last("/youtube/"));
}

TEST_F(ChartFetch, ChartPageStatuses) {
    // Pins both edges of the accepted range: 299 keeps the body, 300 discards it.
    const std::pair<int, bool> statuses[] = {{200, true}, {299, true}, {300, false}, {404, false}, {500, false}};
    for (auto [status, kept] : statuses) {
        server->script("/youtube/", Answer::text(status, "page body", "text/html"));
        EXPECT_EQ(daily::chart_html(daily::youtube_chart_url()).toStdString(), kept ? "page body" : "") << status;
    }
    server->script("/youtube/", Answer::text(500, "x"));
    EXPECT_TRUE(daily::youtube_chart().empty());
    // With nothing listening, the page is the same empty string as for a bad status, so callers
    // cannot tell the two apart.
    point_at("http://127.0.0.1:" + std::to_string(daza::standin::closed_port()));
    EXPECT_EQ(daily::chart_html(daily::spotify_chart_url()).toStdString(), "");
    EXPECT_TRUE(daily::spotify_chart().empty());
}

TEST_F(ChartFetch, PublicFeeds) {
    auto [status, payload] = daily::read_json_url(daily::apple_chart_url());
    EXPECT_EQ(status, 200);
    const Json apple = daily::apple_rows(payload);
    ASSERT_EQ(apple.size(), 4u);
    EXPECT_EQ(apple[0]["title"], "Golden Hour Drive");
    auto [dstatus, dpayload] = daily::read_json_url(daily::deezer_chart_url());
    EXPECT_EQ(dstatus, 200);
    EXPECT_EQ(daily::deezer_rows(dpayload).size(), 4u);
    auto req = server->last("/chart/0/tracks");
    ASSERT_TRUE(req);
    // The request asks for 25 tracks, the same number the parser keeps by default.
    EXPECT_EQ(req->query, "limit=25");
    // Finding the prefix at position 0 means the agent starts with it, whatever version follows.
    // The feeds name the application here, unlike the chart pages with their browser agent.
    EXPECT_EQ(req->header("User-Agent").rfind("VelkV-Daza/", 0), 0u);
}

TEST_F(ChartFetch, ReadJsonUrlFailures) {
    const std::string path = "/api/v2/us/music/most-played/25/songs.json";
    struct Case {
        Answer answer;
        int status;
        Json payload;
    };
    // The payload is an object in every case: an array, a bare number, HTML or an empty body turns
    // into {}, while the status passes through unchanged. An error status does not discard a JSON
    // object, so the 503 keeps its detail.
    const Case cases[] = {
        {Answer::json(200, Json::array()), 200, Json::object()},
        {Answer::text(404, "<html>missing</html>", "text/html"), 404, Json::object()},
        {Answer::json(503, {{"detail", "later"}}), 503, Json{{"detail", "later"}}},
        {Answer::text(200, ""), 200, Json::object()},
        {Answer::json(200, 5), 200, Json::object()},
    };
    for (const Case& c : cases) {
        server->script(path, c.answer);
        auto [status, payload] = daily::read_json_url(daily::apple_chart_url());
        EXPECT_EQ(status, c.status) << c.answer.body;
        EXPECT_EQ(payload, c.payload) << c.answer.body;
    }
    point_at("http://127.0.0.1:" + std::to_string(daza::standin::closed_port()));
    auto [status, payload] = daily::read_json_url(daily::deezer_chart_url());
    // Status 0 stands for no HTTP answer, and the payload then carries the translated message
    // under "detail".
    EXPECT_EQ(status, 0);
    EXPECT_EQ(payload, Json({{"detail", daza::t("net_down").toStdString()}}));
}

// A document nested `depth` arrays deep.
std::string nested(int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); }

TEST_F(ChartFetch, FeedsKeepWhatTheyAskedForAndTakeABrokenReplyAsNone) {
    const std::string apple_path = "/api/v2/us/music/most-played/25/songs.json";
    const std::string deezer_path = "/chart/0/tracks";
    Json many_apple = Json::array(), many_deezer = Json::array();
    std::string spotify_page, youtube_page;
    // Far more rows than the limit of 25, built for all four sources at once so that one loop can
    // serve every case.
    for (int i = 0; i < 10000; ++i) {
        const std::string n = std::to_string(i);
        many_apple.push_back({{"name", "Song " + n}, {"artistName", "A"}, {"url", "https://127.0.0.1/" + n}});
        many_deezer.push_back({{"title", "Song " + n}, {"artist", {{"name", "A"}}}, {"preview", "https://127.0.0.1/p"}});
        spotify_page += spotify_row("A", "Song " + n);
        youtube_page += "<a href=\"video/abcdefghijk.html\">A - Song " + n + "</a>\n";
    }
    const std::string net_down = daza::t("net_down").toStdString();
    // One kind of reply, given to both feeds and both pages, with the result expected from them. A
    // null detail means the payloads are not compared.
    struct Case {
        const char* name;
        Answer apple, deezer, spotify, youtube;
        size_t rows;      // of each feed and page
        int status;       // of the two feeds
        Json detail;      // of the two feeds' payloads
    };
    // The 5000 characters of the cut pages hold dozens of complete rows, yet none may be returned:
    // a broken transfer counts as no reply, with status 0 for the feeds. The deep documents arrive
    // whole, so the status stays 200, but 5000 nested arrays contain no entries.
    const Case cases[] = {
        {"10,000 rows each", Answer::json(200, {{"feed", {{"results", many_apple}}}}),
         Answer::json(200, {{"data", many_deezer}}), Answer::text(200, spotify_page, "text/html"),
         Answer::text(200, youtube_page, "text/html"), 25, 200, Json()},
        {"cut short", Answer::cut_short("{\"feed\": {\"results\": ["), Answer::cut_short("{\"data\": ["),
         Answer::cut_short(spotify_page.substr(0, 5000), "text/html"),
         Answer::cut_short(youtube_page.substr(0, 5000), "text/html"), 0, 0, net_down},
        {"nested deep", Answer::text(200, nested(5000)), Answer::text(200, nested(5000)),
         Answer::text(200, nested(5000), "text/html"), Answer::text(200, nested(5000), "text/html"), 0, 200,
         Json()},
    };
    for (const Case& c : cases) {
        server->script(apple_path, c.apple);
        server->script(deezer_path, c.deezer);
        server->script("/spotify/country/global_daily.html", c.spotify);
        server->script("/youtube/", c.youtube);
        // An exception from any fetch or parser is reported under the case name instead of ending
        // the test before the remaining cases.
        EXPECT_NO_THROW({
            const auto apple = daily::read_json_url(daily::apple_chart_url());
            const auto deezer = daily::read_json_url(daily::deezer_chart_url());
            EXPECT_EQ(apple.first, c.status) << c.name;
            EXPECT_EQ(deezer.first, c.status) << c.name;
            EXPECT_EQ(daily::apple_rows(apple.second).size(), c.rows) << c.name;
            EXPECT_EQ(daily::deezer_rows(deezer.second).size(), c.rows) << c.name;
            if (c.detail.is_string()) {
                // Applies to the cut-short case, the one whose detail is a string.
                EXPECT_EQ(apple.second, Json({{"detail", c.detail}})) << c.name;
            }
            EXPECT_EQ(daily::spotify_chart().size(), c.rows) << c.name;
            EXPECT_EQ(daily::youtube_chart().size(), c.rows) << c.name;
        }) << c.name;
    }
    // The first rows are the ones kept, in the feed's order.
    const Json apple = daily::apple_rows(Json{{"feed", {{"results", many_apple}}}});
    // Of the 10,000 entries, numbers 0 to 24 remain, so the limit cuts from the end.
    EXPECT_EQ(apple.front()["title"], "Song 0");
    EXPECT_EQ(apple.back()["title"], "Song 24");
    EXPECT_EQ(daily::deezer_rows(Json{{"data", many_deezer}}, 3).size(), 3u);
}

}  // namespace

/*
 * Checks how the radio directory is fetched from three mirrors and how its JSON becomes StationRow
 * lists. RadioTest starts one scripted server per mirror and names them through environment
 * variables, which a test can point elsewhere partway through. The tests show that radio_top moves
 * on to the next mirror when one fails or gives nothing usable, while radio_search settles for the
 * first mirror. The last test needs no server and feeds JSON straight to _stations.
 */
#include "music_data/radio_directory.h"
#include "transport/constants.h"
#include "transport/http.h"

#include "music_fixture.h"

#include <vector>

using daza::Json;
using daza::StationRow;
using daza::standin::Answer;
using daza::standin::StandIn;
using namespace daza::test;

namespace {

// Two valid stations in different shapes: one with a padded name and a plain url, one with
// url_resolved and no id. A result of two rows below means that this list was read.
const Json TWO_STATIONS = Json::array({
    {{"stationuuid", "u1"}, {"name", " One "}, {"url", "http://127.0.0.1/1"}, {"countrycode", "DE"}, {"codec", "MP3"}},
    {{"name", "Two"}, {"url_resolved", "https://127.0.0.1/2r"}, {"url", "http://127.0.0.1/2"}, {"codec", "AAC"}},
});

class RadioTest : public MusicTest {
protected:
    void SetUp() override {
        // The base comes first, as it makes the fresh data folder and the main server.
        MusicTest::SetUp();
        for (auto& m : mirrors) {
            m = bare_server();
            ASSERT_TRUE(m);
        }
        point_at({mirrors[0]->origin(), mirrors[1]->origin(), mirrors[2]->origin()});
    }

    // Needs three origins, since it indexes 0 to 2 without a check. It overwrites earlier values,
    // so a test may call it again to rearrange the mirrors.
    static void point_at(const std::vector<std::string>& origins) {
        for (int i = 0; i < 3; ++i) {
            const std::string name = "DAZA_RADIO_MIRROR" + std::to_string(i + 1) + "_OVERRIDE";
            setenv(name.c_str(), origins[i].c_str(), 1);
        }
    }
    // An address on a port where nothing listens, so connecting fails at once instead of giving an
    // HTTP reply.
    static std::string refused() { return "http://127.0.0.1:" + std::to_string(daza::standin::closed_port()); }

    std::unique_ptr<StandIn> mirrors[3];
};

TEST_F(RadioTest, FirstMirrorRefusedSecondAnswersThirdUntouched) {
    point_at({refused(), mirrors[1]->origin(), mirrors[2]->origin()});
    mirrors[1]->script("/json/stations/topclick/30", Answer::text(200, TWO_STATIONS.dump(), "application/json"));
    const QList<StationRow> rows = daza::radio_top();
    ASSERT_EQ(rows.size(), 2);
    // The name arrives as " One " and is trimmed.
    EXPECT_EQ(rows[0].name, "One");
    EXPECT_EQ(mirrors[1]->received().size(), 1u);
    EXPECT_EQ(mirrors[1]->received()[0].target, "/json/stations/topclick/30");
    EXPECT_EQ(mirrors[1]->received()[0].header("User-Agent"), daza::UA().toStdString());
    // Mirrors are asked one after another, not all at once, and the search stops at the first
    // usable answer.
    EXPECT_TRUE(mirrors[2]->received().empty());
    EXPECT_TRUE(log_text().contains("FOUND — stations: 2"));
}

TEST_F(RadioTest, TheLimitIsPartOfThePath) {
    // The default limit of 30 appears in the other tests' paths. Two rows for a limit of 7 is
    // fine: it is an upper bound.
    mirrors[0]->script("/json/stations/topclick/7", Answer::text(200, TWO_STATIONS.dump()));
    EXPECT_EQ(daza::radio_top(7).size(), 2);
    EXPECT_EQ(mirrors[0]->received()[0].target, "/json/stations/topclick/7");
}

TEST_F(RadioTest, FailureTextDependsOnWhatTheMirrorsDid) {
    const std::string net_down = daza::t("net_down").toStdString();
    // All refused: the network text.
    point_at({refused(), refused(), refused()});
    EXPECT_EQ(failure_of([] { daza::radio_top(); }), net_down);

    // All answer with nothing usable: no network failure to report.
    point_at({mirrors[0]->origin(), mirrors[1]->origin(), mirrors[2]->origin()});
    // Three replies without usable stations: an empty list, an error status and an object where a
    // list belongs.
    mirrors[0]->script("/json/stations/topclick/30", Answer::text(200, "[]"));
    mirrors[1]->script("/json/stations/topclick/30", Answer::json(500, {{"detail", "down"}}));
    mirrors[2]->script("/json/stations/topclick/30", Answer::text(200, "{\"stations\": []}"));
    EXPECT_EQ(failure_of([] { daza::radio_top(); }), "Radio did not answer.");
    // Each mirror is asked once, with no second try.
    for (auto& m : mirrors) EXPECT_EQ(m->received().size(), 1u);

    // The first refused, the others empty: the network failure is what is told.
    point_at({refused(), mirrors[1]->origin(), mirrors[2]->origin()});
    mirrors[1]->script("/json/stations/topclick/30", Answer::text(200, "[]"));
    mirrors[2]->script("/json/stations/topclick/30", Answer::text(200, "[]"));
    EXPECT_EQ(failure_of([] { daza::radio_top(); }), net_down);
}

// Length is counted after trimming and in characters, not bytes: the single Persian letter takes
// two bytes in UTF-8 and is still too short.
TEST_F(RadioTest, StationSearch) {
    // Too short: no request at all.
    for (const char* query : {"", "a", "  b  ", u8" ش "})
        EXPECT_EQ(failure_of([&] { daza::radio_search(q(query)); }), "Type at least two letters.") << query;
    for (auto& m : mirrors) EXPECT_TRUE(m->received().empty());

    mirrors[0]->script("/json/stations/search", Answer::text(200, TWO_STATIONS.dump()));
    EXPECT_EQ(daza::radio_search(q(u8"  جز a  ")).size(), 2);
    // The trimmed name is percent-encoded with its inner blank as %20. The rest of the query is
    // fixed and asks for 30 rows.
    EXPECT_EQ(mirrors[0]->received().back().target,
              "/json/stations/search?name=%D8%AC%D8%B2%20a&limit=30&hidebroken=true&order=clickcount&reverse=true");

    mirrors[0]->script("/json/stations/search", Answer::json(500, {{"detail", "no"}}));
    // Unlike radio_top, an error status from the first mirror gives an empty list, with no
    // exception and no request to the second.
    EXPECT_TRUE(daza::radio_search("jazz").isEmpty());
    EXPECT_TRUE(mirrors[1]->received().empty());

    point_at({refused(), mirrors[1]->origin(), mirrors[2]->origin()});
    // A refused connection does raise, but the second mirror is again left alone.
    EXPECT_EQ(failure_of([] { daza::radio_search("jazz"); }), daza::t("net_down").toStdString());
    EXPECT_TRUE(mirrors[1]->received().empty());
}

TEST_F(RadioTest, AMirrorThatSendsTooMuchOrBreaksOffIsPassedOver) {
    // Far more stations than were asked for, to show that the row limit is applied to the reply
    // and not left to the mirror.
    Json many = Json::array();
    for (int i = 0; i < 10000; ++i)
        many.push_back({{"name", "S" + std::to_string(i)}, {"url", "http://127.0.0.1/" + std::to_string(i)}});
    const std::string path = "/json/stations/topclick/30";
    struct Case {
        const char* name;
        Answer first;
        int rows;        // what radio_top gives
        bool second;     // whether the second mirror is asked
    };
    // Thirty rows can only come from the first mirror and two only from the second, so the row
    // count tells which one was used. The cut and the deeply nested bodies both count as unusable.
    const Case cases[] = {
        {"10,000 stations: the 30 asked for", Answer::text(200, many.dump()), 30, false},
        {"cut short: the next mirror", Answer::cut_short(many.dump().substr(0, 4000)), 2, true},
        {"nested deep: the next mirror", Answer::text(200, std::string(5000, '[') + std::string(5000, ']')), 2, true},
    };
    for (const Case& c : cases) {
        // Clears the requests of the case before, so the count checked below belongs to this case
        // alone.
        for (auto& m : mirrors) m->clear_received();
        mirrors[0]->script(path, c.first);
        mirrors[1]->script(path, Answer::text(200, TWO_STATIONS.dump()));
        QList<StationRow> rows;
        // The assignment sits inside the macro so that an exception is reported under the case's
        // name and the loop goes on.
        EXPECT_NO_THROW(rows = daza::radio_top()) << c.name;
        EXPECT_EQ(rows.size(), c.rows) << c.name;
        EXPECT_EQ(mirrors[1]->received().size(), c.second ? 1u : 0u) << c.name;
    }
    // Every mirror cut short: the network text, never the HTTP client's own words.
    for (auto& m : mirrors) m->script(path, Answer::cut_short("[{\"name\": \"x\""));
    EXPECT_EQ(failure_of([] { daza::radio_top(); }), daza::t("net_down").toStdString());

    // The search keeps its 30 as well, and a broken reply reads like a lost network.
    mirrors[0]->script("/json/stations/search", Answer::text(200, many.dump()));
    EXPECT_EQ(daza::radio_search("jazz").size(), 30);
    mirrors[0]->script("/json/stations/search", Answer::cut_short("[{\"name\": \"x\""));
    EXPECT_EQ(failure_of([] { daza::radio_search("jazz"); }), daza::t("net_down").toStdString());
    // The second argument caps the rows: 7 out of 10,000.
    EXPECT_EQ(daza::_stations(QString::fromStdString(many.dump()), 7).size(), 7);
}

TEST_F(RadioTest, AMirrorThatDripsIsGivenUpForTheNext) {
    // The first mirror sends its stations a piece a second, eight seconds in all; a mirror
    // has one second here.
    Answer slow = Answer::text(200, TWO_STATIONS.dump());
    // One second between pieces: data keeps arriving, so it takes a limit on the total time, not
    // one on silence, to end this.
    slow.drip = std::chrono::milliseconds(1000);
    mirrors[0]->script("/json/stations/topclick/30", slow);
    mirrors[1]->script("/json/stations/topclick/30", Answer::text(200, TWO_STATIONS.dump()));
    // This setting is shared by the whole process. EXPECT_NO_THROW catches any exception from
    // radio_top, so the reset below is reached even when the call fails.
    daza::set_public_total_for_tests(1);
    QList<StationRow> rows;
    EXPECT_NO_THROW(rows = daza::radio_top());
    daza::set_public_total_for_tests(0);
    // Given up before its stations were all in: a mirror waited for to the end would have
    // answered, and the next one would never have been asked.
    EXPECT_EQ(rows.size(), 2);
    EXPECT_EQ(mirrors[0]->received().size(), 1u);
    EXPECT_EQ(mirrors[1]->received().size(), 1u);
}

TEST(Stations, RowsFromADirectoryReply) {
    // Nine entries give six rows. The blank name, the rtsp address and the bare number are
    // dropped, while the repeated "Bare" station is kept twice.
    const Json reply = Json::array({
        {{"stationuuid", "a-1"}, {"name", " Berlin "}, {"url", "http://127.0.0.1/s"}, {"countrycode", "DE"},
         {"country", "Germany"}, {"codec", "MP3"}},
        {{"name", "Only codec"}, {"url", "http://127.0.0.1/c"}, {"codec", "AAC"}},
        {{"name", "Country name"}, {"url", "http://127.0.0.1/n"}, {"countrycode", ""}, {"country", "Iran"}},
        {{"name", "Bare"}, {"url_resolved", "https://127.0.0.1/r"}, {"url", "http://127.0.0.1/u"}},
        {{"name", "   "}, {"url", "http://127.0.0.1/blank"}},
        {{"name", "Not web"}, {"url", "rtsp://127.0.0.1/x"}},
        {{"name", "Empty resolved"}, {"url_resolved", ""}, {"url", "http://127.0.0.1/fallback"}},
        {{"name", "Bare"}, {"url_resolved", "https://127.0.0.1/r"}},
        42,
    });
    const QList<StationRow> rows = daza::_stations(QString::fromStdString(reply.dump()));
    // A missing id is replaced by the name. The meta text joins country and codec with a dot,
    // taking the country name when the code is empty and leaving out whatever is missing.
    // url_resolved wins over url unless it is empty.
    const QList<StationRow> want = {
        {"a-1", "Berlin", q(u8"DE · MP3"), "http://127.0.0.1/s"},
        {"Only codec", "Only codec", "AAC", "http://127.0.0.1/c"},
        {"Country name", "Country name", "Iran", "http://127.0.0.1/n"},
        {"Bare", "Bare", "", "https://127.0.0.1/r"},
        {"Empty resolved", "Empty resolved", "", "http://127.0.0.1/fallback"},
        {"Bare", "Bare", "", "https://127.0.0.1/r"},
    };
    // Must be fatal, because the loop indexes both lists by the same counter.
    ASSERT_EQ(rows.size(), want.size());
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].id, want[i].id) << i;
        EXPECT_EQ(rows[i].name, want[i].name) << i;
        EXPECT_EQ(rows[i].meta, want[i].meta) << i;
        EXPECT_EQ(rows[i].url, want[i].url) << i;
    }
    // An object, broken JSON, empty text and null all give an empty list, not an exception.
    for (const char* not_a_list : {"{\"name\": \"x\"}", "not json", "", "null"})
        EXPECT_TRUE(daza::_stations(q(not_a_list)).isEmpty()) << not_a_list;
}

}  // namespace

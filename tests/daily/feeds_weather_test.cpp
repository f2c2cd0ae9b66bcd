/*
 * Exercises the weather line, the earthquake rows and the two fetchers behind them, first as plain
 * functions over hand-built JSON, then over HTTP against a local server. The plain tests hand
 * documents straight to weather_text and quake_rows, so each reading rule shows without a network.
 * The Fetch fixture starts the server and points both origin variables at it, after which
 * weather_now and quakes_now run the path from request to text or rows. Language and environment
 * are shared by the whole process, so a guard puts the first back and the tests unset the second
 * when done.
 */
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

// Switches the language for one scope. The member initialiser reads lang() before the constructor
// body calls set_lang, so old_ holds the earlier language and not the new one.
class LangGuard {
public:
    explicit LangGuard(const char* code) : old_(daza::lang()) { daza::set_lang(QString::fromLatin1(code)); }
    ~LangGuard() { daza::set_lang(old_); }

private:
    // Put back by the destructor; nested guards therefore unwind in the right order.
    QString old_;
};

// A null daily, the default, leaves the "daily" member out altogether, which is a different input
// from a daily block with empty lists.
Json forecast(Json current, Json daily = Json()) {
    Json f = {{"current", std::move(current)}};
    if (!daily.is_null()) f["daily"] = std::move(daily);
    return f;
}

Json base_current() {
    return {{"temperature_2m", 21.6},
            {"apparent_temperature", 0},
            {"relative_humidity_2m", 40.9},
            {"wind_speed_10m", 12.5},
            {"weather_code", 2}};
}

TEST(WeatherText, FillsTheLineInEnglish) {
    LangGuard en("en");
    // The daily values are lists, and the first element counts. They are printed as they came, not
    // rounded: 28.0 keeps its decimal and the integer 15 has none.
    const Json f = forecast(base_current(), {{"temperature_2m_max", {28.0}}, {"temperature_2m_min", {15}}});
    // A reported apparent temperature of 0 is a reading, not a missing value.
    EXPECT_EQ(daily::weather_text(f).toStdString(),
              "Tehran: Partly cloudy · 22° · feels 0° · humidity 40 · wind 12 · high 28.0 / low 15");
}

// Same input as the English test, so only the language differs. The digits turn Persian, while the
// decimal point in 28.0 stays a plain dot.
TEST(WeatherText, FillsTheLineInPersian) {
    LangGuard fa("fa");
    const Json f = forecast(base_current(), {{"temperature_2m_max", {28.0}}, {"temperature_2m_min", {15}}});
    // Right to left from its Latin city name on: the name stands at the right, the readings after it.
    EXPECT_EQ(daily::weather_text(f).toStdString(),
              u8"\u200FTehran: نیمه ابری · ۲۲° · حس ۰° · رطوبت ۴۰ · باد ۱۲ · بالا ۲۸.۰ / پایین ۱۵");
}

TEST(WeatherText, CasesOfTheCurrentValues) {
    LangGuard en("en");
    // One input and the whole line wanted for it; an empty want means that no line is made at all.
    struct Case {
        const char* name;
        Json current;
        Json daily;
        std::string want;
    };
    // Null, so forecast() leaves the block out and high and low both read "-".
    const Json no_daily;
    // Builds a current block of temperature 20 plus one member under test. A null is not a
    // discarded value, so passing nullptr stores a real null member instead of leaving the key
    // out.
    auto with = [](const char* key, Json v) {
        Json c = {{"temperature_2m", 20}};
        if (!v.is_discarded()) c[key] = std::move(v);
        return c;
    };
    // Absent humidity or wind reads as 0, but an unreadable one empties the whole line, as does a
    // missing or unreadable temperature. An unreadable apparent temperature is milder and falls
    // back to the temperature. Ties show in one row: 2.5 becomes 2 and 3.5 becomes 4.
    const Case cases[] = {
        {"feels absent falls back to the temperature", {{"temperature_2m", 20}}, no_daily,
         "T: Clear sky · 20° · feels 20° · humidity 0 · wind 0 · high - / low -"},
        {"feels null falls back", with("apparent_temperature", nullptr), no_daily,
         "T: Clear sky · 20° · feels 20° · humidity 0 · wind 0 · high - / low -"},
        {"feels unreadable falls back", with("apparent_temperature", "warm"), no_daily,
         "T: Clear sky · 20° · feels 20° · humidity 0 · wind 0 · high - / low -"},
        {"feels as a numeral text", with("apparent_temperature", "18.4"), no_daily,
         "T: Clear sky · 20° · feels 18° · humidity 0 · wind 0 · high - / low -"},
        {"ties go to the even neighbour (2.5)", {{"temperature_2m", 2.5}, {"wind_speed_10m", 3.5}}, no_daily,
         "T: Clear sky · 2° · feels 2° · humidity 0 · wind 4 · high - / low -"},
        {"negative temperatures", {{"temperature_2m", -3.6}}, no_daily,
         "T: Clear sky · -4° · feels -4° · humidity 0 · wind 0 · high - / low -"},
        {"null code reads as clear", with("weather_code", nullptr), no_daily,
         "T: Clear sky · 20° · feels 20° · humidity 0 · wind 0 · high - / low -"},
        {"unknown code 53", with("weather_code", 53), no_daily,
         "T: Variable conditions · 20° · feels 20° · humidity 0 · wind 0 · high - / low -"},
        {"code written 3.0", with("weather_code", 3.0), no_daily,
         "T: Overcast · 20° · feels 20° · humidity 0 · wind 0 · high - / low -"},
        {"empty daily lists", {{"temperature_2m", 20}},
         {{"temperature_2m_max", Json::array()}, {"temperature_2m_min", Json::array()}},
         "T: Clear sky · 20° · feels 20° · humidity 0 · wind 0 · high - / low -"},
        {"null first daily element", {{"temperature_2m", 20}},
         {{"temperature_2m_max", {nullptr}}, {"temperature_2m_min", {31.4}}},
         "T: Clear sky · 20° · feels 20° · humidity 0 · wind 0 · high - / low 31.4"},
        {"text daily element taken as it stands", {{"temperature_2m", 20}},
         {{"temperature_2m_max", {"30"}}, {"temperature_2m_min", {-2}}},
         "T: Clear sky · 20° · feels 20° · humidity 0 · wind 0 · high 30 / low -2"},
        {"temperature absent", {{"weather_code", 1}}, no_daily, ""},
        {"temperature null", {{"temperature_2m", nullptr}}, no_daily, ""},
        {"temperature not a numeral", {{"temperature_2m", "abc"}}, no_daily, ""},
        {"temperature empty text", {{"temperature_2m", ""}}, no_daily, ""},
        {"humidity unreadable", with("relative_humidity_2m", "wet"), no_daily, ""},
        {"wind unreadable", with("wind_speed_10m", Json::array({1})), no_daily, ""},
        {"current not an object", Json::array({1, 2}), no_daily, ""},
    };
    for (const Case& c : cases) {
        Json f = forecast(c.current, c.daily);
        EXPECT_EQ(daily::weather_text(f, QStringLiteral("T")).toStdString(), c.want) << c.name;
    }
    // A root that is an array, or an object with no current block, gives an empty line too.
    EXPECT_EQ(daily::weather_text(Json::array()).toStdString(), "");
    EXPECT_EQ(daily::weather_text(Json::object()).toStdString(), "");
}

// Codes match one by one, not by range: 51 is drizzle, while 53 gets the fallback text, and so do
// 63, 81, 96 and the negative code.
TEST(WeatherText, CodeTable) {
    const std::pair<long long, const char*> rows[] = {
        {0, "Clear sky"}, {1, "Partly cloudy"}, {2, "Partly cloudy"}, {3, "Overcast"}, {45, "Fog"},
        {48, "Fog"}, {51, "Drizzle"}, {61, "Rain"}, {71, "Snow"}, {80, "Rain showers"},
        {95, "Thunderstorm"}, {53, "Variable conditions"}, {63, "Variable conditions"},
        {81, "Variable conditions"}, {96, "Variable conditions"}, {-1, "Variable conditions"}};
    // The names are C strings, so EXPECT_STREQ is needed to compare their characters; EXPECT_EQ
    // would compare addresses.
    for (auto& [code, en] : rows) EXPECT_STREQ(daily::weather_name(code).en, en) << code;
    // The drizzle text keeps its zero-width non-joiner between the halves.
    EXPECT_EQ(QString::fromUtf8(daily::weather_name(51).fa), QString::fromUtf8(u8"نم") + QChar(0x200C) +
                                                                  QString::fromUtf8(u8"نم باران"));
}

Json feature(Json props) { return {{"type", "Feature"}, {"properties", std::move(props)}}; }

TEST(QuakeRows, ReadsPlaceMagnitudeAndPage) {
    // Longer than the 80 characters kept. The blanks put around it below prove that trimming comes
    // first: cutting first would leave two blanks and only 78 letters.
    const std::string long_place(100, 'p');
    const Json doc = {{"features",
                       {feature({{"place", "  Near Bam  "}, {"mag", 4.5}, {"url", "https://x.test/e1"}}),
                        feature({{"place", "   "}, {"mag", 6}}),          // blank place: skipped
                        feature({{"mag", 6}}),                            // no place: skipped
                        "not a feature",                                  // skipped
                        feature({{"place", "B"}, {"mag", "4.7"}, {"url", "http://x.test/e"}}),
                        feature({{"place", "C"}, {"mag", "big"}, {"url", "HTTPS://x.test/e"}}),
                        feature({{"place", "D"}, {"mag", nullptr}}),
                        feature({{"place", "E"}, {"mag", 5}}),
                        feature({{"place", "  " + long_place + "  "}}),
                        {{"properties", "odd"}, {"place", "ignored"}}}}};
    // Four of the ten entries drop out: blank place, no place, a bare text, and properties that
    // are no object. The six rows left are Near Bam, B, C, D, E and the long place, in that order.
    const Json rows = daily::quake_rows(doc);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], Json({{"place", "Near Bam"}, {"mag", 4.5}, {"page", "https://x.test/e1"}}));
    EXPECT_EQ(rows[1]["mag"].get<double>(), 4.7);
    EXPECT_EQ(rows[1]["page"], "");
    // An unreadable magnitude is the whole number 0, a missing one 0.0.
    EXPECT_TRUE(rows[2]["mag"].is_number_integer());
    // The dumped text is compared because 0 and 0.0 are equal as JSON numbers; only the text tells
    // them apart.
    EXPECT_EQ(rows[2]["mag"].dump(), "0");
    EXPECT_EQ(rows[2]["page"], "");
    EXPECT_EQ(rows[3]["mag"].dump(), "0.0");
    EXPECT_TRUE(rows[4]["mag"].is_number_float());
    // A readable magnitude becomes a float even when it arrives as the integer 5.
    EXPECT_EQ(rows[4]["mag"].dump(), "5.0");
    EXPECT_EQ(rows[5]["place"], std::string(80, 'p'));
    // The members come in a fixed order.
    EXPECT_EQ(rows[0].begin().key(), "place");
}

TEST(QuakeRows, LimitCountsOnlyUsableRows) {
    Json features = Json::array();
    // The blank place comes first, so a limit that counted raw entries would return only q0 to q6.
    features.push_back(feature({{"place", ""}}));
    for (int i = 0; i < 12; ++i) features.push_back(feature({{"place", "q" + std::to_string(i)}, {"mag", 3}}));
    const Json doc = {{"features", features}};
    const Json rows = daily::quake_rows(doc);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0]["place"], "q0");
    EXPECT_EQ(rows[7]["place"], "q7");
    // A limit of 0 still gives one row.
    EXPECT_EQ(daily::quake_rows(doc, 0).size(), 1u);
    EXPECT_EQ(daily::quake_rows(doc, 3).size(), 3u);
    // With no "features" array to read, the result is empty, not an error.
    EXPECT_TRUE(daily::quake_rows(Json::array()).empty());
    EXPECT_TRUE(daily::quake_rows(Json{{"type", "FeatureCollection"}}).empty());
    EXPECT_TRUE(daily::quake_rows(Json{{"features", 5}}).empty());
}

// The fetchers against a stand-in of the public services.
class Fetch : public ::testing::Test {
protected:
    // The origin is read only after the start has succeeded. A failed ASSERT in SetUp keeps the
    // test body from running.
    void SetUp() override {
        daza::standin::Options o;
        server = std::make_unique<StandIn>(o);
        ASSERT_TRUE(server->start());
        point_at(server->origin());
    }
    // Runs before the members are destroyed, so no variable names the server once it is gone. The
    // Origins test also relies on finding the earthquake variable unset.
    void TearDown() override {
        qunsetenv("DAZA_WEATHER_OVERRIDE");
        qunsetenv("DAZA_QUAKES_OVERRIDE");
    }
    // One server plays both services, told apart by path. It is called again with a closed port to
    // make both unreachable.
    static void point_at(const std::string& origin) {
        qputenv("DAZA_WEATHER_OVERRIDE", QByteArray::fromStdString(origin));
        qputenv("DAZA_QUAKES_OVERRIDE", QByteArray::fromStdString(origin));
    }
    std::unique_ptr<StandIn> server;
    LangGuard en{"en"};
};

TEST_F(Fetch, WeatherRequestLineAndReply) {
    const QString line = daily::weather_now();
    EXPECT_EQ(line.toStdString(),
              "Tehran: Partly cloudy · 22° · feels 20° · humidity 40 · wind 12 · high 28.0 / low 15");
    auto req = server->last("/v1/forecast");
    ASSERT_TRUE(req);
    EXPECT_EQ(req->method, "GET");
    // Keys in this order, commas literal, coordinates in their shortest form.
    EXPECT_EQ(req->query,
              "latitude=35.6892&longitude=51.389&current=temperature_2m,relative_humidity_2m,apparent_temperature,"
              "weather_code,wind_speed_10m&daily=temperature_2m_max,temperature_2m_min&timezone=auto");
    EXPECT_EQ(req->header("Accept"), "application/json, text/plain, */*");
    // rfind with start 0 can match only at the very beginning, which makes this a prefix test and
    // leaves the version after the slash free.
    EXPECT_EQ(req->header("User-Agent").rfind("VelkV-Daza/", 0), 0u);
}

TEST_F(Fetch, QuakesFromTheFeed) {
    const Json rows = daily::quakes_now();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0]["place"], "12 km NE of Damavand, Iran");
    EXPECT_EQ(rows[0]["mag"].dump(), "4.5");
    auto req = server->last("/earthquakes/feed/v1.0/summary/2.5_day.geojson");
    ASSERT_TRUE(req);
    // The target equals the bare path, so the feed is asked for without a query.
    EXPECT_EQ(req->target, "/earthquakes/feed/v1.0/summary/2.5_day.geojson");
}

TEST_F(Fetch, FailuresGiveEmptyResults) {
    const std::string wpath = "/v1/forecast";
    const std::string qpath = "/earthquakes/feed/v1.0/summary/2.5_day.geojson";
    // Each answer serves both paths. The 500 carries a usable temperature, so the status alone
    // must refuse it; the cut one breaks off after a good reading; the last is valid JSON nested
    // 5000 deep, with nothing usable in it.
    const Answer answers[] = {
        Answer::json(404, {{"detail", "no"}}),
        Answer::json(500, {{"current", {{"temperature_2m", 1}}}, {"features", Json::array()}}),
        Answer::text(200, "<html><body>busy</body></html>", "text/html"),
        Answer::text(200, ""),
        Answer::json(200, Json::array({1, 2})),
        Answer::json(200, nullptr),
        Answer::cut_short("{\"current\": {\"temperature_2m\": 1}, \"features\": ["),
        Answer::text(200, std::string(5000, '[') + std::string(5000, ']')),
    };
    for (const Answer& a : answers) {
        server->script(wpath, a);
        server->script(qpath, a);
        EXPECT_EQ(daily::weather_now().toStdString(), "") << a.status << " " << a.body;
        EXPECT_TRUE(daily::quakes_now().empty()) << a.status << " " << a.body;
    }
    server->clear_scripts();
    // Nothing listening: no exception, empty results.
    point_at("http://127.0.0.1:" + std::to_string(daza::standin::closed_port()));
    EXPECT_NO_THROW({
        EXPECT_EQ(daily::weather_now().toStdString(), "");
        EXPECT_TRUE(daily::quakes_now().empty());
    });
}

TEST(Origins, OnlyLoopbackOverridesAreTaken) {
    // The trailing slash is dropped, so a path starting with "/" can be joined without doubling
    // it.
    qputenv("DAZA_WEATHER_OVERRIDE", "http://127.0.0.1:9/");
    EXPECT_EQ(daily::weather_origin().toStdString(), "http://127.0.0.1:9");
    // A host that is not loopback is ignored, and the public address is used as if nothing were
    // set.
    qputenv("DAZA_WEATHER_OVERRIDE", "https://weather.example.org");
    EXPECT_EQ(daily::weather_origin().toStdString(), "https://api.open-meteo.com");
    qunsetenv("DAZA_WEATHER_OVERRIDE");
    EXPECT_EQ(daily::quakes_origin().toStdString(), "https://earthquake.usgs.gov");
    EXPECT_EQ(daily::weather_url().toStdString().rfind("https://api.open-meteo.com/v1/forecast?latitude=35.6892&", 0),
              0u);
}

}  // namespace

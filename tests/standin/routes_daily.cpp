// The public feeds of the daily board and the charts page, served from this machine so
// the local demo shows full blocks: the weather forecast, the earthquake summary, the two
// pages of the chart site and the two public chart feeds.
#include <QDate>

#include <mutex>
#include <string>

#include "routes.h"
#include "routes_areas.h"
#include "standin.h"

namespace daza::standin {

namespace {

// Builds fixed sample data for the weather, earthquake and chart feeds and serves it over GET
// routes. The builders return the same content on each request and do not touch the demo state, so
// their handlers need no lock and no signed-in caller. seed_demo_board stands apart from them: it
// writes a short run of claimed days into ali's record, under the state lock.
Json forecast() {
    return {{"latitude", 35.7},
            {"longitude", 51.375},
            {"current",
             {{"time", "2026-01-05T09:00"},
              {"temperature_2m", 21.6},
              {"relative_humidity_2m", 40},
              {"apparent_temperature", 19.8},
              {"weather_code", 2},
              {"wind_speed_10m", 12.5}}},
            {"daily", {{"time", {"2026-01-05"}}, {"temperature_2m_max", {28.0}}, {"temperature_2m_min", {15}}}}};
}

// Makes one GeoJSON feature. Longitude comes first in the coordinates, and each quake gets the
// same point whatever its place text says.
Json quake(const std::string& place, double mag, const std::string& id) {
    return {{"type", "Feature"},
            {"properties",
             {{"mag", mag}, {"place", place}, {"url", "https://127.0.0.1/earthquakes/eventpage/" + id}}},
            {"geometry", {{"type", "Point"}, {"coordinates", {51.4, 35.7, 10.0}}}},
            {"id", id}};
}

Json quakes() {
    // The magnitudes run from 2.8 to 5.0, which agrees with the 2.5+ in the title.
    return {{"type", "FeatureCollection"},
            {"metadata", {{"title", "M2.5+ Earthquakes, Past Day"}}},
            {"features",
             {quake("12 km NE of Damavand, Iran", 4.5, "dq1"), quake("30 km S of Bam, Iran", 3.1, "dq2"),
              quake("Off the coast of Hokkaido, Japan", 5.0, "dq3"), quake("8 km W of Tabriz, Iran", 2.8, "dq4")}}};
}

std::string spotify_page() {
    std::string rows;
    // The names go into the page unchanged, so an ampersand must already be written as an entity
    // here.
    const char* names[][2] = {{"Daria &amp; The Lanterns", "Night Train"},
                              {"Kaveh", "Blue Hour"},
                              {"Mina Rahi", "Paper Moons"},
                              {"Oskar Lind", "Northern Glass"}};
    int n = 0;
    for (auto& p : names) {
        // The counter starts at 1 and numbers both links of a row: the first row points to a1.html
        // and t1.html.
        ++n;
        rows += "<tr><td class=\"text mp\"><div><a href=\"../artist/a" + std::to_string(n) + ".html\">" + p[0] +
                "</a> - <a href=\"../track/t" + std::to_string(n) + ".html\">" + p[1] + "</a></div></td></tr>\n";
    }
    return "<!DOCTYPE html><html><body><table>\n" + rows + "</table></body></html>";
}

std::string youtube_page() {
    std::string rows;
    // Artist and title share one link text here, unlike the two links on the other page. The last
    // entry has no dash to split at, and the second ends in a bracketed note.
    const char* texts[] = {"Sahar Band - Rain on Glass", "The Quiet Hours - Slow River (Live)",
                           "Lumen &amp; Co - Bright Day", "Untitled Session"};
    const char* ids[] = {"aaaaaaaaaa1", "bbbbbbbbbb2", "cccccccccc3", "dddddddddd4"};
    // Texts and ids are paired by position, so both arrays need an entry for each of the four
    // rounds.
    for (int i = 0; i < 4; ++i)
        rows += std::string("<tr><td><a href=\"video/") + ids[i] + ".html\">" + texts[i] + "</a></td></tr>\n";
    return "<html><body><table>\n" + rows + "</table></body></html>";
}

Json apple_feed() {
    Json results = Json::array();
    const char* songs[][2] = {{"Golden Hour Drive", "Nora Vale"}, {"Static Hearts", "The Meridians"},
                              {"Weightless", "Ari Sol"}, {"Cinder", "Hollow Pines"}};
    int n = 0;
    // Members of a braced list are evaluated from left to right, so ++n in the id runs before n is
    // read for the url: the first song gets 1001 in both. Swapping the two members would break
    // that match.
    for (auto& s : songs)
        results.push_back({{"artistName", s[1]},
                           {"id", std::to_string(1000 + ++n)},
                           {"name", s[0]},
                           {"kind", "songs"},
                           {"url", "https://127.0.0.1/us/song/" + std::to_string(1000 + n)}});
    return {{"feed", {{"title", "Top Songs"}, {"country", "us"}, {"results", results}}}};
}

Json deezer_feed(const std::string& origin) {
    Json data = Json::array();
    const char* songs[][2] = {{"Paper Planes West", "Lia Moor"}, {"Harbor Lights", "Teo Grant"},
                              {"Low Tide", "Sina K"}, {"Ember", "Velvet Rooms"}};
    int n = 0;
    for (auto& s : songs) {
        ++n;
        // The first track gets id 501 and artist id 71, both as numbers, whereas the song ids in
        // the feed above are texts.
        data.push_back({{"id", 500 + n},
                        {"title", s[0]},
                        {"artist", {{"id", 70 + n}, {"name", s[1]}}},
                        {"preview", origin + "/files/demo-preview-" + std::to_string(n) + ".mp3"}});
    }
    // The total is written by hand and has to follow the number of songs.
    return {{"data", data}, {"total", 4}};
}

}  // namespace

void add_daily_routes(StandIn& server) {
    // The request is not read, so any place asked for gets the same forecast.
    server.route("GET", "/v1/forecast", [](Call&) { return Answer::json(200, forecast()); });
    server.route("GET", "/earthquakes/feed/v1.0/summary/2.5_day.geojson",
                 [](Call&) { return Answer::json(200, quakes()); });
    server.route("GET", "/spotify/country/global_daily.html",
                 [](Call&) { return Answer::text(200, spotify_page(), "text/html; charset=utf-8"); });
    server.route("GET", "/youtube/", [](Call&) { return Answer::text(200, youtube_page(), "text/html; charset=utf-8"); });
    server.route("GET", "/api/v2/us/music/most-played/25/songs.json",
                 [](Call&) { return Answer::json(200, apple_feed()); });
    // This handler needs the call for the server's origin, which makes the preview links lead back
    // to this server.
    server.route("GET", "/chart/0/tracks", [](Call& call) { return Answer::json(200, deezer_feed(call.server.origin())); });
}

void seed_demo_board(DemoState& state) {
    std::lock_guard<std::mutex> lock(state.mutex);
    Account* ali = state.account_by_name("ali");
    if (!ali) return;
    // money() turns extra into an object when it is not one yet, so the board can be looked up and
    // added.
    Json& x = areas::money(*ali);
    // A state read back from its file keeps its own board.
    if (x.contains("board")) return;
    // Two days claimed before today: a running streak and two lit days, today still open.
    Json claimed = Json::array();
    // The older day goes in first: on 10 March the list is 8 March, then 9 March, by the local
    // date.
    for (int back : {2, 1})
        claimed.push_back(QDate::currentDate().addDays(-back).toString(QStringLiteral("yyyy-MM-dd")).toStdString());
    x["board"] = {{"claimed", claimed}, {"achievements", Json::array()}, {"rated", false}};
}

}  // namespace daza::standin

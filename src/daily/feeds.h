#pragma once
// The daily board's public feeds: weather, earthquakes, the two
// scraped chart pages and the two public chart feeds. Blocking fetchers run on
// background jobs; every ordinary failure of an outside service becomes an empty result.

#include "base/json.h"

#include <QString>

#include <utility>
#include <vector>

namespace daza::daily {

// How many rows a chart feed or chart page is asked for, and so the most kept from one.
inline constexpr int CHART_ROWS = 25;

// ---- Origins of the public services ("https://host", no trailing slash). Each may be
// pointed at this machine (http(s)://127.0.0.1 or localhost only) through its variable.
QString weather_origin();   // DAZA_WEATHER_OVERRIDE
QString quakes_origin();    // DAZA_QUAKES_OVERRIDE
QString chartsite_origin(); // DAZA_CHARTSITE_OVERRIDE
QString apple_origin();     // DAZA_APPLE_OVERRIDE
QString deezer_origin();    // DAZA_DEEZER_OVERRIDE

// ---- Weather and earthquakes
struct WeatherName {
    const char* fa;
    const char* en;
};
// Description of a weather code (the "variable conditions" pair for unknown codes).
WeatherName weather_name(long long code);

// The one-line weather summary of a parsed forecast, or empty text.
QString weather_text(const Json& payload, const QString& city = QStringLiteral("Tehran"));
// The forecast address for the coordinates.
QString weather_url(double lat = 35.6892, double lon = 51.389);
QString weather_now(const QString& city = QStringLiteral("Tehran"), double lat = 35.6892, double lon = 51.389);

// Rows {"place", "mag", "page"} of a parsed earthquake feed, at most `limit` (at least one).
Json quake_rows(const Json& payload, int limit = 8);
QString quakes_url();
Json quakes_now(int limit = 8);

// ---- Chart pages of the chart-aggregator site
// Rows {"artist", "title"}.
QString decode_html(const QString& text);
QString spotify_chart_url();
QString youtube_chart_url();
QString chart_html(const QString& url);
Json spotify_titles(const QString& page, int limit = CHART_ROWS);
Json youtube_titles(const QString& page, int limit = CHART_ROWS);
Json spotify_chart();
Json youtube_chart();

// ---- Public chart feeds
QString apple_chart_url();
QString deezer_chart_url();
// (status, object): status 0 and {"detail": text} when the network failed or the reply
// broke HTTP; an empty object for a body that is no JSON object. Never throws for
// ordinary failures.
std::pair<int, Json> read_json_url(const QString& url);
// Rows {"title", "artist", "page"} / {"title", "artist", "preview"}, at most `limit` (what
// the feed addresses ask for): entries past it are not read.
Json apple_rows(const Json& payload, int limit = CHART_ROWS);
Json deezer_rows(const Json& payload, int limit = CHART_ROWS);

}  // namespace daza::daily

/*
 * Builds the chart addresses and turns their replies into arrays of rows. The two scraped charts
 * run as one chain: spotify_chart and youtube_chart fetch a page with chart_html and give its text
 * to a pattern-based parser, so a failed fetch is empty text that matches nothing and ends as an
 * empty array. The JSON charts are split in two: read_json_url does the network part, and
 * apple_rows and deezer_rows only read an object already parsed.
 */
#include "base/text.h"
#include "daily/feeds.h"
#include "daily/feeds_common.h"
#include "transport/errors.h"
#include "transport/http.h"
#include "transport/reply.h"

#include <QRegularExpression>

namespace daza::daily {

QString chartsite_origin() {
    return origin_or_override("DAZA_CHARTSITE_OVERRIDE", QStringLiteral("https://kworb.net"));
}
QString apple_origin() {
    return origin_or_override("DAZA_APPLE_OVERRIDE", QStringLiteral("https://rss.applemarketingtools.com"));
}
QString deezer_origin() {
    return origin_or_override("DAZA_DEEZER_OVERRIDE", QStringLiteral("https://api.deezer.com"));
}

QString spotify_chart_url() { return chartsite_origin() + QStringLiteral("/spotify/country/global_daily.html"); }
QString youtube_chart_url() { return chartsite_origin() + QStringLiteral("/youtube/"); }
// CHART_ROWS goes into the path itself, so with 25 the address holds "/most-played/25/songs.json"
// and agrees with the default limit of apple_rows.
QString apple_chart_url() {
    return apple_origin() + QStringLiteral("/api/v2/us/music/most-played/%1/songs.json").arg(CHART_ROWS);
}
QString deezer_chart_url() { return deezer_origin() + QStringLiteral("/chart/0/tracks?limit=%1").arg(CHART_ROWS); }

namespace {

// Matches two neighbouring links joined by a hyphen; capture 1 becomes the artist and capture 2
// the title. The captures are raw HTML text, so they still need decode_html.
const QRegularExpression& spotify_pattern() {
    static const QRegularExpression re(
        QStringLiteral(R"re(class="text mp"><div><a href="[^"]+">([^<]+)</a>\s*-\s*<a href="[^"]+">([^<]+)</a>)re"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// The link must hold a video id of exactly eleven characters. The single capture is the whole link
// text, which youtube_titles splits itself.
const QRegularExpression& youtube_pattern() {
    static const QRegularExpression re(QStringLiteral(R"re(href="video/[a-zA-Z0-9_-]{11}\.html">([^<]+)</a>)re"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

Json title_row(const QString& artist, const QString& title) {
    Json row = Json::object();
    // Cut for a line here, on the job: a chart page may hold a name of megabytes.
    row["artist"] = ss(shown_text(artist));
    row["title"] = ss(shown_text(title));
    return row;
}

}  // namespace

// A lost network and any status outside 200-299 both give empty text, so an error page is never
// parsed as a chart. The 12 is the idle timeout in seconds.
QString chart_html(const QString& url) {
    static const QString browser =
        QStringLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Chrome/122.0.0.0");
    const std::optional<TextReply> r = public_get(url, {{QStringLiteral("User-Agent"), browser}}, 12);
    if (!r || r->status < 200 || r->status > 299) return QString();
    return r->text;
}

// The limit counts matches, not kept rows: 25 matches of which two have blank titles give 23 rows.
// It is tested after a row is added, so even a limit of 0 takes one match.
Json spotify_titles(const QString& page, int limit) {
    Json rows = Json::array();
    int matched = 0;
    auto it = spotify_pattern().globalMatch(page);
    while (it.hasNext()) {
        const auto m = it.next();
        // Trimming comes after decoding, so that it works on the text as it will be shown.
        rows.push_back(title_row(trim_ws(decode_html(m.captured(1))), trim_ws(decode_html(m.captured(2)))));
        if (++matched >= limit) break;
    }
    // Rows without a title go after the limit was counted: they are not replaced.
    Json kept = Json::array();
    for (auto& row : rows)
        if (!row["title"].get<std::string>().empty()) kept.push_back(row);
    return kept;
}

// Here the limit counts kept rows, unlike spotify_titles: a blank link text is passed over and a
// later one can take its place.
Json youtube_titles(const QString& page, int limit) {
    Json rows = Json::array();
    auto it = youtube_pattern().globalMatch(page);
    while (it.hasNext()) {
        const QString text = trim_ws(decode_html(it.next().captured(1)));
        // The split is at the first hyphen with a space on both sides: "A - B - C" gives artist
        // "A" and title "B - C", while "A-B" stays whole as a title with an empty artist.
        const int cut = text.indexOf(QLatin1String(" - "));
        QString artist, title;
        if (cut >= 0) {
            artist = trim_ws(text.left(cut));
            title = trim_ws(text.mid(cut + 3));
        } else {
            title = text;
        }
        if (!title.isEmpty()) rows.push_back(title_row(artist, title));
        if (static_cast<int>(rows.size()) >= limit) break;
    }
    return rows;
}

Json spotify_chart() { return spotify_titles(chart_html(spotify_chart_url())); }
Json youtube_chart() { return youtube_titles(chart_html(youtube_chart_url())); }

// The HTTP status is passed on without being judged: a 404 with a JSON object returns 404 and that
// object, and a 200 with a JSON array returns 200 and an empty object. Callers have to look at the
// status before they use the object.
std::pair<int, Json> read_json_url(const QString& url) {
    QString why;
    const std::optional<TextReply> r = public_get(url, {}, 20, &why);
    if (!r) return {0, Json{{"detail", ss(why)}}};
    auto parsed = parse_strict(r->text.toStdString());
    if (!parsed || !parsed->is_object()) return {r->status, Json::object()};
    return {r->status, *parsed};
}

namespace {
// The prefix test is case-sensitive. A link that fails it becomes empty text, and the row that
// holds it is still kept.
QString https_or_empty(const Json& obj, const char* key) {
    QString v = text_of(obj, key);
    return v.startsWith(QLatin1String("https://")) ? v : QString();
}
}  // namespace

Json apple_rows(const Json& payload, int limit) {
    Json rows = Json::array();
    const Json* feed = payload.is_object() ? member(payload, "feed") : nullptr;
    if (!feed || !feed->is_object()) return rows;
    const Json* results = member(*feed, "results");
    if (!truthy(results) || !results->is_array()) return rows;
    for (const Json& e : *results) {
        // Tested before an entry is read, so a limit of 0 gives no rows. Entries skipped for a
        // missing title do not count toward it.
        if (static_cast<int>(rows.size()) >= limit) break;
        if (!e.is_object()) continue;
        const QString page = https_or_empty(e, "url");
        // Texts are cut for a line as they are read.
        const QString title = shown_of(e, "name");
        if (title.isEmpty()) continue;
        Json row = Json::object();
        row["title"] = ss(title);
        row["artist"] = ss(shown_of(e, "artistName"));
        row["page"] = ss(page);
        rows.push_back(std::move(row));
    }
    return rows;
}

Json deezer_rows(const Json& payload, int limit) {
    Json rows = Json::array();
    if (!payload.is_object()) return rows;
    const Json* tracks = member(payload, "tracks");
    // Accepts both shapes, a list under "tracks" or one at the top level. Once "tracks" is an
    // object only its own "data" is considered, with no return to the top level.
    const Json* list = (tracks && tracks->is_object()) ? member(*tracks, "data") : member(payload, "data");
    if (!truthy(list) || !list->is_array()) return rows;
    for (const Json& e : *list) {
        if (static_cast<int>(rows.size()) >= limit) break;
        if (!e.is_object()) continue;
        const QString preview = https_or_empty(e, "preview");
        const Json* a = member(e, "artist");
        // An empty object stands in for an unusable artist, so the track is kept with an empty
        // artist name.
        const Json artist = (a && a->is_object()) ? *a : Json::object();
        const QString title = shown_of(e, "title");
        if (title.isEmpty()) continue;
        Json row = Json::object();
        row["title"] = ss(title);
        row["artist"] = ss(shown_of(artist, "name"));
        row["preview"] = ss(preview);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace daza::daily

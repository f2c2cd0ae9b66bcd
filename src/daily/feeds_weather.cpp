/*
 * Turns a forecast into one line of text and an earthquake feed into rows. weather_now and
 * quakes_now follow the same path: build the address, GET it, require a 2xx status, parse
 * strictly, then pass the object to weather_text or quake_rows, which do no network work. A
 * failure at any step ends as empty text or an empty array, never as an error for the caller.
 */
#include "base/text.h"
#include "daily/feeds.h"
#include "daily/feeds_common.h"
#include "lang/i18n.h"
#include "transport/errors.h"
#include "transport/http.h"

#include <cmath>
#include <map>

namespace daza::daily {

QString weather_origin() {
    return origin_or_override("DAZA_WEATHER_OVERRIDE", QStringLiteral("https://api.open-meteo.com"));
}
QString quakes_origin() {
    return origin_or_override("DAZA_QUAKES_OVERRIDE", QStringLiteral("https://earthquake.usgs.gov"));
}

// Only listed codes have their own name: 2 gives "Partly cloudy", while 63 is not in the table and
// gives "Variable conditions". The returned pointers refer to string literals, so they stay valid
// for the whole run.
WeatherName weather_name(long long code) {
    static const std::map<long long, WeatherName> table = {
        {0, {u8"آسمان صاف", "Clear sky"}},
        {1, {u8"نیمه ابری", "Partly cloudy"}},
        {2, {u8"نیمه ابری", "Partly cloudy"}},
        {3, {u8"ابری", "Overcast"}},
        {45, {u8"مه", "Fog"}},
        {48, {u8"مه", "Fog"}},
        {51, {u8"نم\u200Cنم باران", "Drizzle"}},
        {61, {u8"باران", "Rain"}},
        {71, {u8"برف", "Snow"}},
        {80, {u8"رگبار", "Rain showers"}},
        {95, {u8"رعد و برق", "Thunderstorm"}},
    };
    auto it = table.find(code);
    if (it != table.end()) return it->second;
    return {u8"شرایط متغیر", "Variable conditions"};
}

namespace {

// Whole number with ties to the even neighbour (2.5 -> 2, 3.5 -> 4).
QString rounded(double x) {
    double r = std::nearbyint(x);
    // A value such as -0.4 rounds to negative zero, which compares equal to 0 and is replaced by
    // plain zero before printing.
    if (r == 0) r = 0;  // no "-0"
    return QString::number(r, 'f', 0);
}

// Today's value of a daily list: its first element as text, empty when absent or null.
QString first_of(const Json* daily, const char* key) {
    if (!daily || !daily->is_object()) return QString();
    const Json* list = member(*daily, key);
    if (!list || !list->is_array() || list->empty()) return QString();
    const Json& v = (*list)[0];
    if (v.is_null()) return QString();
    return qs(text_form(v));
}

}  // namespace

// The air temperature is the one required reading: without a readable one there is no line.
// Humidity, wind and code may be absent and then count as 0, but one that is present and
// unreadable voids the whole line.
QString weather_text(const Json& payload, const QString& city) {
    const Json* current = payload.is_object() ? member(payload, "current") : nullptr;
    const Json* daily = payload.is_object() ? member(payload, "daily") : nullptr;
    if (!current || !current->is_object()) return QString();

    const Json* v = member(*current, "temperature_2m");
    if (!v) return QString();
    const auto temp = real_of(*v);
    if (!temp) return QString();

    // Apparent temperature: falls back to the air temperature only when it is absent,
    // null or unreadable, so a reported 0 shows as 0.
    double feels = *temp;
    v = member(*current, "apparent_temperature");
    if (v && !v->is_null()) {
        // An unreadable value leaves `feels` at the air temperature instead of voiding the line.
        if (auto f = real_of(*v)) feels = *f;
    }

    long long hum = 0;
    v = member(*current, "relative_humidity_2m");
    if (truthy(v)) {
        // A text such as "n/a" has no integer value and ends the line here, whereas an absent
        // humidity never reaches this point and is shown as 0.
        auto h = integer_of(*v);
        if (!h) return QString();
        hum = *h;
    }
    double wind = 0;
    v = member(*current, "wind_speed_10m");
    if (truthy(v)) {
        auto w = real_of(*v);
        if (!w) return QString();
        wind = *w;
    }
    // The default is also a real entry of the table, so a forecast without a code is described as
    // "Clear sky".
    long long code = 0;
    v = member(*current, "weather_code");
    if (truthy(v)) {
        auto c = integer_of(*v);
        if (!c) return QString();
        code = *c;
    }

    const WeatherName name = weather_name(code);
    // The language is inferred from the translated title. Rewording the English "weather_title"
    // would switch the description to Persian.
    const bool english = t("weather_title") == QLatin1String("Weather");
    const QString desc = QString::fromUtf8(english ? name.en : name.fa);
    // The daily values keep the form the feed gave them, while the current temperatures and the
    // wind are rounded to whole numbers.
    QString high = first_of(daily, "temperature_2m_max");
    QString low = first_of(daily, "temperature_2m_min");
    if (high.isEmpty()) high = QStringLiteral("-");
    if (low.isEmpty()) low = QStringLiteral("-");

    return fill(t("weather_line"), {{QStringLiteral("city"), city},
                                    {QStringLiteral("desc"), desc},
                                    {QStringLiteral("temp"), fa_digits(rounded(*temp))},
                                    {QStringLiteral("feels"), fa_digits(rounded(feels))},
                                    {QStringLiteral("hum"), fa_digits(QString::number(hum))},
                                    {QStringLiteral("wind"), fa_digits(rounded(wind))},
                                    {QStringLiteral("high"), fa_digits(high)},
                                    {QStringLiteral("low"), fa_digits(low)}});
}

// The names requested here are the members weather_text reads, so the two have to change together.
QString weather_url(double lat, double lon) {
    return weather_origin() + QStringLiteral("/v1/forecast?latitude=") + qs(real_text(lat)) +
           QStringLiteral("&longitude=") + qs(real_text(lon)) +
           QStringLiteral("&current=temperature_2m,relative_humidity_2m,apparent_temperature,weather_code,"
                          "wind_speed_10m&daily=temperature_2m_max,temperature_2m_min&timezone=auto");
}

// The city is only a label for the line; the coordinates choose the place. Passing another city
// without its coordinates would put that name on the default location's weather.
QString weather_now(const QString& city, double lat, double lon) {
    const std::optional<TextReply> r = public_get(weather_url(lat, lon), {}, 12);
    if (!r || r->status < 200 || r->status > 299) return QString();
    auto parsed = parse_strict(r->text.toStdString());
    if (!parsed) return QString();
    // Valid JSON that is not an object is replaced by an empty object, for which weather_text
    // returns empty text.
    return weather_text(parsed->is_object() ? *parsed : Json::object(), city);
}

// Rows keep the order of the feed. Entries without a place are skipped and do not count toward the
// limit.
Json quake_rows(const Json& payload, int limit) {
    Json rows = Json::array();
    const Json* features = payload.is_object() ? member(payload, "features") : nullptr;
    if (!features || !features->is_array()) return rows;
    for (const Json& f : *features) {
        if (!f.is_object()) continue;
        const Json* p = member(f, "properties");
        const Json props = (p && p->is_object()) ? *p : Json::object();
        const QString place = trim_ws(text_of(props, "place"));
        if (place.isEmpty()) continue;
        // "mag" always ends up a number: the text "4.5" becomes 4.5, and an absent or unreadable
        // value becomes 0, so the row is kept.
        Json mag = 0.0;
        const Json* m = member(props, "mag");
        if (truthy(m)) {
            if (auto x = real_of(*m))
                mag = *x;
            else
                mag = 0;
        }
        QString page = text_of(props, "url");
        // A link of another scheme is emptied, but the quake itself still gets its row.
        if (!page.startsWith(QLatin1String("https://"))) page.clear();
        Json row = Json::object();
        row["place"] = ss(first_chars(place, 80));
        row["mag"] = mag;
        row["page"] = ss(page);
        rows.push_back(std::move(row));
        // Tested after the row is added, which is why a limit of 0 still yields one row when a
        // usable entry exists.
        if (static_cast<int>(rows.size()) >= limit) break;
    }
    return rows;
}

QString quakes_url() {
    return quakes_origin() + QStringLiteral("/earthquakes/feed/v1.0/summary/2.5_day.geojson");
}

// A failed request and a feed with no quakes both return an empty array, so the caller cannot tell
// them apart.
Json quakes_now(int limit) {
    const std::optional<TextReply> r = public_get(quakes_url(), {}, 12);
    if (!r || r->status < 200 || r->status > 299) return Json::array();
    auto parsed = parse_strict(r->text.toStdString());
    if (!parsed) return Json::array();
    return quake_rows(parsed->is_object() ? *parsed : Json::object(), limit);
}

}  // namespace daza::daily

/*
 * Fetches station lists from a public radio directory and turns the JSON array into StationRow
 * lists. radio_top and radio_search both build an address, fetch the text within time limits and
 * hand a 2xx body to _stations, which filters the entries and shortens what is shown. They differ
 * on failure: radio_top moves on to the next mirror and raises only when none gave a row, while
 * radio_search asks the first mirror alone and raises a network failure at once.
 */
#include "music_data/radio_directory.h"

#include "base/json.h"
#include "base/text.h"
#include "music_data/member_text.h"
#include "music_data/music_hosts.h"
#include "lang/i18n.h"
#include "transport/constants.h"
#include "transport/data_dir.h"
#include "transport/errors.h"
#include "transport/http.h"
#include "transport/reply.h"

namespace daza {

namespace {

void radio_banner(const char* phase) { banner(QStringLiteral("RADIO"), QString::fromLatin1(phase)); }

Headers radio_headers() { return {{QStringLiteral("User-Agent"), UA()}}; }

}  // namespace

QList<StationRow> _stations(const QString& text, int most) {
    QList<StationRow> rows;
    // Text that does not parse ends as an empty list too, which radio_top treats like a mirror
    // that failed.
    const std::optional<Json> doc = parse_strict(text.toStdString());
    if (!doc || !doc->is_array()) return rows;
    for (const Json& e : *doc) {
        // Counts rows kept, not entries read, and is tested before the entry is looked at, so a
        // limit of 0 gives no rows.
        if (rows.size() >= most) break;
        if (!e.is_object()) continue;
        const QString url = first_set(e, {"url_resolved", "url"});
        const QString name = trim_ws(first_set(e, {"name"}));
        if (name.isEmpty() || !url.startsWith(QLatin1String("http"))) continue;
        QStringList meta;
        const QString country = first_set(e, {"countrycode", "country"});
        const QString codec = first_set(e, {"codec"});
        if (!country.isEmpty()) meta << country;
        if (!codec.isEmpty()) meta << codec;
        StationRow row;
        const QString id = first_set(e, {"stationuuid"});
        // The fallback id is the whole trimmed name, not the shortened one that row.name gets.
        row.id = id.isEmpty() ? name : id;
        // What the list shows is cut for its line here, on the job: a name of megabytes would
        // hold the window while the button lays it out.
        row.name = shown_text(name);
        row.meta = shown_text(meta.join(QString::fromUtf8(u8" · ")));
        row.url = url;
        rows.append(row);
    }
    return rows;
}

QList<StationRow> radio_top(int limit) {
    radio_banner("START");
    // The text raised if no mirror gives a row. A network failure replaces it, but an error status
    // or an empty list does not: one network failure followed by two empty replies still raises
    // the network text.
    QString failure = QStringLiteral("Radio did not answer.");
    for (const QString& mirror : RADIO_MIRRORS()) {
        TextReply reply;
        try {
            // A mirror that does not finish in time is given up for the next, however
            // steadily it drips.
            reply = request_text_within(QStringLiteral("GET"),
                                        mirror + QStringLiteral("/json/stations/topclick/") + QString::number(limit),
                                        std::nullopt, radio_headers(), 12, public_total());
        } catch (const DazaError& e) {
            failure = e.text();
            continue;
        } catch (const ProtocolError&) {
            // A reply cut short is no reply: the next mirror is asked.
            failure = t("net_down");
            continue;
        }
        const QList<StationRow> rows =
            reply.status >= 200 && reply.status <= 299 ? _stations(reply.text, limit) : QList<StationRow>();
        if (!rows.isEmpty()) {
            log(QStringLiteral("FOUND — stations: ") + QString::number(rows.size()));
            radio_banner("COMPLETE");
            return rows;
        }
    }
    radio_banner("COMPLETE");
    throw DazaError(failure);
}

// Trimming comes before counting: " a " counts as one character and is refused, " ab " counts as
// two and passes.
bool radio_query_refused(const QString& query) { return char_count(trim_ws(query)) < 2; }

QList<StationRow> radio_search(const QString& query) {
    radio_banner("START");
    const QString q = trim_ws(query);
    if (radio_query_refused(q)) {
        radio_banner("COMPLETE");
        throw DazaError(QStringLiteral("Type at least two letters."));
    }
    // The same constant limits the request and the rows _stations keeps.
    const QString url = RADIO_MIRRORS().value(0) + QStringLiteral("/json/stations/search?name=") + quote_query(q) +
                        QStringLiteral("&limit=") + QString::number(RADIO_SEARCH_ROWS) +
                        QStringLiteral("&hidebroken=true&order=clickcount&reverse=true");
    TextReply reply;
    try {
        // A DazaError from here is not caught and reaches the caller with its own text; only
        // ProtocolError is reworded.
        reply = request_text_within(QStringLiteral("GET"), url, std::nullopt, radio_headers(), 15, public_total());
    } catch (const ProtocolError&) {
        // Shown like a lost network, never as the HTTP client's own words.
        throw DazaError(t("net_down"));
    }
    const QList<StationRow> rows =
        reply.status >= 200 && reply.status <= 299 ? _stations(reply.text, RADIO_SEARCH_ROWS) : QList<StationRow>();
    log(QStringLiteral("FOUND — stations: ") + QString::number(rows.size()));
    radio_banner("COMPLETE");
    return rows;
}

}  // namespace daza

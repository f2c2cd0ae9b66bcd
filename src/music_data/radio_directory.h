#pragma once
// The public internet-radio directory, read through its three mirrors. Blocking; run on a job.

#include <QList>
#include <QString>

namespace daza {

// One station: id (the directory's id, or the name), name (trimmed, never empty), meta
// (country and codec joined by " · ", possibly empty) and url (begins with "http").
struct StationRow {
    QString id;
    QString name;
    QString meta;
    QString url;
    bool operator==(const StationRow& o) const {
        return id == o.id && name == o.name && meta == o.meta && url == o.url;
    }
};

// The most-clicked stations, at most `limit`: the mirrors one after another until one gives
// stations. A mirror whose reply is cut short or breaks HTTP counts as one that failed at
// the network level. Raises DazaError: the latest network failure's text, else "Radio did
// not answer.".
QList<StationRow> radio_top(int limit = 30);
// Stations by name from the first mirror, at most 30; an error status gives an empty list,
// a network failure or a broken reply DazaError with the network text. Fewer than two
// letters raise "Type at least two letters." without a request.
QList<StationRow> radio_search(const QString& query);
// Whether radio_search refuses the query before any request (fewer than two letters once
// trimmed).
bool radio_query_refused(const QString& query);
// How many stations the station search asks for, and so keeps.
inline constexpr int RADIO_SEARCH_ROWS = 30;

// The rows of a directory reply (a JSON array), at most `most` of them (what the request
// asked for): reading stops there, so a mirror sending more costs nothing. Anything that
// is no array gives none.
QList<StationRow> _stations(const QString& text, int most = RADIO_SEARCH_ROWS);

}  // namespace daza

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

// The most-clicked stations: the mirrors one after another until one gives stations.
// Raises DazaError: the latest network failure's text, else "Radio did not answer.".
QList<StationRow> radio_top(int limit = 30);
// Stations by name from the first mirror; an error status gives an empty list. Fewer
// than two letters raise "Type at least two letters." without a request.
QList<StationRow> radio_search(const QString& query);
// The rows of a directory reply (a JSON array); anything else gives none.
QList<StationRow> _stations(const QString& text);

}  // namespace daza

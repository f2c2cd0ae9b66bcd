#pragma once
// The two track fetchers: the service's tonight shelf and the outside music search. Both
// block (run them on a job), use no sign-in state and raise DazaError with a status-line
// text.

#include "transport/constants.h"

#include <QList>
#include <QString>

namespace daza {

// The shelf in the reply's order, possibly empty.
QList<Track> shelf();
// At most 24 tracks for a typed name; a blank query raises t("type_name") and sends nothing.
QList<Track> search(const QString& query);

// Maximum number of tracks one search gives.
constexpr int SEARCH_MAX = 24;

}  // namespace daza

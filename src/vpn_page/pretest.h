#pragma once
// The lane pretest: one plain TCP connect to the server of the first link of each lane
// class, timed, strictly one after another. Nothing goes through the servers.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace daza {

struct PretestRow {
    QString label;
    QString cls;
    int ms = -1;  // whole milliseconds; -1 when not probed or no answer
};

// Links looked at, classes probed, and the connect time-out of one attempt.
constexpr int PRETEST_LINKS = 12;
constexpr int PRETEST_CLASSES = 8;
constexpr int PRETEST_TIMEOUT_MS = 2500;

// The connect time to the link's server, or -1 (unusable link, a proxy port, no host or
// port, or no connection within `timeout_ms` per address).
int _probe_ms(const QString& link, int timeout_ms = PRETEST_TIMEOUT_MS);

// One row per lane class among the first 12 links (at most 8), in order of first
// appearance; `timeout_ms` is handed to each probe.
QList<PretestRow> pretest_lanes(const std::optional<QStringList>& links, int timeout_ms = PRETEST_TIMEOUT_MS);

// The lines the page shows, one per row: "label: 84 ms" (digits through fa_digits) or
// "label: " and t("vpn_no_answer").
QString pretest_text(const QList<PretestRow>& rows);

// The index of the fastest row that answered (the earlier one on a tie), or -1.
int fastest(const QList<PretestRow>& rows);

}  // namespace daza

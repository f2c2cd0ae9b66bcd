#pragma once
// The identity card of the profile page, worked out from the last account sync: who is
// signed in, level, gold, plan, and the summary rows (badges, XP, plan state).

#include "base/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace daza {

// XP a level needs: 0 below level 1, else 50 * n^1.8 rounded half to even (n truncated
// toward zero first). Not finite when the power overflows.
double xp_for_level(double level);

// "on" when the plan's end (seconds, or milliseconds above 10,000,000,000) is later than
// now, "off" when it is not, "" when there is no usable end time (unreadable, or before
// 1,000,000,000 seconds). `now` is Unix time in seconds.
QString plan_state(const Json& until, double now);
QString plan_state(const Json& until);

// The plan's end as a local calendar date in the page's digits ("2027/01/16" in Persian,
// "2027-01-16" in English), read like plan_state; "" when it is no usable moment.
QString plan_end_date(const Json& until);

// A number out of a reply value: numbers as they are (booleans as 1 or 0), texts in the
// usual decimal notation with blanks around allowed. No value for anything else.
std::optional<double> read_real(const Json& v);

struct ProfileRow {
    QString kind;  // "badge", "xp" or "plan"
    QString value; // "staff"/"vip"; the XP as a whole number; "on"/"off"
    std::optional<QString> next;  // XP rows: what the next level needs, when known

    bool operator==(const ProfileRow& o) const { return kind == o.kind && value == o.value && next == o.next; }
};

// The rows, in the order staff, VIP, XP, plan; at most one of each. Flags count only when
// they are JSON true.
QList<ProfileRow> profile_extra(const Json& header, const Json& pulse, double now);
QList<ProfileRow> profile_extra(const Json& header, const Json& pulse);

// One translated line per row.
QStringList profile_lines(const Json& header, const Json& pulse, double now);
QStringList profile_lines(const Json& header, const Json& pulse);

// The identity card's lines: "@name", level, gold, plan (its end date, or the value as sent
// when that is no moment), then profile_lines; empty lines left out. `username` is the client's signed-in name; `sync` the stored sync record.
QStringList who_lines(const QString& username, const Json& sync, double now);
QStringList who_lines(const QString& username, const Json& sync);

}  // namespace daza

#pragma once
// Keeps the user's own proxy values in a backup file while ours are in force, writes them
// back at the next start after a crash, and arms the stop routine for process exit and
// console events.

#include "base/json.h"
#include "vpn/vpn_core.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace daza {

// "127.0.0.1:10808" and "127.0.0.1:10809": a proxy server text naming either is ours.
const QStringList& OUR_MARKS();

// The data folder's proxy_backup.json.
QString backup_path();
// True when the text contains one of OUR_MARKS (a plain substring test).
bool ours(const QString& server);
// Writes the backup unless one exists (or, with `replace`, over an existing one):
// {"enable", "server", "override", "pid", "time"} on one line, through a ".part" file.
// True when this call wrote it. Failures pass out.
bool remember(long long enable, const QString& server, const QString& override, bool replace = false);
// Deletes the backup; every failure is ignored.
void forget();
// The backup's object; no value when missing, unreadable, not JSON or not an object.
std::optional<Json> read_backup();
// The backup's values in the forms the registry takes: enable as a whole number (0 when
// missing, null or not a number), server and override as text ("" when missing or null).
ProxyRecord backup_values(const Json& backup);

// The backup file, stated once for every path that touches it: it is written from the
// registry's own values before our first write, deleted only once those values are back in
// the registry, and never deleted by a path that did not put them back (a user who has set
// the proxy by hand since has put their own values back).

// Whether the registry values `now` still show a run of ours that took the proxy over with
// `backup` as the user's values and did not finish giving it back: our ports in the server,
// or the backup's own server beside our bypass list (what a restore that stopped after two
// of its writes leaves). Anything else is the user's own setting.
bool left_by_us(const ProxyRecord& now, const ProxyRecord& backup);

// What giving the user's values back owes when the registry holds `now` and `backup` is the
// copy taken before ours went in: no value when `now` is the user's own (the backup's values
// already, or a proxy set by hand since); otherwise the backup's values, except that a
// switch the user has turned off by hand since stays off (our writes never leave
// ProxyEnable 0 where the backup holds another value). The start-up repair, the values a
// switch-on takes as the user's and every give-back keep to it.
std::optional<ProxyRecord> owed_back(const ProxyRecord& now, const ProxyRecord& backup);

// The start-up repair of a proxy left behind by a run that did not end cleanly. A backup
// file at start means an earlier run took the proxy over and never finished giving it
// back: it may have died between any two of its writes. Nothing is written and the backup
// stays while `listening` says something answers on our ports (another program serving
// them, or a core of ours that could not be ended), while `listening` fails, while the
// registry cannot be read (a RegistryError of reg_get), and while the backup is missing,
// unreadable or an empty object: "" is given. Otherwise, when the registry is left_by_us,
// the backup's values are written back (the user's switch first), the backup deleted last
// and t("proxy_leftover") given; a switch the user turned off by hand since stays off (our
// writes never leave ProxyEnable 0 where the backup holds another value), only the server
// and the bypass list go back. When the registry holds exactly the backup's values, or
// values the user has set by hand since, the backup is only deleted and "" given. An error
// of reg_set passes out and the backup stays.
QString recover_if_stuck(const std::function<ProxyRecord()>& reg_get,
                         const std::function<void(long long, const QString&, const QString&)>& reg_set,
                         const std::function<bool()>& listening);

// Ends every core left running by an earlier run of this program (the package's own
// core, found by its executable path; the engine's current core is spared). True when
// none of them runs any more.
bool end_leftover_cores();

// The repair the program runs once at start, before anything connects: ends leftover
// cores, drops the core folder's leftover files (a configuration holds the link's
// credentials), then recover_if_stuck on the current user's proxy settings, with a core of
// ours that still runs or anything answering on 127.0.0.1:10808 or :10809 counting as
// listening. Gives what recover_if_stuck gives; its errors pass out.
QString repair_at_start();

// Runs `restore` at process exit and on console events (the handler answers "not
// handled", so the event's default action follows).
void arm(std::function<void()> restore);
// Runs `restore`, swallowing its errors; always 0.
int _ctrl_restore(const std::function<void()>& restore);

}  // namespace daza

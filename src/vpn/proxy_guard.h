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
// Failures pass out.
void remember(long long enable, const QString& server, const QString& override, bool replace = false);
// Deletes the backup; every failure is ignored.
void forget();
// The backup's object; no value when missing, unreadable, not JSON or not an object.
std::optional<Json> read_backup();
// The backup's values in the forms the registry takes: enable as a whole number (0 when
// missing, null or not a number), server and override as text ("" when missing or null).
ProxyRecord backup_values(const Json& backup);

// The start-up repair of a proxy left pointing at our dead local ports. Gives
// t("proxy_leftover") when it wrote the backup's values back, else "". A RegistryError
// of reg_get gives ""; an error of reg_set passes out and the backup stays.
QString recover_if_stuck(const std::function<ProxyRecord()>& reg_get,
                         const std::function<void(long long, const QString&, const QString&)>& reg_set,
                         const std::function<bool()>& listening);

// Runs `restore` at process exit and on console events (the handler answers "not
// handled", so the event's default action follows).
void arm(std::function<void()> restore);
// Runs `restore`, swallowing its errors; always 0.
int _ctrl_restore(const std::function<void()>& restore);

}  // namespace daza

#pragma once
// Handing the account's WireGuard configuration to an installed WireGuard or AmneziaWG
// client: the configuration goes to awg/velk.conf in the data folder (owner-only, put in
// place in one step) and the first client found on the search path is started.

#include <QString>
#include <QStringList>

#include <functional>

namespace daza {

// The client names looked for, in this order.
const QStringList& awg_clients();

struct AwgSeams {
    // The full path of an executable on the search path, or "".
    std::function<QString(const QString& name)> find;
    // Starts the program detached, without arguments; false when it could not start.
    std::function<bool(const QString& path)> start;
};
// The real search and start.
AwgSeams default_awg_seams();

struct AwgHandoff {
    QString client;  // the client started; "" when none was found (nothing written)
    QString error;   // a failure to write the file or start the client, in the user's words; nothing started
};

// `conf` must be a configuration (see is_wg_conf); otherwise nothing happens.
AwgHandoff handoff_awg(const QString& conf, const AwgSeams& seams = default_awg_seams());

// The configuration in the platform's text form: CR LF line ends under Windows.
QByteArray conf_bytes(const QString& conf);

}  // namespace daza

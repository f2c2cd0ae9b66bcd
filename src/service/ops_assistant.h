#pragma once
// The assistant chat, reports to support, and the assistant page of the service.

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

#include "service/ops_table.h"

namespace daza {

// One chat message in a persona's voice: the reply and at most six chips. Throws
// DazaError with a text for the user on every failure (the sign-in ones say "Enter").
std::pair<QString, QStringList> vuzor(const DazaApi& api, const Text& text, const Text& who = QStringLiteral("velk"));

// A report of a kind ("problem", "crash", "vpn", "daza-log") to support; gives the
// confirmation sentence or throws DazaError.
QString report(const DazaApi& api, const Text& text, const Text& kind = QStringLiteral("problem"));

// What the crash box's "Send to support" does: finds the client of the active window
// (on the UI thread) and, when someone is signed in there, sends the report on a pool
// thread. The request is built before the hand-over, so the client need not outlive it;
// failures stay quiet. Signature of the shell's crash sender.
using ClientFinder = std::function<const DazaApi*()>;
std::function<void(const QString& text, const QString& kind)> crash_report_sender(ClientFinder find);

// The assistant page: status, a question with the page's state, a picked file's name
// and size (never its content; over 2,000,000 bytes is refused before sending).
Reply assistant_status(const DazaApi& api);
Reply assistant_ask(const DazaApi& api, const Text& screen, const Json& state, const Text& text);
Reply assistant_upload(const DazaApi& api, const Text& name, std::int64_t size);

}  // namespace daza

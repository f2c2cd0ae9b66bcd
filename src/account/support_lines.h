#pragma once
// What the support page paints, worked out from the service's replies: the ticket list
// (one row per ticket, or one card) and the thread of one ticket.

#include "base/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace daza {

inline constexpr int TICKET_ID_MAX = 40;
inline constexpr int TICKET_CAPTION_MAX = 80;
inline constexpr int THREAD_LINE_MAX = 400;
inline constexpr int TICKET_TEXT_MAX = 800;

// The four topics, in the order of their buttons.
const QStringList& support_topics();

// A sender shown as an empty name: these words name secrets or private fields.
bool hidden_sender(const QString& name);

struct TicketRow {
    QString id;       // at most 40 characters; empty: the row opens nothing
    QString caption;  // "topic · status", at most 80 characters
};

struct TicketList {
    std::optional<QString> card;  // shown alone instead of rows
    QList<TicketRow> rows;
};

// The ticket list for a reply: a card for a failure (the reply's line) or for no tickets,
// otherwise one row per ticket record ("tickets", else "items"), every one of them; entries
// that are not objects are skipped.
TicketList ticket_rows(int code, const std::optional<Json>& payload);

// The thread of one ticket: topic, status, then one line per message, every one of them (or
// the ticket's own text when its message field is not a list). Empty lines are left out.
QStringList thread_lines(const Json& ticket);

// The thread of a reply as the page shows it: the card (the reply's line for a failure, else
// the ticket's topic and status, or its own text) and the messages' lines below it.
struct ThreadView {
    QString card;
    QStringList messages;
};
ThreadView thread_view(int code, const std::optional<Json>& payload);

// The thread card's text for a reply: the reply's line for a failure, else thread_lines
// joined by line feeds.
QString thread_text(int code, const std::optional<Json>& payload);

}  // namespace daza

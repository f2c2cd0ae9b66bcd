/*
 * Turns the support service's JSON replies into strings ready to paint, without touching a widget.
 * Fields are read through present and text_or, so an absent value and an empty one fall back
 * alike. ticket_rows builds the list; for a thread, thread_parts does the reading, thread_view and
 * thread_text put the status check in front of it, and thread_lines flattens its card and messages
 * into one list.
 */
#include "account/support_lines.h"

#include "base/text.h"
#include "pages_base/list_helpers.h"
#include "pages_base/page_helpers.h"
#include "lang/i18n.h"

#include <array>

namespace daza {

namespace {

// A present value: not missing, null, false, zero or empty.
const Json* present(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    return truthy(v) ? v : nullptr;
}

// Follows the rule of present: a topic that is null or "" gives the fallback, just as a missing
// one does.
QString text_or(const Json& obj, const char* key, const QString& fallback = {}) {
    const Json* v = present(obj, key);
    return v ? qs(text_form(*v)) : fallback;
}

}  // namespace

const QStringList& support_topics() {
    static const QStringList topics{QStringLiteral("connection"), QStringLiteral("buy"), QStringLiteral("account"),
                                    QStringLiteral("other")};
    return topics;
}

bool hidden_sender(const QString& name) {
    static const std::array<const char*, 15> words = {"key",     "secret", "phone_key",   "pbk", "config",
                                                      "token",   "password", "conf",      "private_key", "mid",
                                                      "links",   "mail",   "peer",        "image", "email"};
    // Whole names are compared after lowering: "Token" is hidden, "my token" is not.
    const QString low = name.toLower();
    for (const char* w : words)
        if (low == QLatin1String(w)) return true;
    return false;
}

TicketList ticket_rows(int code, const std::optional<Json>& payload) {
    TicketList out;
    const bool good = code >= 200 && code <= 299;
    // A payload that is not an object is read as an empty object, so the lookups below find
    // nothing instead of failing.
    const Json body = payload && payload->is_object() ? *payload : Json::object();
    const Json* records = present(body, "tickets");
    // An empty "tickets" list counts as not present, so "items" gets its turn then too.
    if (!records) records = present(body, "items");
    if (!good || !records || !records->is_array() || records->empty()) {
        out.card = good ? t("support_none") : result_line(code, payload);
        return out;
    }
    for (const Json& rec : *records) {
        if (!rec.is_object()) continue;
        TicketRow row;
        row.id = first_chars(text_or(rec, "id"), TICKET_ID_MAX);
        row.caption = first_chars(text_or(rec, "topic", QStringLiteral("other")) + QStringLiteral(" · ") +
                                      text_or(rec, "status"),
                                  TICKET_CAPTION_MAX);
        out.rows << row;
    }
    return out;
}

namespace {

// The ticket's topic and status (or its own text), and its messages' lines, empty ones left out.
ThreadView thread_parts(const Json& ticket) {
    ThreadView out;
    const Json body = ticket.is_object() ? ticket : Json::object();
    QStringList head{text_or(body, "topic"), text_or(body, "status")};
    const Json* messages = present(body, "messages");
    if (!messages) messages = present(body, "replies");
    if (!messages) messages = present(body, "items");
    if (messages && messages->is_array()) {
        out.messages.reserve(int(messages->size()));
        for (const Json& m : *messages) {
            QString line;
            if (m.is_string()) {
                line = first_chars(qs(m.get<std::string>()), THREAD_LINE_MAX);
            } else if (m.is_object()) {
                QString who = text_or(m, "from");
                if (who.isEmpty()) who = text_or(m, "by");
                // Checked after the fallback to "by", so a listed word in either field is cleared.
                // The line then opens with the bare ": ".
                if (hidden_sender(who)) who.clear();
                QString words = text_or(m, "text");
                if (words.isEmpty()) words = text_or(m, "body");
                line = first_chars(trim_ws(who + QStringLiteral(": ") + words), THREAD_LINE_MAX);
            }
            if (!line.isEmpty()) out.messages << line;
        }
    } else if (messages) {
        // Reached when a message field holds something other than a list. With no message field at
        // all, the card stays at topic and status.
        head << first_chars(text_or(body, "text"), TICKET_TEXT_MAX);
    }
    QStringList shown;
    for (const QString& l : head)
        if (!l.isEmpty()) shown << l;
    out.card = shown.join(QLatin1Char('\n'));
    return out;
}

}  // namespace

QStringList thread_lines(const Json& ticket) {
    const ThreadView parts = thread_parts(ticket);
    QStringList lines;
    // Topic and status become separate lines again. An empty card is left out because splitting an
    // empty string would give one empty line.
    if (!parts.card.isEmpty()) lines = parts.card.split(QLatin1Char('\n'));
    return lines + parts.messages;
}

ThreadView thread_view(int code, const std::optional<Json>& payload) {
    if (code < 200 || code > 299) return ThreadView{result_line(code, payload), {}};
    return thread_parts(payload && payload->is_object() ? *payload : Json::object());
}

QString thread_text(int code, const std::optional<Json>& payload) {
    if (code < 200 || code > 299) return result_line(code, payload);
    return thread_lines(payload && payload->is_object() ? *payload : Json::object()).join(QLatin1Char('\n'));
}

}  // namespace daza

/*
 * Turns support and profile requests into a field object and, for calls on one ticket, a path
 * tail, then hands them to send with the matching endpoint. Ticket, reply and report texts share
 * one length cut, and ticket ids pass through one path builder. The functions keep no state and
 * return what send gives.
 */
#include "service/ops_support.h"

#include "base/text.h"

namespace daza {

namespace {

Json text_field(const Text& text) {
    Json f = Json::object();
    // Cut to 1500 characters; a null text becomes "" and is still sent, because send leaves out
    // only null values.
    f["text"] = ss(first_chars(text_or_empty(text), 1500));
    return f;
}

// The id is one path segment: "." is encoded too, so "." or ".." can never be read as a
// step up the path by the transport.
QString ticket_path(const Text& id, const char* after = "") {
    // The dots are replaced after the encoding, so the new percent signs are not encoded again:
    // ".." with "/close" ends as "%2E%2E/close".
    return id_segment(id).replace(QLatin1Char('.'), QStringLiteral("%2E")) + QLatin1String(after);
}

}  // namespace

Reply support_ticket(const DazaApi& api, const Text& topic, const Text& text) {
    // Trimmed and lowered before the comparison, so " Buy " counts as "buy"; a null topic ends as
    // "other".
    QString t = trim_ws(text_or_empty(topic)).toLower();
    if (t != QLatin1String("connection") && t != QLatin1String("buy") && t != QLatin1String("account") &&
        t != QLatin1String("other"))
        t = QStringLiteral("other");
    Json f = Json::object();
    f["topic"] = ss(t);
    f["text"] = text_field(text)["text"];
    return send(api, ops::SUPPORT_TICKET, f);
}

Reply support_tickets(const DazaApi& api) { return send(api, ops::SUPPORT_TICKETS); }

Reply support_ticket_get(const DazaApi& api, const Text& ticket_id) {
    // The empty object only fills the fields argument, so that the tail can follow it.
    return send(api, ops::SUPPORT_TICKET_GET, Json::object(), ticket_path(ticket_id));
}

Reply support_reply(const DazaApi& api, const Text& ticket_id, const Text& text) {
    return send(api, ops::SUPPORT_REPLY, text_field(text), ticket_path(ticket_id, "/reply"));
}

Reply support_close(const DazaApi& api, const Text& ticket_id) {
    return send(api, ops::SUPPORT_CLOSE, Json::object(), ticket_path(ticket_id, "/close"));
}

Reply support_report(const DazaApi& api, const Text& text) {
    return send(api, ops::SUPPORT_REPORT, text_field(text));
}

Reply id_styles(const DazaApi& api) { return send(api, ops::ID_STYLES); }

Reply id_style(const DazaApi& api, const Text& nick_id) {
    Json f = Json::object();
    f["nick_id"] = ss(trim_ws(text_or_empty(nick_id)));
    return send(api, ops::ID_STYLE, f);
}

Reply password_reset(const DazaApi& api, const Text& ident) {
    Json f = Json::object();
    f["email_or_username"] = ss(trim_ws(text_or_empty(ident)));
    return send(api, ops::PASSWORD_RESET, f);
}

Reply password_change(const DazaApi& api, const Text& old_password, const Text& password) {
    Json f = Json::object();
    // Both passwords go as typed: trimming would change one that begins or ends with a blank.
    f["old_password"] = ss(text_or_empty(old_password));
    f["password"] = ss(text_or_empty(password));
    return send(api, ops::PASSWORD_CHANGE, f);
}

}  // namespace daza

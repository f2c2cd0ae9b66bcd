#pragma once
// Support tickets and the profile's requests (name styles, password). Each gives the
// reply pair whatever the status; nothing is refused before sending.

#include "service/ops_table.h"

namespace daza {

// The topic is always one of "connection", "buy", "account", "other".
Reply support_ticket(const DazaApi& api, const Text& topic, const Text& text);
Reply support_tickets(const DazaApi& api);
Reply support_ticket_get(const DazaApi& api, const Text& ticket_id);
Reply support_reply(const DazaApi& api, const Text& ticket_id, const Text& text);
Reply support_close(const DazaApi& api, const Text& ticket_id);
Reply support_report(const DazaApi& api, const Text& text);
Reply id_styles(const DazaApi& api);
Reply id_style(const DazaApi& api, const Text& nick_id);
// Sent with the identifier alone (also while signed in); never signs anyone out.
Reply password_reset(const DazaApi& api, const Text& ident);
Reply password_change(const DazaApi& api, const Text& old_password, const Text& password);

}  // namespace daza

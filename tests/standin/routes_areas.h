#pragma once
// Helpers shared by the area routes beyond the account (chat, shop, gifts, support,
// files, assistant, VPN). Every function here expects the state lock to be held.

#include <cstdint>
#include <string>

#include "standin.h"

namespace daza::standin::areas {

// The caller's account by its token, or nullptr.
Account* caller(Call& call);
Answer sign_in_first();
// A refusal the client shows as the service's message (never 404/501, which read "Soon").
Answer refuse(int status, const std::string& detail, const std::string& reason = {});
Answer ok(Json more = Json::object());

// The account's numbers, with the same demo defaults the account routes use.
Json& money(Account& a);
// One area's record in the shared state.
Json& area(DemoState& state, const char* name);
// A fresh id: the prefix and a counter shared by every area.
std::string next_id(DemoState& state, const std::string& prefix);
// Wall clock, milliseconds since 1970.
std::int64_t now_ms();
// A whole number out of a body field (numbers, or digit texts); fallback otherwise.
std::int64_t num_field(const Call& call, const char* name, std::int64_t fallback = 0);
// Appends one entry to the account's wallet history (newest first).
void add_history(Account& a, Json entry);

}  // namespace daza::standin::areas

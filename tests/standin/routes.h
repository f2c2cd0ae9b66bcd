#pragma once
// Every area's endpoints. To add an area: write routes_<area>.cpp defining
// `void add_<area>_routes(StandIn&)`, declare it here and call it from add_all_routes
// in routes.cpp.

#include "base/json.h"

#include <string>

namespace daza::standin {

class StandIn;
struct Answer;
struct Call;
struct Account;
struct DemoState;

void add_all_routes(StandIn& server);

void add_feedback_routes(StandIn& server);
void add_account_routes(StandIn& server);
void add_chat_routes(StandIn& server);
void add_shop_routes(StandIn& server);
void add_gift_routes(StandIn& server);
void add_support_routes(StandIn& server);
void add_file_routes(StandIn& server);
void add_assistant_routes(StandIn& server);
void add_vpn_routes(StandIn& server);
void add_settings_routes(StandIn& server);
void add_music_routes(StandIn& server);
// A radio directory mirror: a server of its own, without the service routes.
void add_radio_mirror_routes(StandIn& server);
void add_daily_routes(StandIn& server);
// The demo's daily board for ali (two days claimed before today); the stand-in program
// seeds it, tests start from an empty board. routes_daily.cpp.
void seed_demo_board(DemoState& state);
// Test controls of the call service (POST /standin/calls): routes_calls.cpp.
void add_call_routes(StandIn& server);

// Parts of account replies that other areas own; called with the state lock held.
// The chat's operations on the friends path, and the chat's part of the book
// (rooms, direct messages): routes_chat.cpp.
Answer chat_action(Call& call, Account& account);
Json chat_book(Call& call, Account& account, Json book);
// The demo's chat for ali and sara (a third friend offline, direct messages and a room);
// the stand-in program seeds it, tests start from an empty chat. routes_chat.cpp.
void seed_demo_chat(DemoState& state);
// The demo's received gifts for ali and sara (one of ali's hidden); the stand-in program
// seeds them, tests start with none. routes_gifts.cpp.
void seed_demo_gifts(DemoState& state);
// The call operations of the chat media path ("op" beginning "call_"): routes_calls.cpp.
// Takes the state lock itself, after any latency or hold the test controls ask for.
Answer call_route(Call& call);
// Test controls of the call service, also reachable as POST /standin/calls.
void set_call_latency(DemoState& state, int ms);
void hold_calls(DemoState& state, const std::string& op, const std::string& by = {});
void release_calls(DemoState& state);
// How many call requests are being held right now.
int held_calls(DemoState& state);
// The wallet page's card details and history: routes_shop.cpp.
Json wallet_extras(Account& account, Json reply);

}  // namespace daza::standin

#pragma once
// The stand-in's in-memory demo state, shared by every route file.
//
// Route handlers run on the server's worker threads: take `mutex` for every read or
// change. Areas add their own members below (keep each area's members together).

#include "base/json.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace daza::standin {

struct Account {
    std::string username;
    std::string email;
    std::string password;
    std::string key;  // the sign-in token handed out at sign-in; empty while signed out
    bool verified = true;
    // Free-form per-account data for areas that need more (wallet, plan, profile...).
    Json extra = Json::object();
};

struct DemoState {
    std::mutex mutex;

    // Accounts by user name.
    std::map<std::string, Account> accounts;

    // The account that holds this sign-in token, or nullptr. Accounts are found by
    // "key", never by "mid": every account on one machine sends the same "mid".
    Account* account_by_key(const std::string& key);
    Account* account_by_name(const std::string& username);

    // Reports that reached "/api/agent/feedback", oldest first (the request body).
    std::vector<Json> feedback;

    // Chat, shop, wallet, gifts, daily board, files, support, profile, assistant and VPN
    // (routes_<area>.cpp of those areas, helpers in routes_areas.h): one JSON record per
    // area, created on first use.
    Json areas = Json::object();

    // The two demo accounts "ali" and "sara", each with a token already issued.
    void seed_demo();

    // The whole state as one JSON record, and back (for the run command's state file).
    // Both expect `mutex` to be held. A member added above must be added to both.
    Json to_json() const;
    // Replaces the state with a record made by to_json; false (state unchanged) when the
    // record is not one.
    bool from_json(const Json& record);
};

}  // namespace daza::standin

/*
 * Looks up accounts by key or by name, fills in two demo accounts, and turns the accounts,
 * feedback and area data into one JSON record and back. Accounts are stored under their username,
 * and from_json accepts the record that to_json makes. Nothing here takes the state's mutex, so a
 * caller sharing the state with a running server must hold it.
 */
#include "state.h"

namespace daza::standin {

Account* DemoState::account_by_key(const std::string& key) {
    // Without this, a signed-out caller would match an account whose key is empty.
    if (key.empty()) return nullptr;
    for (auto& [name, account] : accounts)
        if (account.key == key) return &account;
    return nullptr;
}

Account* DemoState::account_by_name(const std::string& username) {
    auto it = accounts.find(username);
    return it == accounts.end() ? nullptr : &it->second;
}

void DemoState::seed_demo() {
    Account ali;
    ali.username = "ali";
    ali.email = "ali@example.test";
    ali.password = "ali-demo-pass";
    ali.key = "tok_ali_7f3c9a1e";
    // Replaces an account already stored under this name; accounts with other names stay.
    accounts[ali.username] = ali;

    Account sara;
    sara.username = "sara";
    sara.email = "sara@example.test";
    sara.password = "sara-demo-pass";
    sara.key = "tok_sara_52d0b6e4";
    accounts[sara.username] = sara;
}

namespace {

// Written into each record and compared on reading: changing it makes from_json refuse records
// saved earlier.
constexpr int STATE_FORMAT = 1;

}  // namespace

Json DemoState::to_json() const {
    Json list = Json::array();
    for (const auto& [name, a] : accounts)
        list.push_back({{"username", a.username},
                        {"email", a.email},
                        {"password", a.password},
                        {"key", a.key},
                        {"verified", a.verified},
                        {"extra", a.extra}});
    Json kept = Json::array();
    for (const Json& report : feedback) kept.push_back(report);
    return {{"format", STATE_FORMAT}, {"accounts", list}, {"feedback", kept}, {"areas", areas}};
}

bool DemoState::from_json(const Json& record) {
    const Json* format = member(record, "format");
    if (!format || !format->is_number_integer() || format->get<std::int64_t>() != STATE_FORMAT) return false;
    const Json* list = member(record, "accounts");
    const Json* kept = member(record, "feedback");
    const Json* saved_areas = member(record, "areas");
    if (!list || !list->is_array() || (kept && !kept->is_array()) || (saved_areas && !saved_areas->is_object()))
        return false;
    // Entries collect here first, so a bad one halfway through returns false with the current
    // state untouched.
    std::map<std::string, Account> read;
    for (const Json& entry : *list) {
        if (!entry.is_object() || !entry.contains("username") || !entry["username"].is_string()) return false;
        Account a;
        a.username = str_of(entry, "username");
        a.email = str_of(entry, "email");
        a.password = str_of(entry, "password");
        a.key = str_of(entry, "key");
        const Json* v = member(entry, "verified");
        // Only an explicit false gives an unverified account; a missing or non-boolean value
        // counts as verified.
        a.verified = !v || !v->is_boolean() || v->get<bool>();
        if (const Json* x = member(entry, "extra"); x && x->is_object()) a.extra = *x;
        // When a username occurs twice, the later entry wins.
        read[a.username] = std::move(a);
    }
    accounts = std::move(read);
    feedback.clear();
    if (kept)
        for (const Json& report : *kept) feedback.push_back(report);
    areas = saved_areas ? *saved_areas : Json::object();
    return true;
}

}  // namespace daza::standin

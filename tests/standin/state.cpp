#include "state.h"

namespace daza::standin {

Account* DemoState::account_by_key(const std::string& key) {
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
    accounts[ali.username] = ali;

    Account sara;
    sara.username = "sara";
    sara.email = "sara@example.test";
    sara.password = "sara-demo-pass";
    sara.key = "tok_sara_52d0b6e4";
    accounts[sara.username] = sara;
}

}  // namespace daza::standin

#include <atomic>

#include "service_fixture.h"
#include "transport/constants.h"

using daza::Json;
using daza::standin::Answer;
using daza::test::ServiceTest;

namespace {

using Names = std::vector<std::string>;

class ClientCore : public ServiceTest {
protected:
    // Writes the session directly, so a test holds a token without any sign-in request reaching
    // the server.
    void hold_token(const char* token = "tok_x", const char* name = "ann") {
        api->session_set("key", token);
        api->session_set("username", name);
    }
};

}  // namespace

TEST_F(ClientCore, PropertiesAndIdentityFollowTheSession) {
    struct Case {
        const char* name;
        Json key, username;
        QString want_key, want_user;
        bool signed_in;
    };
    // Being signed in depends on the token alone. A token of three blanks is trimmed to nothing,
    // so there is no sign-in and no "key" in the body. The number 0 as a name reads as an empty
    // name, yet the token beside it still counts.
    const Case cases[] = {
        {"plain", "tok", "ann", "tok", "ann", true},
        {"blank token", "   ", "ann", "", "ann", false},
        {"blanks around the name", "tok", "  ann ", "tok", "ann", true},
        {"name 0", "tok", 0, "tok", "", false},
        {"token null", nullptr, "ann", "", "ann", false},
    };
    for (const auto& c : cases) {
        api->session_set("key", c.key);
        api->session_set("username", c.username);
        EXPECT_EQ(api->key(), c.want_key) << c.name;
        EXPECT_EQ(api->username(), c.want_user) << c.name;
        EXPECT_EQ(api->signed_in(), c.signed_in) << c.name;
        const Json body = api->_phone();
        EXPECT_EQ(body.contains("key"), !c.want_key.isEmpty()) << c.name;
    }
    // The device id is sent as stored, and the body never names the user.
    api->session_set("key", "tok");
    const Json body = api->_phone();
    Names names;
    for (auto it = body.begin(); it != body.end(); ++it) names.push_back(it.key());
    // The order is part of the check: Json keeps fields as they were inserted, and "key" comes
    // last because it is the one that may be missing.
    EXPECT_EQ(names, (Names{"mark", "mid", "client", "key"}));
    EXPECT_EQ(body["mark"], daza::ss(daza::MARK));
    EXPECT_EQ(body["client"], "daza");
    EXPECT_EQ(body["mid"], api->session_get("mid"));
    EXPECT_EQ(body["mid"].get<std::string>().size(), 32u);
}

TEST_F(ClientCore, WriteBodiesPutTheOperationFieldsAfterTheIdentity) {
    hold_token();
    server->script("/api/demo/write", Answer::json(200, {{"ok", true}}));

    // Only null leaves a field out. "limit" vanishes from the body, while the empty text, 0 and
    // false are values and are sent.
    Json extra = Json::object();
    extra["code"] = "";
    extra["limit"] = nullptr;
    extra["n"] = 0;
    extra["on"] = false;
    const auto reply = api->_post(QStringLiteral("/api/demo/write"), extra);
    EXPECT_EQ(reply.status, 200);
    auto got = server->last("/api/demo/write");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->method, "POST");
    EXPECT_EQ(names_of(*got), (Names{"mark", "mid", "client", "key", "code", "n", "on"}));
    EXPECT_EQ(got->json()->at("code"), "");

    // An identity name keeps its place with the new value; a null one changes nothing.
    Json over = Json::object();
    over["mid"] = "other";
    over["key"] = nullptr;
    api->_post(QStringLiteral("/api/demo/write"), over);
    got = server->last("/api/demo/write");
    EXPECT_EQ(names_of(*got), (Names{"mark", "mid", "client", "key"}));
    EXPECT_EQ(got->json()->at("mid"), "other");
    EXPECT_EQ(got->json()->at("key"), "tok_x");
}

TEST_F(ClientCore, ReadsTravelAsPostedBodiesWithTheQueryAsTexts) {
    hold_token();
    server->script("/api/news/top", Answer::json(200, {{"items", Json::array()}}));

    // Each part of this query has its own rule. "since" stays the text "5", "mark" cannot replace
    // the identity's value, and "junk" has no "=" and is dropped. Of the two "level" entries the
    // later one wins, so "a b" gives way to "mid". The plus sign in "a+b" is kept and not read as
    // a blank.
    api->_authed_get(QStringLiteral("/api/news/top?since=5&mark=zz&junk&level=a%20b&level=mid&q=a+b"));
    auto got = server->last("/api/news/top");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->method, "POST");
    EXPECT_EQ(got->target, "/api/news/top");  // nothing in the URL's query
    EXPECT_EQ(names_of(*got), (Names{"mark", "mid", "client", "key", "op", "since", "level", "q"}));
    const Json body = *got->json();
    EXPECT_EQ(body["op"], "get");
    EXPECT_EQ(body["since"], "5");
    EXPECT_EQ(body["level"], "mid");
    EXPECT_EQ(body["q"], "a+b");
    EXPECT_EQ(body["mark"], daza::ss(daza::MARK));

    api->_authed_get(QStringLiteral("/api/news/top"));
    // "op" is sent even without a query, since the method is POST for reads too.
    EXPECT_EQ(names_of(*server->last("/api/news/top")), (Names{"mark", "mid", "client", "key", "op"}));
}

TEST_F(ClientCore, RefusedTokenSignsOutBeforeTheReplyComesBack) {
    struct Case {
        const char* name;
        bool holding;
        Answer answer;
        bool drops;
    };
    // A sign-out needs a held token and a refusal of that token. A 401 is enough by itself; a 403
    // counts only with "need_login" true, because it can also refuse a single action.
    const Case cases[] = {
        {"401 while signed in", true, Answer::json(401, {{"detail", "gone"}}), true},
        {"403 asking for sign-in", true, Answer::json(403, {{"need_login", true}}), true},
        {"403 without need_login", true, Answer::json(403, {{"detail", "no"}}), false},
        {"401 while signed out", false, Answer::json(401, {{"detail", "gone"}}), false},
    };
    // Atomics keep these two readable from the test whichever thread runs the hook.
    std::atomic<int> hook_runs{0};
    std::atomic<bool> key_gone_in_hook{false};
    api->add_signed_out_hook([&] {
        ++hook_runs;
        key_gone_in_hook = api->key().isEmpty();
    });
    for (const auto& c : cases) {
        hook_runs = 0;
        // The 403 case before the last one leaves its token in place. Without this removal the
        // signed-out case would start signed in and its 401 would drop the token.
        api->session_remove("key");
        if (c.holding) hold_token();
        server->script("/api/demo/read", c.answer);
        const auto reply = api->_authed_get(QStringLiteral("/api/demo/read"));
        EXPECT_EQ(reply.status, c.answer.status) << c.name;
        ASSERT_TRUE(reply.payload) << c.name;  // the caller still gets the pair
        EXPECT_EQ(hook_runs.load(), c.drops ? 1 : 0) << c.name;
        if (c.drops) {
            EXPECT_TRUE(key_gone_in_hook) << c.name;
            EXPECT_FALSE(api->signed_in()) << c.name;
            EXPECT_EQ(api->username(), "ann") << c.name;  // the name stays for the sign-in card
        }
        if (c.holding && !c.drops) {
            EXPECT_TRUE(api->signed_in()) << c.name;
        }
    }
}

TEST_F(ClientCore, EveryHookRunsEvenWhenOneFails) {
    std::vector<int> order;
    api->add_signed_out_hook([&] { order.push_back(1); });
    api->add_signed_out_hook([&] {
        order.push_back(2);
        // Added during a run: heard from the next sign-out on.
        api->add_signed_out_hook([&] { order.push_back(4); });
        // Thrown after the hook has done its work. The 3 in the expected order shows that the
        // exception neither ends the run nor reaches the caller of drop_key.
        throw std::runtime_error("hook failed");
    });
    api->add_signed_out_hook([&] { order.push_back(3); });
    hold_token();
    api->session_set("verified", true);
    api->session_set("shop_order", Json("AB12"));
    api->session_set("gold_idem", Json{{"ann:gift_sara_5", "k"}});
    api->session_set("sync", Json{{"header", {{"gold", 7}}}});
    api->session_set("theme", Json("dusk"));

    api->drop_key();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    // Everything of the account goes with its token; what belongs to the computer stays,
    // and so do the pending gift keys, kept under the account's name.
    const Json left = api->session_copy();
    for (const char* gone : {"key", "verified", "shop_order", "sync"}) EXPECT_FALSE(left.contains(gone)) << gone;
    EXPECT_EQ(api->session_get("gold_idem"), (Json{{"ann:gift_sara_5", "k"}}));
    EXPECT_EQ(api->session_get("theme"), "dusk");
    EXPECT_EQ(api->username(), "ann");
    EXPECT_TRUE(has(log_text(), "WRITTEN — session: signed out"));

    order.clear();
    // No token is held by now, yet the hooks run again, this time with the one added during the
    // first run. The second hook adds another copy here too, which is not heard in this run.
    api->drop_key();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

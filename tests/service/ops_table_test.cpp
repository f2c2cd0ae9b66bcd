// Every endpoint operation against the stand-in: what arrives (method, path, body
// fields in order) and what it was sent with (time-out, sign-out rule).
#include <functional>
#include <mutex>
#include <optional>

#include "service/ops_assistant.h"
#include "service/ops_chat.h"
#include "service/ops_files.h"
#include "service/ops_gifts.h"
#include "service/ops_shop.h"
#include "service/ops_support.h"
#include "service/ops_vpn.h"
#include "service_fixture.h"
#include "transport/constants.h"
#include "transport/errors.h"
#include "transport/reply.h"

using namespace daza;
using daza::standin::Answer;
using daza::test::ServiceTest;

namespace {

using Names = std::vector<std::string>;

// rep builds the QString inputs and srep the std::string expectations. Different counts in one row
// show a cut: rep('i', 70) goes in and srep('i', 64) must arrive.
QString rep(char c, int n) { return QString(n, QLatin1Char(c)); }
std::string srep(char c, int n) { return std::string(static_cast<size_t>(n), c); }
// Only ServiceTest is imported from daza::test here, so this file needs its own q. Importing the
// fixture's q as well would make the calls ambiguous.
QString q(const char* s) { return QString::fromUtf8(s); }

// What each operation was sent with, as its description said.
struct Seen {
    // Held by the watch while it writes and by the test while it resets or reads, since a send
    // need not happen on the test's own thread.
    std::mutex mu;
    // Empty until the watch fires. The table resets it before each row, so a value left by an
    // earlier operation cannot pass for the current one.
    std::optional<Endpoint> endpoint;
    QString url;
};

// Adds a second point of observation to ServiceTest. The server shows what arrived on the wire,
// while the send watch shows the Endpoint the client used, whose time-out and sign-out rule never
// appear in the request itself.
class Operations : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // The callback captures this fixture, so it must not stay installed once the fixture is
        // gone. It stores copies, because its arguments are references that belong to the sender.
        set_send_watch([this](const Endpoint& e, const QString& url) {
            std::lock_guard<std::mutex> lock(seen.mu);
            seen.endpoint = e;
            seen.url = url;
        });
    }
    void TearDown() override {
        // The watch is set through a free function and does not go away with api. It is cleared
        // first, before the base class takes the client and server down, or the next test would
        // call into a destroyed fixture.
        set_send_watch({});
        ServiceTest::TearDown();
    }
    Seen seen;
};

// One call and the single request it must produce. The identity fields are left out of fields and
// added by the loop, so a row lists only what the operation itself contributes. The order check
// relies on Json keeping insertion order.
struct Row {
    const char* name;
    std::function<void(DazaApi&)> call;
    const char* method;
    // A std::string rather than a literal, because some expected paths are built with srep to show
    // that an id was cut.
    std::string path;
    // The fields after the identity, in order; a null value stands for "any text".
    Json fields;
    double timeout;
    // Expected value of op.drop_auth: whether a 401 ends the session. Only the gift catalog, the
    // server status and the password reset set it to false.
    bool signs_out = true;
    bool identity = true;  // false: no identity fields (and for GETs no body at all)
};

// Runs an operation whose own verdict does not matter here.
template <class F>
std::function<void(DazaApi&)> quiet(F f) {
    // A refused answer or a DazaError is fine here, since the request has been recorded by then.
    // An operation that throws before sending is still caught by the check for a received request.
    // Other exception types pass through and fail the test.
    return [f](DazaApi& api) {
        try {
            f(api);
        } catch (const DazaError&) {
        }
    };
}

}  // namespace

// Every row goes through the same steps: clear both records, run the call, then compare the
// request on the server and the Endpoint from the watch with the row.
TEST_F(Operations, EachOperationSendsItsMethodPathFieldsAndTimeOut) {
    sign_in_as_ann();
    // Read once for the whole table, so the session must survive every row. If one operation
    // signed the client out, the rows after it would fail for lack of this key.
    const std::string key = token_of("ann");
    // For operations that send nothing beyond the identity: looping over it adds no names and
    // compares no values.
    const Json none = Json::object();
    const Row rows[] = {
        {"friends_list", quiet([](DazaApi& a) { friends_list(a); }), "POST", "/api/phone/friends", {{"op", "list"}}, 30},
        {"friends_thread", quiet([](DazaApi& a) { friends_thread(a, q(" sara")); }), "POST", "/api/phone/friends",
         {{"op", "list"}, {"peer", " sara"}, {"username", " sara"}}, 30},
        {"friends_send", quiet([](DazaApi& a) { friends_send(a, q("sara"), q("  salam  ")); }), "POST",
         "/api/phone/friends",
         {{"op", "msg"}, {"username", "sara"}, {"peer", "sara"}, {"text", "salam"}, {"reply", ""}, {"cid", nullptr}}, 30},
        {"friends_op", quiet([](DazaApi& a) { friends_op(a, q("leave"), {{"id", "r1"}, {"skip", nullptr}}); }), "POST",
         "/api/phone/friends", {{"op", "leave"}, {"id", "r1"}}, 30},
        {"stories", quiet([](DazaApi& a) { stories(a, q("list")); }), "POST", "/api/phone/stories", {{"op", "list"}}, 20},
        {"chat_media", quiet([](DazaApi& a) { chat_media(a, {{"op", "call_poll"}}); }), "POST", "/api/phone/chatmedia",
         {{"op", "call_poll"}}, 40},
        {"vuzor", quiet([](DazaApi& a) { vuzor(a, q("  volume? "), q("zizu")); }), "POST", "/api/agent/chat",
         {{"text", "volume?"}, {"op", ""}, {"who", "zizu"}, {"version", "daza-1.6.2"}, {"device", "Windows Daza"},
          {"last_error", ""}},
         45},
        {"report", quiet([](DazaApi& a) { report(a, q(" lane dropped "), q("vpn")); }), "POST", "/api/agent/feedback",
         {{"kind", "vpn"}, {"text", "lane dropped"}, {"version", "daza-1.6.2"}, {"device", "Windows Daza"}}, 30},
        {"shop_plans", quiet([](DazaApi& a) { shop_plans(a); }), "POST", "/api/shop/plans", none, 25},
        {"discount_check", quiet([](DazaApi& a) { discount_check(a, std::nullopt, q(" ") + rep('c', 29)); }), "POST",
         "/api/shop/discount/check", {{"plan", ""}, {"code", " " + srep('c', 23)}}, 12},
        {"shop_buy", quiet([](DazaApi& a) { shop_buy(a, q("p50"), q("card"), q("  VELK20 ")); }), "POST",
         "/api/shop/buy", {{"plan", "p50"}, {"pay", "card"}, {"discount", "VELK20"}}, 40},
        {"shop_buy without plan or code", quiet([](DazaApi& a) { shop_buy(a, std::nullopt, q("card"), q("   ")); }),
         "POST", "/api/shop/buy", {{"pay", "card"}}, 40},
        {"shop_order", quiet([](DazaApi& a) { shop_order(a, q(" or101 ")); }), "POST", "/api/shop/order",
         {{"id", "OR101"}}, 25},
        {"shop_receipt", quiet([](DazaApi& a) { shop_receipt(a, q("or1"), q("QUJD"), q("")); }), "POST",
         "/api/shop/receipt", {{"id", "OR1"}, {"image", "QUJD"}, {"mime", "image/jpeg"}}, 40},
        {"shop_renew", quiet([](DazaApi& a) { shop_renew(a); }), "POST", "/api/shop/renew", {{"auto", true}}, 12},
        {"agent_plans", quiet([](DazaApi& a) { agent_plans(a); }), "POST", "/api/agent/plans", {{"code", ""}}, 25},
        {"agent_buy", quiet([](DazaApi& a) { agent_buy(a, q("q_p20"), q("coin-") + rep('a', 70)); }), "POST",
         "/api/agent/buy", {{"quote", "q_p20"}, {"idem", "coin-" + srep('a', 70)}}, 25},
        {"wallet_balance", quiet([](DazaApi& a) { wallet_balance(a); }), "POST", "/api/wallet/balance", none, 25},
        {"phone_wallet", quiet([](DazaApi& a) { phone_wallet(a, 4611686018427387903LL); }), "POST",
         "/api/phone/wallet", {{"since", 4611686018427387903LL}, {"plan", true}, {"node", "de"}}, 25},
        {"phone_wallet for the shop", quiet([](DazaApi& a) {
             // The node comes from the session, not from an argument: the row above, with none
             // set, sends "de" and this one sends "tr". It is removed again so that the setting
             // does not leak into later rows.
             a.session_set("node", "tr");
             phone_wallet(a, 0, false);
             a.session_remove("node");
         }),
         "POST", "/api/phone/wallet", {{"since", 0}, {"plan", false}, {"node", "tr"}}, 25},
        {"wallet_convert", quiet([](DazaApi& a) { wallet_convert(a, q("silver"), q("gold"), 10); }), "POST",
         "/api/wallet/convert", {{"from", "silver"}, {"to", "gold"}, {"amount", 10}}, 25},
        {"silver_to_volume", quiet([](DazaApi& a) { silver_to_volume(a, 4611686018427387903LL); }), "POST",
         "/api/wallet/silver-to-volume", {{"silver", 4611686018427387903LL}}, 25},
        {"gold_buy", quiet([](DazaApi& a) { gold_buy(a, 5, q("QUJD"), std::nullopt); }), "POST", "/api/phone/gold/buy",
         {{"gold", 5}, {"image", "QUJD"}, {"mime", "image/jpeg"}}, 40},
        {"gold_gift", quiet([](DazaApi& a) { gold_gift(a, q(" @Sa\u06F1ra "), 2, rep('i', 70)); }), "POST",
         "/api/phone/gold/gift", {{"to", "Sa1ra"}, {"gold", 2}, {"idem", srep('i', 64)}}, 25},
        {"gift_catalog", quiet([](DazaApi& a) { gift_catalog(a); }), "GET", "/api/gifts/catalog", none, 20, false,
         false},
        {"gift_send", quiet([](DazaApi& a) {
             // Only the null message is dropped. A false anon is a real value and must still
             // arrive, in its original place.
             gift_send(a, {{"gift", "rose"}, {"to", "sara"}, {"message", nullptr}, {"anon", false}, {"stamp", "2026-12"}});
         }),
         "POST", "/api/gifts/send", {{"gift", "rose"}, {"to", "sara"}, {"anon", false}, {"stamp", "2026-12"}}, 12},
        {"gift_list", quiet([](DazaApi& a) { gift_list(a, q("  sara ")); }), "POST", "/api/gifts/list",
         {{"username", "sara"}}, 12},
        {"gift_list of nobody", quiet([](DazaApi& a) { gift_list(a, q("   ")); }), "POST", "/api/gifts/list", none, 12},
        {"gift_hide", quiet([](DazaApi& a) { gift_hide(a, q("g_1"), false); }), "POST", "/api/gifts/hide",
         {{"id", "g_1"}, {"hidden", false}}, 12},
        {"rewards_daily", quiet([](DazaApi& a) { rewards_daily(a); }), "POST", "/api/rewards/daily", {{"op", "get"}}, 20},
        {"rewards_claim", quiet([](DazaApi& a) { rewards_claim(a); }), "POST", "/api/rewards/daily/claim", none, 25},
        {"referral_stats", quiet([](DazaApi& a) { referral_stats(a); }), "POST", "/api/referral/stats",
         {{"op", "get"}}, 20},
        {"phone_invite", quiet([](DazaApi& a) { phone_invite(a); }), "POST", "/api/phone/invite", none, 25},
        {"joke_daily", quiet([](DazaApi& a) { joke_daily(a); }), "POST", "/api/zizu/joke/daily", {{"op", "get"}}, 20},
        {"joke_rate", quiet([](DazaApi& a) { joke_rate(a, rep('j', 50), true); }), "POST", "/api/zizu/joke/rate",
         {{"id", srep('j', 40)}, {"up", true}}, 25},
        {"news_top", quiet([](DazaApi& a) { news_top(a, 1733900000001LL, q("middle-level")); }), "POST",
         "/api/news/top", {{"op", "get"}, {"since", "1733900000001"}, {"level", "middle-l"}}, 20},
        {"news_top since nothing", quiet([](DazaApi& a) { news_top(a, 0, q("mid")); }), "POST", "/api/news/top",
         {{"op", "get"}, {"since", ""}, {"level", "mid"}}, 20},
        {"news_audio", quiet([](DazaApi& a) { news_audio(a); }), "POST", "/api/news/daily-audio", {{"op", "get"}}, 20},
        {"achievement_claim", quiet([](DazaApi& a) { achievement_claim(a, q("joke-fan")); }), "POST",
         "/api/achievements/claim", {{"id", "joke-fan"}}, 12},
        {"assistant_status", quiet([](DazaApi& a) { assistant_status(a); }), "POST", "/api/assistant/status", none, 25},
        {"assistant_ask", quiet([](DazaApi& a) { assistant_ask(a, q("Daza"), Json::array({1}), rep('w', 600)); }),
         "POST", "/api/assistant/ask", {{"screen", "Daza"}, {"state", Json::object()}, {"text", srep('w', 500)}}, 40},
        {"assistant_upload", quiet([](DazaApi& a) { assistant_upload(a, rep('n', 50), 2000000); }), "POST",
         "/api/assistant/upload", {{"name", srep('n', 40)}, {"bytes", 2000000}}, 25},
        {"support_ticket", quiet([](DazaApi& a) { support_ticket(a, q(" Buy "), rep('t', 2000)); }), "POST",
         "/api/support/ticket", {{"topic", "buy"}, {"text", srep('t', 1500)}}, 25},
        {"support_ticket unknown topic", quiet([](DazaApi& a) { support_ticket(a, std::nullopt, q("hi")); }), "POST",
         "/api/support/ticket", {{"topic", "other"}, {"text", "hi"}}, 25},
        {"support_tickets", quiet([](DazaApi& a) { support_tickets(a); }), "POST", "/api/support/tickets",
         {{"op", "get"}}, 20},
        {"support_ticket_get", quiet([](DazaApi& a) { support_ticket_get(a, rep('T', 50)); }), "POST",
         "/api/support/ticket/" + srep('T', 40), {{"op", "get"}}, 20},
        {"support_ticket_get of no id", quiet([](DazaApi& a) { support_ticket_get(a, std::nullopt); }), "POST",
         "/api/support/ticket/", {{"op", "get"}}, 20},
        {"support_reply", quiet([](DazaApi& a) { support_reply(a, q("T101"), rep('r', 2000)); }), "POST",
         "/api/support/ticket/T101/reply", {{"text", srep('r', 1500)}}, 25},
        {"support_close", quiet([](DazaApi& a) { support_close(a, q("T101")); }), "POST",
         "/api/support/ticket/T101/close", none, 25},
        {"support_report", quiet([](DazaApi& a) { support_report(a, rep('p', 2000)); }), "POST", "/api/support/report",
         {{"text", srep('p', 1500)}}, 12},
        {"id_styles", quiet([](DazaApi& a) { id_styles(a); }), "POST", "/api/phone/id-styles", none, 25},
        {"id_style", quiet([](DazaApi& a) { id_style(a, q("  gold ")); }), "POST", "/api/phone/id-style",
         {{"nick_id", "gold"}}, 25},
        {"password_reset", quiet([](DazaApi& a) { password_reset(a, q("  ann@example.test ")); }), "POST",
         "/api/password/reset", {{"email_or_username", "ann@example.test"}}, 25, false, false},
        {"password_change", quiet([](DazaApi& a) { password_change(a, q(" old"), q("new pass ")); }), "POST",
         "/api/password/change", {{"old_password", " old"}, {"password", "new pass "}}, 25},
        {"file_inbox", quiet([](DazaApi& a) { file_inbox(a); }), "POST", "/api/files/inbox", {{"op", "get"}}, 20},
        {"file_get", quiet([](DazaApi& a) { file_get(a, q("f_101")); }), "POST", "/api/files/f_101", {{"op", "get"}}, 20},
        {"file_reject", quiet([](DazaApi& a) { file_reject(a, rep('f', 50)); }), "POST",
         "/api/files/" + srep('f', 40) + "/reject", none, 25},
        {"file_send", quiet([](DazaApi& a) { file_send(a, rep('u', 40), q("a/b.txt")); }), "POST", "/api/files/send",
         {{"to", srep('u', 32)}, {"name", "a_b.txt"}}, 25},
        {"server_status", quiet([](DazaApi& a) { server_status(a); }), "GET", "/api/servers/status", none, 15, false,
         false},
        {"phone_awg", quiet([](DazaApi& a) { phone_awg(a, q("TR")); }), "POST", "/api/phone/awg", {{"node", "tr"}}, 30},
        {"phone_awg elsewhere", quiet([](DazaApi& a) { phone_awg(a, q(" tr ")); }), "POST", "/api/phone/awg",
         {{"node", "de"}}, 30},
    };

    // Rows share one client, server and session and run in table order, so a failed ASSERT in one
    // row also ends the test for all rows after it.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server->clear_received();
        {
            // The inner scope gives the lock back before the call. The watch takes the same mutex
            // during the send, so holding it across row.call would block the operation.
            std::lock_guard<std::mutex> lock(seen.mu);
            seen.endpoint.reset();
        }
        row.call(*api);
        const auto got = server->last();
        ASSERT_TRUE(got);
        // Exactly one request: an operation that retried or made a preparatory call would show up
        // here, even if its last request were right.
        EXPECT_EQ(server->received().size(), 1u);
        EXPECT_EQ(got->method, row.method);
        EXPECT_EQ(got->target, row.path);  // nothing travels in the query

        Names want_names;
        // The identity comes first and in this order, ahead of the operation's own fields. The
        // password reset is a POST without it, so its body starts with its own field.
        if (row.identity) want_names = {"mark", "mid", "client", "key"};
        for (auto it = row.fields.begin(); it != row.fields.end(); ++it) want_names.push_back(it.key());
        if (std::string(row.method) == "GET") {
            EXPECT_TRUE(got->body.empty());
            EXPECT_FALSE(got->has_header("Content-Type"));
        } else {
            const auto body = got->json();
            // Stops the test on a body that is not a JSON object, because the lookups below assume
            // one.
            ASSERT_TRUE(body && body->is_object());
            // Compares names and order as one list, so a missing, extra or misplaced field fails
            // here. The value of mid is not compared in this test, only its presence.
            EXPECT_EQ(names_of(*got), want_names);
            if (row.identity) {
                EXPECT_EQ(body->at("mark"), ss(MARK));
                EXPECT_EQ(body->at("client"), "daza");
                EXPECT_EQ(body->at("key"), key);
            }
            for (auto it = row.fields.begin(); it != row.fields.end(); ++it) {
                // at() would throw on a missing field and hide the rest of the row. The name
                // comparison above has already reported the absence.
                if (!body->contains(it.key())) continue;
                // Used for values the test cannot know beforehand, such as the cid of
                // friends_send, which only has to be text.
                if (it.value().is_null())
                    EXPECT_TRUE(body->at(it.key()).is_string()) << it.key();
                else
                    EXPECT_EQ(body->at(it.key()), it.value()) << it.key();
            }
        }
        // Taken again for the reads below and held to the end of this iteration, then released
        // before the next row resets the record.
        std::lock_guard<std::mutex> lock(seen.mu);
        // Proves that the watch fired for this row, and guards the dereferences that follow.
        ASSERT_TRUE(seen.endpoint);
        EXPECT_EQ(seen.endpoint->op.timeout, row.timeout);
        EXPECT_EQ(seen.endpoint->op.drop_auth, row.signs_out);
    }
}

TEST_F(Operations, WholeNumbersReachTheServiceExactly) {
    sign_in_as_ann();
    const std::int64_t big = 4611686018427387903LL;  // 2^62 - 1: one more than a double holds exactly
    phone_wallet(*api, big);
    wallet_convert(*api, q("silver"), q("gold"), big);
    gold_buy(*api, big, q("QUJD"), q("image/png"));
    // The upload limit is only an upper bound, so a negative count is sent as well and shows that
    // the sign does not disturb the digits.
    assistant_upload(*api, q("x"), -big);
    for (const auto& r : server->received()) {
        SCOPED_TRACE(r.path);
        // The written digits themselves: a detour through a double would end in ...904.
        EXPECT_NE(r.body.find("903"), std::string::npos);
        // This is 2^62, the number a double would produce: just below it doubles are 512 apart, so
        // ...903 rounds up to ...904.
        EXPECT_EQ(r.body.find("4611686018427387904"), std::string::npos);
    }
    // Nothing is cleared between the four calls, so this also shows that the loop above looked at
    // every one of them.
    EXPECT_EQ(server->received().size(), 4u);
}

TEST_F(Operations, IdsInAPathStayOneSegment) {
    sign_in_as_ann();
    // A ticket of the user's own, and ids that try to reach other routes.
    const Reply made = support_ticket(*api, q("account"), q("my ticket"));
    // The id is read from the payload next, so a failed creation has to stop the test here.
    ASSERT_EQ(made.status, 200);
    const QString id = qs(made.payload->at("id").get<std::string>());

    struct Case {
        std::function<Reply()> call;
        std::string target;
    };
    const Case cases[] = {
        {[&] { return support_ticket_get(*api, q("../tickets")); }, "/api/support/ticket/%2E%2E%2Ftickets"},
        {[&] { return support_ticket_get(*api, q("..")); }, "/api/support/ticket/%2E%2E"},
        {[&] { return support_reply(*api, q("."), q("hello")); }, "/api/support/ticket/%2E/reply"},
        {[&] { return support_close(*api, q("T.1")); }, "/api/support/ticket/T%2E1/close"},
        {[&] { return support_close(*api, id + q("/reply")); }, "/api/support/ticket/" + ss(id) + "%2Freply/close"},
        {[&] { return file_reject(*api, q("inbox?x=1#y")); }, "/api/files/inbox%3Fx%3D1%23y/reject"},
        {[&] { return support_ticket_get(*api, q("T 1\u00e9")); }, "/api/support/ticket/T%201%C3%A9"},
    };
    for (const Case& c : cases) {
        server->clear_received();
        const Reply r = c.call();
        const auto got = server->last();
        ASSERT_TRUE(got);
        // The target is compared in its encoded form, as it stood in the request, so a slash and
        // %2F remain distinguishable.
        EXPECT_EQ(got->target, c.target);
        // None of them found anything: the id named no ticket or file of the user's.
        EXPECT_EQ(r.status, 422) << c.target;
    }
    // The ticket is still open: the id with "/reply" in it did not close it.
    const Reply again = support_ticket_get(*api, id);
    ASSERT_EQ(again.status, 200);
    EXPECT_EQ(again.payload->at("status"), "open");
}

TEST_F(Operations, PublicReadsAndThePasswordResetNeverSignOut) {
    sign_in_as_ann();
    int hooks = 0;
    api->add_signed_out_hook([&] { ++hooks; });
    // The scripted answer even carries need_login, so what keeps the session alive is the
    // operation's own rule and not a mild reply.
    for (const char* path : {"/api/gifts/catalog", "/api/servers/status", "/api/password/reset"})
        server->script(path, Answer::json(401, {{"detail", "no"}, {"need_login", true}}));
    EXPECT_EQ(gift_catalog(*api).status, 401);
    EXPECT_EQ(server_status(*api).status, 401);
    EXPECT_EQ(password_reset(*api, q("ann")).status, 401);
    // Checked before the second half, which needs a session that is still there to be ended.
    EXPECT_TRUE(api->signed_in());
    EXPECT_EQ(hooks, 0);

    // An ordinary write with the token: the sign-out and its hooks come before the pair.
    server->script("/api/rewards/daily/claim", Answer::json(401, {{"detail", "Sign in first."}}));
    const Reply r = rewards_claim(*api);
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(detail_of(r.payload), "Sign in first.");
    EXPECT_FALSE(api->signed_in());
    // The counter was 0 after the three calls above, so this single run belongs to rewards_claim.
    EXPECT_EQ(hooks, 1);
}

// There is no sign-in here, so the client has no token from the start.
TEST_F(Operations, WithoutATokenNoKeyIsSentAndNobodyIsSignedOut) {
    int hooks = 0;
    api->add_signed_out_hook([&] { ++hooks; });
    // The table shows that this operation normally does sign out on a 401. With no session to end,
    // the same status must leave the hooks alone.
    const Reply r = support_tickets(*api);
    EXPECT_EQ(r.status, 401);
    const auto got = server->last();
    ASSERT_TRUE(got);
    // The key field is absent, not empty, and the operation's own field follows the identity
    // directly.
    EXPECT_EQ(names_of(*got), (Names{"mark", "mid", "client", "op"}));
    EXPECT_EQ(hooks, 0);
}

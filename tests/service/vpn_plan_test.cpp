/*
 * Checks how the client turns the plan reply of /api/phone/v2ray into a record of links, rows,
 * note, end time and status code. The first fixture signs in by writing the session directly and
 * runs a second HTTPS server for subscription addresses, so a test can tell which of the two
 * servers was asked. Tests script an answer, call v2_plan, then compare the record, the requests
 * received and the log. The second fixture puts the whole service behind HTTPS and goes through
 * login and sync_bundle instead. Both set a test authority that has to be cleared again at
 * teardown.
 */
#include "service_fixture.h"
#include "lang/i18n.h"
#include "transport/http.h"

using daza::Json;
using daza::standin::Answer;
using daza::test::ServiceTest;

namespace {

// The part after # comes back as the remark of the row, so the subscription test expects "Home"
// for this link.
const std::string VLESS =
    "vless://00000000-0000-4000-8000-000000000001@127.0.0.1:8443?type=ws&security=tls&sni=localhost&path=%2Fws#Home";
// The password is a marker: the subscription test searches the log for it to show that link
// secrets are not written there.
const std::string TROJAN = "trojan://secret-pass@127.0.0.1:8444?security=tls&sni=localhost#Away";

class Plan : public ServiceTest {
protected:
    // The base fixture goes first because api is used right after it. Key and username are put
    // straight into the session, so no login request reaches the server and its received list
    // starts empty.
    void SetUp() override {
        ServiceTest::SetUp();
        api->session_set("key", "tok_x");
        api->session_set("username", "ann");
        // A second server over HTTPS for subscriptions, trusted through the test authority only.
        daza::standin::Options tls;
        tls.tls = true;
        tls.with_routes = false;
        subs = std::make_unique<daza::standin::StandIn>(tls);
        ASSERT_TRUE(subs->start());
        daza::set_test_ca_file(QString::fromStdString(subs->ca_file()));
    }
    // The test authority is set through a free function and not on the client, so without clearing
    // it here it would stay in force for the next test.
    void TearDown() override {
        daza::set_test_ca_file(QString());
        subs.reset();
        ServiceTest::TearDown();
    }

    std::unique_ptr<daza::standin::StandIn> subs;
};

}  // namespace

// Only the key is removed and the username stays, so it is the missing key that counts as signed
// out. The exact dump also fixes the field order and shows that this record carries neither
// "until" nor "code".
TEST_F(Plan, SignedOutAsksNothing) {
    api->session_remove("key");
    EXPECT_EQ(api->v2_plan().dump(), R"({"active":false,"note":"Enter first.","links":[],"rows":[]})");
    EXPECT_TRUE(server->received().empty());
    const std::string log = log_text();
    EXPECT_TRUE(has(log, "--- [Velk V Daza] V2PLAN START ---"));
    EXPECT_TRUE(has(log, "--- [Velk V Daza] V2PLAN COMPLETE ---"));
}

TEST_F(Plan, RepliesAndTheRecordTheyGive) {
    // An https address, so it gets past the check that rejects plain http and fails at the
    // connection instead.
    const std::string closed_sub = "https://127.0.0.1:" + std::to_string(daza::standin::closed_port()) + "/sub/x";
    struct Case {
        const char* name;
        Answer answer;
        bool active;
        std::string note;
        Json links;
        size_t rows;
        Json until;
    };
    // "until" is 0 when the reply leaves v2ray_until out or sends null, and passes through
    // otherwise, as with 5. A link without a known scheme, such as wireguard, is kept in links but
    // gives no row: two links, one row. In the plain address case, replace(0, 5, "http") swaps the
    // five letters of "https" for "http" and leaves host and port alone.
    const Case cases[] = {
        {"refused with a detail", Answer::json(500, {{"detail", "down"}}), false, "down", Json::array(), 0, 0},
        {"refused without a body", Answer::empty(502), false, "Plan did not answer (502).", Json::array(), 0, 0},
        {"off, links kept", Answer::json(200, {{"active", false}, {"links", {VLESS, TROJAN}}, {"v2ray_until", 5}}),
         false, "The plan is off on the server.", Json::array({VLESS, TROJAN}), 2, 5},
        {"only share links count", Answer::json(200, {{"active", true}, {"links", {7, "no scheme here", VLESS}}}), true,
         "", Json::array({VLESS}), 1, 0},
        {"plain subscription address is not fetched",
         Answer::json(200, {{"active", true}, {"sub_url", subs->origin().replace(0, 5, "http") + "/sub/a"}}), true,
         "No V2Ray link in the plan yet.", Json::array(), 0, 0},
        {"unreachable subscription", Answer::json(200, {{"active", true}, {"sub_url", closed_sub}}), true,
         daza::ss(daza::t("net_down")), Json::array(), 0, 0},
        {"the service's detail is the note",
         Answer::json(200, {{"active", true}, {"detail", "Renew soon"}, {"links", {VLESS}}, {"v2ray_until", nullptr}}),
         true, "Renew soon", Json::array({VLESS}), 1, 0},
        {"unknown scheme stays a link without a row",
         Answer::json(200, {{"active", true}, {"links", {"wireguard://abc@127.0.0.1:51820", TROJAN}}}), true, "",
         Json::array({"wireguard://abc@127.0.0.1:51820", TROJAN}), 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->script("/api/phone/v2ray", c.answer);
        const Json plan = api->v2_plan();
        EXPECT_EQ(plan["active"], c.active);
        EXPECT_EQ(plan["note"], c.note);
        EXPECT_EQ(plan["links"], c.links);
        EXPECT_EQ(plan["rows"].size(), c.rows);
        EXPECT_EQ(plan["until"], c.until);
        // The status of the service's reply is kept even when it is an error: 500 and 502 appear
        // here beside 200.
        EXPECT_EQ(plan["code"], c.answer.status);
    }
    // One case names this server, by its plain http address; the closed port belongs to another
    // address.
    EXPECT_TRUE(subs->received().empty());
}

TEST_F(Plan, SubscriptionOverHttpsGivesLinksAndRows) {
    // The lines end once in CRLF and once in LF before the whole text is base64 encoded. The exact
    // comparison of links below would fail if a carriage return stayed on the first link.
    const std::string body = QByteArray::fromStdString(VLESS + "\r\n" + TROJAN + "\n").toBase64().toStdString();
    subs->script("/sub/ann", Answer::text(200, body));
    const std::string address = subs->origin() + "/sub/ann";
    server->script("/api/phone/v2ray",
                   Answer::json(200, {{"active", true}, {"links", Json::array()}, {"sub_url", address}}));

    const Json plan = api->v2_plan();
    EXPECT_EQ(plan["links"], Json::array({VLESS, TROJAN}));
    // Stops here on a wrong count, because the next lines index the rows of a const value, where a
    // missing element may not be read.
    ASSERT_EQ(plan["rows"].size(), 2u);
    EXPECT_EQ(plan["rows"][0]["remark"], "Home");
    EXPECT_EQ(plan["rows"][1]["scheme"], "trojan");
    EXPECT_EQ(plan["note"], "");
    const auto got = subs->last("/sub/ann");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->method, "GET");
    EXPECT_TRUE(got->body.empty());

    // Links in the reply itself: the subscription is left alone.
    subs->clear_received();
    // The same subscription address is sent again, so an empty received list shows that the link
    // in the reply decided it.
    server->script("/api/phone/v2ray", Answer::json(200, {{"active", true}, {"links", {VLESS}}, {"sub_url", address}}));
    EXPECT_EQ(api->v2_plan()["links"], Json::array({VLESS}));
    EXPECT_TRUE(subs->received().empty());

    // A subscription that answers with an error leaves the plan without links.
    subs->script("/sub/ann", Answer::text(404, "gone"));
    server->script("/api/phone/v2ray", Answer::json(200, {{"active", true}, {"sub_url", address}}));
    const Json empty = api->v2_plan();
    EXPECT_EQ(empty["links"], Json::array());
    // An HTTP error is still an answer, so the note speaks of missing links and not of a network
    // failure.
    EXPECT_EQ(empty["note"], "No V2Ray link in the plan yet.");

    const std::string log = log_text();
    EXPECT_TRUE(has(log, "FOUND — v2ray rows: 2 active: True"));
    // Looking for "://" covers the share links and the subscription address in one check.
    EXPECT_FALSE(has(log, "://"));
    EXPECT_FALSE(has(log, "secret-pass"));
}

// The whole service over HTTPS: an account whose plan comes only as a subscription.
class PlanOverHttps : public ServiceTest {
protected:
    // The base SetUp is not called here; start_service takes its place, because the service itself
    // has to start with these TLS options. The authority is made first so that its file can be
    // trusted before the server runs.
    void SetUp() override {
        daza::standin::Options options;
        options.tls = true;
        options.authority = std::make_shared<daza::standin::TestAuthority>();
        daza::set_test_ca_file(QString::fromStdString(options.authority->ca_file()));
        start_service(options);
    }
    void TearDown() override {
        ServiceTest::TearDown();
        daza::set_test_ca_file(QString());
    }
};

TEST_F(PlanOverHttps, SubscriptionAccountSyncsItsLinks) {
    {
        // The account table is shared with the server, hence the lock. The block ends before
        // login, since a request handled while the test still held the mutex could wait on it for
        // good.
        std::lock_guard<std::mutex> lock(server->state().mutex);
        server->state().accounts["ann"].extra = {{"plan", {{"via_sub", true}}}};
    }
    api->login(QStringLiteral("ann"), QStringLiteral("ann-pass"));
    const Json b = api->sync_bundle(true);
    EXPECT_EQ(b["v2"]["links"].size(), 2u);
    EXPECT_EQ(b["v2"]["rows"].size(), 2u);
    const auto sub = server->last("/sub/sub-ann");
    ASSERT_TRUE(sub.has_value());
    EXPECT_EQ(sub->method, "GET");
    // The count saved with the sync has to agree with the two links in the bundle.
    EXPECT_EQ(api->session_get("sync")["v2_count"], 2);
    const std::string log = log_text();
    EXPECT_TRUE(has(log, "FOUND — v2ray rows: 2 active: True"));
    EXPECT_FALSE(has(log, "://"));
    EXPECT_FALSE(has(log, daza::ss(api->key())));
}

TEST_F(Plan, BrokenSubscriptionReplyOnlyLeavesTheLinksOut) {
    struct Case {
        const char* name;
        std::string raw;
        Json detail;
        std::string note;
    };
    // The header promises 500 bytes but 12 follow before the close. The part that did arrive must
    // not be taken as a subscription.
    const std::string cut_short = "HTTP/1.1 200 OK\r\nContent-Length: 500\r\nConnection: close\r\n\r\ndmxlc3M6Ly8w";
    const std::string not_http = "220 ftp.example ready\r\n";
    const Case cases[] = {
        {"cut short", cut_short, nullptr, daza::ss(daza::t("net_down"))},
        {"not http", not_http, nullptr, daza::ss(daza::t("net_down"))},
        {"the plan's own detail stays", cut_short, "Renew soon.", "Renew soon."},
    };
    const std::string address = subs->origin() + "/sub/ann";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        subs->script_once("/sub/ann", Answer::raw_bytes(c.raw));
        Json reply = {{"active", true}, {"links", Json::array()}, {"sub_url", address}};
        // Without a detail the field is left out of the reply, and the network text becomes the
        // note. With one, the service's own words win over the network text.
        if (!c.detail.is_null()) reply["detail"] = c.detail;
        server->script("/api/phone/v2ray", Answer::json(200, reply));
        Json plan;
        ASSERT_NO_THROW(plan = api->v2_plan());
        EXPECT_TRUE(subs->last("/sub/ann").has_value());
        EXPECT_EQ(plan["active"], true);
        EXPECT_EQ(plan["links"], Json::array());
        EXPECT_EQ(plan["rows"], Json::array());
        EXPECT_EQ(plan["note"], c.note);
        // The code belongs to the plan reply, which succeeded, and not to the broken subscription.
        EXPECT_EQ(plan["code"], 200);
    }
}

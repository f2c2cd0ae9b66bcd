#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "base/rows.h"
#include "cpu_clock.h"
#include "service_fixture.h"
#include "transport/errors.h"
#include "transport/session.h"

using daza::DazaError;
using daza::Json;
using daza::standin::Answer;
using daza::test::ServiceTest;

namespace {

using Names = std::vector<std::string>;

const Names SOURCES = {"/api/phone/pulse",    "/api/phone/wallet",  "/api/wallet/balance", "/api/account/snapshot",
                       "/api/phone/progress", "/api/phone/friends", "/api/phone/v2ray"};

Names keys_of(const Json& obj) {
    Names out;
    for (auto it = obj.begin(); it != obj.end(); ++it) out.push_back(it.key());
    return out;
}

class Sync : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        sign_in_as_ann();
    }

    // Lets the request to `path` (the n-th of the sync) stall, then drops its connection
    // unanswered. The release is repeated because the stall may begin a moment after the
    // request is recorded; finish() ends the helper.
    void drop_connection_of(size_t nth, const std::string& path) {
        Answer a = Answer::empty(200);
        a.stall_before_reply = true;
        server->script(path, a);
        dropper = std::thread([this, nth] {
            if (!server->wait_received(nth)) return;
            while (!dropped) {
                server->release_stalls();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    void finish() {
        dropped = true;
        if (dropper.joinable()) dropper.join();
    }
    void TearDown() override {
        finish();
        ServiceTest::TearDown();
    }

    std::thread dropper;
    std::atomic<bool> dropped{false};
};

}  // namespace

TEST_F(Sync, SignedOutSyncFailsWithoutARequest) {
    api->session_remove("key");
    try {
        api->sync_bundle(true);
        FAIL() << "a signed-out sync went through";
    } catch (const DazaError& e) {
        EXPECT_EQ(e.text(), "Enter with your Velk V account first.");
    }
    EXPECT_TRUE(server->received().empty());
    const std::string log = log_text();
    EXPECT_TRUE(has(log, "--- [Velk V Daza] SYNC START ---"));
    EXPECT_TRUE(has(log, "--- [Velk V Daza] SYNC COMPLETE ---"));
    EXPECT_EQ(api->sync_wait(), 120.0);
}

TEST_F(Sync, ForcedSyncGathersEverySourceInOrder) {
    const std::string token = token_of("ann");
    const Json b = api->sync_bundle(true);

    EXPECT_EQ(paths(), SOURCES);
    for (const auto& r : server->received()) {
        const Names names = names_of(r);
        ASSERT_GE(names.size(), 4u) << r.path;
        EXPECT_EQ(Names(names.begin(), names.begin() + 4), (Names{"mark", "mid", "client", "key"})) << r.path;
        EXPECT_EQ(r.json()->at("key"), token) << r.path;
    }
    const Json wallet_body = *server->last("/api/phone/wallet")->json();
    EXPECT_EQ(names_of(*server->last("/api/phone/wallet")),
              (Names{"mark", "mid", "client", "key", "since", "plan", "node"}));
    EXPECT_EQ(wallet_body["since"], 0);
    EXPECT_EQ(wallet_body["plan"], true);
    EXPECT_EQ(wallet_body["node"], "de");
    EXPECT_EQ(server->last("/api/account/snapshot")->json()->at("op"), "get");
    EXPECT_EQ(server->last("/api/phone/friends")->json()->at("op"), "list");
    EXPECT_EQ(names_of(*server->last("/api/phone/v2ray")), (Names{"mark", "mid", "client", "key"}));

    EXPECT_EQ(keys_of(b), (Names{"username", "email", "pulse", "wallet", "balance", "snapshot", "progress", "header",
                                 "friends", "me", "book", "v2"}));
    EXPECT_EQ(b["username"], "ann");
    EXPECT_EQ(b["email"], "ann@example.test");
    EXPECT_EQ(b["balance"], 250000);
    // Keys stand where their first source put them; the balance reply fills in last.
    EXPECT_EQ(b["header"].dump(), Json::parse(R"({"level": 3, "gold": 12, "quota_bytes": 50000000000,
        "used_bytes": 12345678901, "isVip": false, "vip": false, "vip_approved": false, "staff": false,
        "xp": 420, "streak": 4, "balance": 250000})")
                                      .dump());
    EXPECT_EQ(b["friends"], Json::array({"ali"}));
    EXPECT_EQ(b["me"], "ann");
    EXPECT_TRUE(b["book"].contains("presence"));
    EXPECT_EQ(b["v2"]["active"], true);
    EXPECT_EQ(b["v2"]["links"].size(), 2u);
    EXPECT_EQ(b["v2"]["rows"].size(), 2u);
    EXPECT_EQ(b["v2"]["code"], 200);

    // The session keeps a summary without the chat book and the links.
    const Json s = api->session_get("sync");
    EXPECT_EQ(keys_of(s), (Names{"username", "email", "pulse", "wallet", "balance", "snapshot", "progress", "header",
                                 "friends", "me", "v2_active", "v2_count"}));
    EXPECT_EQ(s["v2_active"], true);
    EXPECT_EQ(s["v2_count"], 2);
    EXPECT_TRUE(has(session_file(), "\"v2_count\": 2"));
    EXPECT_EQ(api->sync_wait(), 60.0);

    // The log frames the work and never holds the token or a link.
    const std::string log = log_text();
    for (const char* line : {"--- [Velk V Daza] SYNC START ---", "--- [Velk V Daza] V2PLAN START ---",
                             "FOUND — v2ray rows: 2 active: True", "--- [Velk V Daza] V2PLAN COMPLETE ---",
                             "FOUND — friends: 1", "--- [Velk V Daza] SYNC COMPLETE ---"})
        EXPECT_TRUE(has(log, line)) << line;
    EXPECT_FALSE(has(log, token));
    EXPECT_FALSE(has(log, "vless://"));
    EXPECT_FALSE(has(log, "00000000-0000-4000-8000-000000000001"));
    EXPECT_FALSE(has(log, "demo-pass"));
}

TEST_F(Sync, RefusalOnAnExtraSourceDoesNotSignOut) {
    int hooks = 0;
    api->add_signed_out_hook([&] { ++hooks; });
    server->script("/api/account/snapshot", Answer::json(401, {{"detail", "no"}}));
    const Json b = api->sync_bundle(true);
    EXPECT_EQ(hooks, 0);
    EXPECT_TRUE(api->signed_in());
    EXPECT_FALSE(b.contains("snapshot"));
    EXPECT_TRUE(b.contains("progress"));
    EXPECT_EQ(paths(), SOURCES);
}

TEST_F(Sync, RefusedPulseSignsOutBeforeTheRestOfTheSync) {
    size_t seen_at_hook = 0;
    bool key_gone_at_hook = false;
    api->add_signed_out_hook([&] {
        seen_at_hook = server->received().size();
        key_gone_at_hook = api->key().isEmpty();
    });
    server->script("/api/phone/pulse", Answer::json(401, {{"detail", "Sign in first."}}));
    const Json b = api->sync_bundle(true);

    EXPECT_EQ(seen_at_hook, 1u);  // during the pulse, before anything else was asked
    EXPECT_TRUE(key_gone_at_hook);
    EXPECT_FALSE(api->signed_in());
    EXPECT_EQ(b["pulse_note"], "Sign in first.");
    // The later requests go without a token, and the plan is not asked for at all.
    const auto got = server->received();
    ASSERT_EQ(got.size(), 6u);
    for (size_t i = 1; i < got.size(); ++i) EXPECT_FALSE(got[i].json()->contains("key")) << got[i].path;
    EXPECT_EQ(b["v2"].dump(), R"({"active":false,"note":"Enter first.","links":[],"rows":[]})");
    EXPECT_EQ(b["friends"], Json::array());
}

TEST_F(Sync, WhatEachSourceContributes) {
    struct Case {
        const char* name;
        std::string path;
        Answer answer;
        std::function<void(const Json&)> check;
        double wait;  // after a good sync had set 60
    };
    const Case cases[] = {
        {"pulse down", "/api/phone/pulse", Answer::empty(503),
         [](const Json& b) {
             EXPECT_EQ(b["pulse_note"], "pulse 503");
             EXPECT_FALSE(b.contains("pulse"));
         },
         120},
        {"pulse fields", "/api/phone/pulse",
         Answer::json(200, {{"username", "ann"}, {"gold", 3}, {"title", "x"}, {"extra", 1}}),
         [](const Json& b) { EXPECT_EQ(b["pulse"].dump(), R"({"username":"ann","gold":3})"); }, 60},
        {"wallet secrets", "/api/phone/wallet",
         Answer::json(200, Json::parse(R"({"gold": 5, "Peer": "p", "links": ["vless://x"], "config": "c",
                                            "obj": {"a": 1}, "note": null})")),
         [](const Json& b) { EXPECT_EQ(b["wallet"].dump(), R"({"gold":5,"note":null})"); }, 60},
        {"wallet down", "/api/phone/wallet", Answer::json(500, {{"detail", "x"}}),
         [](const Json& b) { EXPECT_FALSE(b.contains("wallet")); }, 120},
        {"balance without a balance", "/api/wallet/balance", Answer::json(200, {{"gold", 1}}),
         [](const Json& b) {
             EXPECT_FALSE(b.contains("balance"));
             EXPECT_FALSE(b["header"].contains("balance"));  // no source has one now
         },
         60},
        {"friends entries", "/api/phone/friends",
         Answer::json(200, Json::parse(R"({"friends": [" ", "ali", 7, " bo "]})")),
         [](const Json& b) {
             EXPECT_EQ(b["friends"], Json::parse(R"(["ali", "7", " bo "])"));
             EXPECT_EQ(b["me"], "ann");
         },
         60},
        {"friends down", "/api/phone/friends", Answer::json(500, {{"detail", "x"}}),
         [](const Json& b) {
             EXPECT_EQ(b["friends"], Json::array());
             EXPECT_EQ(b["book"], Json::object());
             EXPECT_FALSE(b.contains("me"));
         },
         60},
        {"plan down", "/api/phone/v2ray", Answer::empty(502),
         [](const Json& b) { EXPECT_EQ(b["v2"]["note"], "Plan did not answer (502)."); }, 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->clear_scripts();
        api->sync_bundle(true);
        ASSERT_EQ(api->sync_wait(), 60.0);
        server->script(c.path, c.answer);
        const Json b = api->sync_bundle(true);
        c.check(b);
        EXPECT_EQ(api->sync_wait(), c.wait);
    }
}

// Every friend reaches the window; the chat book goes to the page whole (every friend and room
// is the user's to reach there), and the session keeps a bounded summary with the count.
TEST_F(Sync, LongFriendsListsAreWholeAndTheSessionKeepsTheirCount) {
    struct Case {
        const char* name;
        int friends;
        std::size_t kept;
        Json more;  // "friends_more" of the bundle and the book, null when absent
    };
    const Case cases[] = {
        {"at the limit", int(daza::SERVICE_ROWS_MAX), daza::SERVICE_ROWS_MAX, Json()},
        {"one past", int(daza::SERVICE_ROWS_MAX) + 1, daza::SERVICE_ROWS_MAX, 1u},
        {"ten thousand", 10000, daza::SERVICE_ROWS_MAX, 10000u - daza::SERVICE_ROWS_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json names = Json::array();
        Json presence = Json::object();
        for (int i = 0; i < c.friends; ++i) {
            names.push_back("f" + std::to_string(i));
            presence["f" + std::to_string(i)] = true;
        }
        Json rooms = Json::array();
        for (int i = 0; i < 300; ++i) rooms.push_back({{"id", "r" + std::to_string(i)}});
        server->script("/api/phone/friends",
                       Answer::json(200, {{"friends", names}, {"presence", presence}, {"rooms", rooms}, {"msgs", {1, 2}}}));
        const Json b = api->sync_bundle(true);
        // Every friend reaches the window, the last one too.
        ASSERT_EQ(b["friends"].size(), std::size_t(c.friends));
        EXPECT_EQ(b["friends"].back(), "f" + std::to_string(c.friends - 1));
        EXPECT_FALSE(b.contains("friends_more"));
        EXPECT_EQ(daza::rows_total(b, "friends"), std::size_t(c.friends));
        // The book the chat page takes: everything as it came.
        const Json& book = b["book"];
        EXPECT_EQ(book["friends"], names);
        EXPECT_FALSE(book.contains("friends_more"));
        EXPECT_EQ(book["presence"].size(), std::size_t(c.friends));
        EXPECT_EQ(book["rooms"].size(), 300u);
        EXPECT_FALSE(book.contains("rooms_more"));
        EXPECT_EQ(book["msgs"], Json::array({1, 2}));
        // The session keeps a summary within its size, and the count of the whole list.
        const Json kept = api->session_get("sync");
        EXPECT_LE(kept["friends"].size(), std::size_t(c.friends));
        EXPECT_EQ(daza::rows_total(kept, "friends"), std::size_t(c.friends));
        EXPECT_TRUE(has(log_text(), "FOUND — friends: " + std::to_string(c.friends)));
    }
}

// A pulse of megabytes, its broadcast text filling a 4 MB reply: the bundle the pages take
// carries it whole, and the session holds the sync as its file keeps it, the broadcast's
// opening words with it, so that a page copying or saving the session afterwards (on the
// window's thread) does so at once.
TEST_F(Sync, AHugePulseIsHeldInTheSessionAsItsFileKeepsIt) {
    std::string news;
    while (news.size() < 4000000) news += "News from the desk. ";
    server->script("/api/phone/pulse", Answer::json(200, {{"broadcast", news}, {"gold", 12}, {"level", 3}}));
    const Json b = api->sync_bundle(true);
    EXPECT_EQ(b["pulse"]["broadcast"], news);

    const Json kept = api->session_get("sync");
    EXPECT_LE(daza::dump_session(kept).size(), daza::SESSION_SYNC_MAX);
    const std::string opening = kept["pulse"]["broadcast"].get<std::string>();
    EXPECT_EQ(opening, news.substr(0, opening.size()));
    EXPECT_GE(opening.size(), 180u);
    EXPECT_EQ(kept["pulse"]["gold"], 12);
    EXPECT_EQ(kept["friends"], b["friends"]);

    daza::test::CpuClock cpu;
    for (int i = 0; i < 20; ++i) {
        api->save();
        ASSERT_TRUE(api->session_copy().contains("sync"));
    }
    // Copying, cutting and writing the whole reply took some 100 ms a save.
    EXPECT_LT(cpu.elapsed(), 500);
    EXPECT_LE(session_file().size(), daza::SESSION_FILE_MAX);
    EXPECT_TRUE(has(session_file(), "News from the desk."));
}

TEST_F(Sync, LostExtraSourceIsLoggedAndLeftOut) {
    drop_connection_of(4, "/api/account/snapshot");
    const Json b = api->sync_bundle(true);
    finish();
    EXPECT_FALSE(b.contains("snapshot"));
    EXPECT_TRUE(b.contains("progress"));
    EXPECT_TRUE(b.contains("v2"));
    EXPECT_TRUE(has(log_text(), "FAILED — snapshot: DazaError"));
}

TEST_F(Sync, LostPulseEndsTheSyncAndKeepsTheLastBundle) {
    const Json good = api->sync_bundle(true);
    server->clear_received();
    api->session_remove("sync");
    drop_connection_of(1, "/api/phone/pulse");
    EXPECT_THROW(api->sync_bundle(true), DazaError);
    finish();
    EXPECT_EQ(paths(), Names{"/api/phone/pulse"});
    EXPECT_TRUE(api->session_get("sync").is_null());
    EXPECT_EQ(api->sync_wait(), 120.0);
    // An unforced call is still answered from the last good bundle.
    EXPECT_EQ(api->sync_bundle(false), good);
}

TEST_F(Sync, ThrottleWaitsLongerAfterFailures) {
    double now = 1000.0;
    api->set_clock([&] { return now; });
    const Json first = api->sync_bundle(true);
    EXPECT_EQ(api->sync_at(), 1000.0);

    // A good sync is reused for 60 seconds.
    server->clear_received();
    now = 1059.0;
    EXPECT_EQ(api->sync_bundle(false), first);
    EXPECT_TRUE(server->received().empty());
    now = 1061.0;
    api->sync_bundle(false);
    EXPECT_EQ(paths(), SOURCES);

    // Failures stretch the wait: 120, 240, then 300 at most.
    const std::string token = daza::ss(api->key());
    api->session_remove("key");
    now = 1100.0;
    EXPECT_THROW(api->sync_bundle(true), DazaError);
    EXPECT_EQ(api->sync_wait(), 120.0);
    now = 1061.0 + 119.0;
    EXPECT_NO_THROW(api->sync_bundle(false));  // the last good bundle, still fresh enough
    now = 1061.0 + 121.0;
    EXPECT_THROW(api->sync_bundle(false), DazaError);
    EXPECT_EQ(api->sync_wait(), 240.0);
    EXPECT_THROW(api->sync_bundle(true), DazaError);
    EXPECT_EQ(api->sync_wait(), 300.0);
    EXPECT_THROW(api->sync_bundle(true), DazaError);
    EXPECT_EQ(api->sync_wait(), 300.0);
    now = 1061.0 + 299.0;
    EXPECT_NO_THROW(api->sync_bundle(false));

    // One good sync brings it back to a minute.
    api->session_set("key", token);
    api->sync_bundle(true);
    EXPECT_EQ(api->sync_wait(), 60.0);
    EXPECT_EQ(api->sync_at(), now);
}

TEST_F(Sync, OverlappingSyncsLeaveAWholeSummary) {
    // Jobs sync while the window keeps writing its own settings into the same session.
    std::atomic<bool> stop{false};
    std::thread settings([&] {
        for (int i = 0; !stop; ++i) {
            api->session_set("volume", i % 100);
            api->save();
        }
    });
    std::vector<std::thread> jobs;
    std::atomic<int> done{0};
    for (int i = 0; i < 4; ++i)
        jobs.emplace_back([&] {
            if (api->sync_bundle(true).contains("v2")) ++done;
        });
    for (auto& j : jobs) j.join();
    stop = true;
    settings.join();
    EXPECT_EQ(done.load(), 4);
    EXPECT_EQ(keys_of(api->session_get("sync")).size(), 12u);
    EXPECT_EQ(api->sync_wait(), 60.0);
    EXPECT_TRUE(api->signed_in());
}

TEST_F(Sync, BrokenExtraReplyIsThatExtrasFailureOnly) {
    const std::string cut_short =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 80\r\nConnection: close\r\n\r\n{\"level\": ";
    const std::string not_http = "SSH-2.0-nothing-like-http\r\n";
    struct Case {
        const char* path;
        const char* entry;
        std::string raw;
    };
    const Case cases[] = {
        {"/api/account/snapshot", "snapshot", cut_short},
        {"/api/account/snapshot", "snapshot", not_http},
        {"/api/phone/progress", "progress", cut_short},
        {"/api/phone/progress", "progress", not_http},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + ": " + c.raw.substr(0, 12));
        server->clear_received();
        server->script_once(c.path, Answer::raw_bytes(c.raw));
        Json b;
        ASSERT_NO_THROW(b = api->sync_bundle(true));
        EXPECT_FALSE(b.contains(c.entry));
        EXPECT_EQ(b.contains("snapshot"), std::string(c.entry) != "snapshot");
        EXPECT_EQ(b.contains("progress"), std::string(c.entry) != "progress");
        EXPECT_EQ(b["friends"], Json::array({"ali"}));
        EXPECT_FALSE(b["v2"]["links"].empty());
        EXPECT_EQ(paths(), SOURCES);
        EXPECT_EQ(api->sync_wait(), 60.0);
        EXPECT_TRUE(api->session_get("sync").contains("header"));
        // The kind of failure is logged, never the HTTP client's own words.
        const std::string log = log_text();
        EXPECT_TRUE(has(log, "FAILED — " + std::string(c.entry) + ": ProtocolError"));
    }
    EXPECT_FALSE(has(log_text(), "bytes remaining"));
}

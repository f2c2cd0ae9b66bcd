// The stand-in's own endpoints and the route matching other areas build on.
#include "standin.h"

#include "transport/constants.h"
#include "transport/http.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using daza::Json;
using daza::standin::Answer;
using daza::standin::Call;
using daza::standin::Options;
using daza::standin::StandIn;

namespace {

// An empty key leaves the "key" field out altogether, so a signed-out body lacks the field instead
// of carrying an empty string.
Json identity(const std::string& key) {
    Json body = {{"mark", daza::MARK.toStdString()}, {"mid", "3BD7FA860C2FD9C88D99BE50F5091962"}, {"client", "daza"}};
    if (!key.empty()) body["key"] = key;
    return body;
}

TEST(StandInFeedback, AcceptsReportsFromSignedInAccountsOnly) {
    StandIn server;
    ASSERT_TRUE(server.start());
    const QString url = server.url("/api/agent/feedback");

    // The identity fields are part of the report: the final check compares this whole body with
    // the stored entry, so the endpoint must keep what it received unchanged.
    Json report = identity("tok_ali_7f3c9a1e");
    report["kind"] = "crash";
    report["text"] = "boom";
    daza::Reply r = daza::request_json("POST", url, report, {}, 5, false);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.payload, (Json{{"ok", true}}));

    // An unknown token and no token at all are refused.
    for (const std::string key : {"tok_nobody", ""}) {
        // Names the token in a failure message, since both rounds run the same checks.
        SCOPED_TRACE(key);
        Json other = identity(key);
        other["kind"] = "vpn";
        r = daza::request_json("POST", url, other, {}, 5, false);
        EXPECT_EQ(r.status, 401);
        EXPECT_TRUE(r.payload && r.payload->contains("detail"));
    }
    // A request with no body gets 400, not the 401 of a well-formed body whose key matches no
    // account.
    EXPECT_EQ(daza::request_json("POST", url, std::nullopt, {}, 5, false).status, 400);

    // The server shares this state with its route handlers, so the mutex is held while the test
    // reads it. One stored entry after four requests shows that the three refused ones left
    // nothing behind.
    std::lock_guard<std::mutex> lock(server.state().mutex);
    ASSERT_EQ(server.state().feedback.size(), 1u);
    EXPECT_EQ(server.state().feedback[0], report);
}

TEST(StandInRoutes, LiteralSegmentsWinAndParametersAreDecoded) {
    Options o;
    // With the areas' own routes left out, only the three patterns below can match, so each answer
    // and each 404 comes from the matching rules alone.
    o.with_routes = false;
    StandIn server(o);
    // Registered before the literal "inbox" route on purpose: if order alone decided, a request
    // for the inbox would land here. It has two literal segments against three, so it loses.
    server.route("POST", "/api/files/{id}", [](Call& c) { return Answer::json(200, {{"id", c.params["id"]}}); });
    server.route("POST", "/api/files/inbox", [](Call&) { return Answer::json(200, {{"inbox", true}}); });
    // Echoes one value from each source a handler can use: the path parameter, the caller's
    // identity and a text field of the body.
    server.route("POST", "/api/support/ticket/{id}/reply", [](Call& c) {
        return Answer::json(200, {{"reply_to", c.params["id"]}, {"key", c.id.key}, {"text", c.field("text")}});
    });
    ASSERT_TRUE(server.start());
    auto post = [&](const std::string& path, const Json& body) {
        return daza::request_json("POST", server.url(path), body, {}, 5, false);
    };

    EXPECT_EQ(post("/api/files/inbox", identity("")).payload, (Json{{"inbox", true}}));
    // "%20" becomes a space and the digits "01" after it stay, giving "f 01".
    EXPECT_EQ(post("/api/files/f%2001", identity("")).payload, (Json{{"id", "f 01"}}));
    Json reply = identity("k1");
    reply["text"] = "thanks";
    EXPECT_EQ(post("/api/support/ticket/T100/reply", reply).payload,
              (Json{{"reply_to", "T100"}, {"key", "k1"}, {"text", "thanks"}}));
    // An empty id is still one segment.
    EXPECT_EQ(post("/api/support/ticket//reply", reply).payload,
              (Json{{"reply_to", ""}, {"key", "k1"}, {"text", "thanks"}}));
    EXPECT_EQ(post("/api/nothing/here", identity("")).status, 404);
    // Wrong method.
    EXPECT_EQ(daza::request_json("GET", server.url("/api/files/inbox"), std::nullopt, {}, 5, false).status, 404);

    // A script for a path goes before its route, once or until cleared.
    server.script_once("/api/files/inbox", Answer::json(503, {{"detail", "busy"}}));
    EXPECT_EQ(post("/api/files/inbox", identity("")).status, 503);
    // The first request used up the queued 503, so this one reaches the route again.
    EXPECT_EQ(post("/api/files/inbox", identity("")).status, 200);
}

}  // namespace

// Copies cycle through the demo entries. With four demo links, link 4 repeats link 0 and link 5
// repeats link 1; with eight demo tracks, track 8 repeats track 0. The number added to a name is
// the index plus one, hence "Moonlit Night 9" and "#ali%205".
TEST(StandInLargeAccount, PlanLinksAndShelfTracksRepeatTheDemoOnesNamedApart) {
    Options o;
    o.plan_links = 10;
    o.shelf_tracks = 20;
    StandIn server(o);
    ASSERT_TRUE(server.start());

    const daza::Reply shelf = daza::request_json("GET", server.url("/api/music/new"), std::nullopt, {}, 5, false);
    ASSERT_EQ(shelf.status, 200);
    const Json& items = shelf.payload->at("items");
    ASSERT_EQ(items.size(), 20u);
    std::set<std::string> ids, titles;
    for (const Json& item : items) {
        ids.insert(item.at("id").get<std::string>());
        titles.insert(item.at("title").get<std::string>());
    }
    EXPECT_EQ(ids.size(), 20u);
    EXPECT_EQ(titles.size(), 20u);
    EXPECT_EQ(items[0].at("title"), "Moonlit Night");
    EXPECT_EQ(items[8].at("title"), "Moonlit Night 9");
    EXPECT_EQ(items[8].at("link"), items[0].at("link"));

    // Held to the end of the test, because links refers into the live state and is not a copy.
    std::lock_guard<std::mutex> lock(server.state().mutex);
    const Json& links = server.state().account_by_name("ali")->extra.at("plan").at("links");
    ASSERT_EQ(links.size(), 10u);
    // rfind with position 0 can only match at the start, so a result of 0 means the link begins
    // with this scheme.
    EXPECT_EQ(links[4].get<std::string>().rfind("vless://", 0), 0u);
    EXPECT_NE(links[4].get<std::string>().find("#ali%205"), std::string::npos);
    EXPECT_EQ(links[5], links[1]);  // the vmess link carries its name inside
    EXPECT_NE(links[0], links[4]);

    // Without the option the demo account keeps one link of each scheme.
    StandIn plain;
    // This is the other server's own mutex, so taking it while the first is still held cannot
    // block. That server is never started: its accounts are there from construction.
    std::lock_guard<std::mutex> plain_lock(plain.state().mutex);
    EXPECT_EQ(plain.state().account_by_name("ali")->extra.at("plan").at("links").size(), 4u);
}

TEST(StandInHostile, LongThreadsAndGiftHistoriesStayWithinAReply) {
    Options o;
    o.tickets = 100000;
    o.ticket_messages = 100000;
    o.gifts = 100000;
    StandIn server(o);
    ASSERT_TRUE(server.start());
    auto post = [&server](const std::string& path, Json body) {
        return daza::request_json("POST", server.url(path), body, {}, 30, false);
    };
    const Json me = identity("tok_ali_7f3c9a1e");

    // 100,000 hostile tickets, each thread 100,000 messages long, the newest last.
    const daza::Reply desk = post("/api/support/tickets", me);
    ASSERT_EQ(desk.status, 200);
    ASSERT_EQ(desk.payload->at("tickets").size(), 100000u);
    // Ids count from zero, so the last of 100,000 tickets is H99999; the messages and gifts below
    // are numbered the same way.
    EXPECT_EQ(desk.payload->at("tickets").back().at("id"), "H99999");
    const daza::Reply thread = post("/api/support/ticket/H99999", me);
    ASSERT_EQ(thread.status, 200);
    ASSERT_EQ(thread.payload->at("messages").size(), 100000u);
    EXPECT_EQ(thread.payload->at("messages").back().at("text"), "m99999");

    // 100,000 more gifts, the last of which hides and shows again.
    auto last_gift = [&] {
        // Asks for the list anew on every call, so each check sees what the server holds after the
        // latest change. The status check is an EXPECT because an ASSERT cannot be used in a
        // lambda that returns a value.
        const daza::Reply list = post("/api/gifts/list", me);
        EXPECT_EQ(list.status, 200);
        return list.payload ? list.payload->at("gifts").back() : Json();
    };
    EXPECT_EQ(last_gift().at("id"), "x99999");
    for (const bool hidden : {true, false}) {
        Json hide = me;
        hide["id"] = "x99999";
        hide["hidden"] = hidden;
        EXPECT_EQ(post("/api/gifts/hide", hide).status, 200);
        // A gift without a "hidden" field counts as shown, so the second round passes whether the
        // server stores false or drops the field.
        EXPECT_EQ(last_gift().value("hidden", false), hidden);
    }
    Json unknown = me;
    // One past the last extra gift, so no gift has this id and the call must be refused.
    unknown["id"] = "x100000";
    EXPECT_EQ(post("/api/gifts/hide", unknown).status, 422);
}

#include "transport/http.h"

#include "lang/i18n.h"
#include "standin/standin.h"
#include "transport/constants.h"
#include "transport/errors.h"
#include "transport/reply.h"

#include "support/fresh_process.h"

#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <functional>
#include <vector>

using daza::Json;
using daza::standin::Answer;
using daza::standin::Options;
using daza::standin::StandIn;
using daza::standin::TestAuthority;

namespace {

using Clock = std::chrono::steady_clock;

// Short waits keep the time-out cases quick.
constexpr double SHORT = 0.5;

// Made at the first call and then shared. The certificates of the servers and the CA file given to
// the client must come from the same authority, or the HTTPS runs would fail at the handshake.
std::shared_ptr<TestAuthority> trusted_authority() {
    static std::shared_ptr<TestAuthority> authority = std::make_shared<TestAuthority>();
    return authority;
}

// Starts a server that answers what a test scripts. The result is null when it cannot start, so
// callers assert it before use. The default names cover both ways of addressing loopback; passing
// another authority or other names produces a certificate the client has to reject.
std::unique_ptr<StandIn> make_server(bool tls, std::shared_ptr<TestAuthority> authority = trusted_authority(),
                                     std::vector<std::string> names = {"127.0.0.1", "localhost"}) {
    Options o;
    o.tls = tls;
    o.authority = std::move(authority);
    o.cert_names = std::move(names);
    o.with_routes = false;
    auto s = std::make_unique<StandIn>(o);
    if (!s->start()) return nullptr;
    return s;
}

// Runs `fn` and returns the DazaError text it threw, or "(no error)"/"(other: ...)".
template <class Fn>
std::string failure_of(Fn fn) {
    // The first matching handler wins, so DazaError stands ahead of the general one. Any other
    // exception gets the "(other: " prefix, which tests look for when a failure must not read as a
    // network failure.
    try {
        fn();
    } catch (const daza::DazaError& e) {
        return e.text().toStdString();
    } catch (const std::exception& e) {
        return std::string("(other: ") + e.what() + ")";
    }
    return "(no error)";
}

// Looked up at each call, so the text is in the language set at that moment.
std::string net_down() { return daza::t("net_down").toStdString(); }

class Transport : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() { daza::set_test_ca_file(QString::fromStdString(trusted_authority()->ca_file())); }
    static void TearDownTestSuite() { daza::set_test_ca_file(QString()); }

    // A new server for each test, so scripts and recorded requests do not carry over. A failed
    // assertion here makes GoogleTest skip the test body, which uses the server unchecked.
    void SetUp() override {
        server = make_server(GetParam());
        ASSERT_TRUE(server);
    }
    // The hook set by the sign-out test refers to a local of that test, so it must not stay
    // installed for the next one.
    void TearDown() override { daza::set_auth_drop({}); }

    QString url(const std::string& path) const { return server->url(path); }

    std::unique_ptr<StandIn> server;
};

// The generator puts "Http" or "Https" at the end of the test name in place of an index, so a
// failure shows which transport it came from.
INSTANTIATE_TEST_SUITE_P(HttpAndHttps, Transport, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Https" : "Http"; });

// One scripted answer with the two readings expected of it: request_json's optional payload and
// request_text's decoded text. A nullopt payload means the caller gets the status alone.
struct BodyCase {
    const char* name;
    Answer answer;
    int status;
    std::optional<Json> payload;  // request_json
    std::u16string text;          // request_text (UTF-16, so a byte-order mark stays visible)
};

// An object is the payload as it stands, and an array is wrapped, so [1, 2] arrives as {"items":
// [1, 2]}. A bare string, number, true or null gives no payload, and neither does text that does
// not parse. The status does not alter this: the array sent with a 500 is wrapped like the one
// sent with a 200.
TEST_P(Transport, ReplyPairFollowsTheBody) {
    // In the cut-off case E0 A4 is two bytes of a three-byte sequence and F0 9F 98 three bytes of
    // a four-byte one; each becomes a single U+FFFD. The literals are split there because "b" and
    // "c" are hex digits and would otherwise be read as part of the escape before them.
    const std::vector<BodyCase> cases = {
        {"object", Answer::json(200, {{"a", 1}, {"b", "x"}}), 200, Json{{"a", 1}, {"b", "x"}}, uR"({"a": 1, "b": "x"})"},
        {"array as items", Answer::text(200, "[1, 2]"), 200, Json{{"items", {1, 2}}}, u"[1, 2]"},
        {"empty 204", Answer::empty(204), 204, std::nullopt, u""},
        {"empty 200", Answer::text(200, ""), 200, std::nullopt, u""},
        {"white space", Answer::text(200, " \r\n\t "), 200, std::nullopt, u" \r\n\t "},
        {"html page", Answer::text(200, "<html><body>hi</body></html>", "text/html"), 200, std::nullopt,
         u"<html><body>hi</body></html>"},
        {"json text", Answer::text(200, R"("hello")"), 200, std::nullopt, uR"("hello")"},
        {"json number", Answer::text(200, "42"), 200, std::nullopt, u"42"},
        {"json null", Answer::text(200, "null"), 200, std::nullopt, u"null"},
        {"json true", Answer::text(200, "true"), 200, std::nullopt, u"true"},
        {"truncated json", Answer::text(200, R"({"a": )"), 200, std::nullopt, uR"({"a": )"},
        // The text keeps the mark as U+FEFF; as JSON it is not an object.
        {"byte-order mark", Answer::text(200, "\xEF\xBB\xBF{\"a\": 1}"), 200, std::nullopt, u"\uFEFF{\"a\": 1}"},
        {"invalid utf-8", Answer::text(200, "{\"a\": \"x\xFFy\"}"), 200, std::nullopt, u"{\"a\": \"x\uFFFDy\"}"},
        // A cut-off sequence is one replacement character, not one per byte.
        {"cut-off sequences", Answer::text(200, "a\xE0\xA4" "b\xF0\x9F\x98" "c"), 200, std::nullopt,
         u"a\uFFFDb\uFFFDc"},
        {"persian text", Answer::json(200, {{"t", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"}}), 200,
         Json{{"t", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"}}, u"{\"t\": \"\u0633\u0644\u0627\u0645\"}"},
        {"401 with detail", Answer::json(401, {{"detail", "Sign in first."}}), 401, Json{{"detail", "Sign in first."}},
         uR"({"detail": "Sign in first."})"},
        {"404 html", Answer::text(404, "<h1>nope</h1>", "text/html"), 404, std::nullopt, u"<h1>nope</h1>"},
        {"404 with a byte-order mark", Answer::text(404, "\xEF\xBB\xBFgone"), 404, std::nullopt, u"\uFEFFgone"},
        {"500 array", Answer::text(500, "[\"x\"]"), 500, Json{{"items", {"x"}}}, u"[\"x\"]"},
        {"413 object", Answer::json(413, {{"detail", "too big"}}), 413, Json{{"detail", "too big"}},
         uR"({"detail": "too big"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One script serves both requests below, so the JSON and the text reading are compared on
        // the same bytes.
        server->script("/r", c.answer);
        daza::Reply r = daza::request_json("GET", url("/r"), std::nullopt, {}, 5);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.payload, c.payload);
        daza::TextReply tr = daza::request_text("GET", url("/r"), std::nullopt, {}, 5);
        EXPECT_EQ(tr.status, c.status);
        EXPECT_EQ(tr.text, QString::fromStdU16String(c.text));
    }
}

TEST_P(Transport, SendsTheDefaultHeadersAndTheBodyBytes) {
    server->script("/h", Answer::json(200, {{"ok", true}}));

    // A body: the JSON content type, one-line form, non-ASCII as \u escapes.
    Json body = {{"mark", "m"}, {"b", "\xC3\xA9"}, {"e", "\xF0\x9F\x98\x80"}, {"n", 4611686018427387903LL}};
    daza::request_json("POST", url("/h"), body, {}, 5);
    auto got = server->last("/h");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->method, "POST");
    EXPECT_EQ(got->body, R"({"mark": "m", "b": "\u00e9", "e": "\ud83d\ude00", "n": 4611686018427387903})");
    EXPECT_EQ(got->header("Content-Type"), "application/json");
    EXPECT_EQ(got->header("Content-Length"), std::to_string(got->body.size()));
    EXPECT_EQ(got->header("User-Agent"), "VelkV-Daza/1.6.2");
    // Reading a header's value would not show a second copy, so the count is checked as well.
    EXPECT_EQ(got->header_count("User-Agent"), 1);
    EXPECT_EQ(got->header("Accept"), "application/json");
    EXPECT_EQ(got->header("Accept-Encoding"), "identity");
    EXPECT_EQ(got->header("Connection"), "close");
    // libcurl can add "Expect: 100-continue" to a POST by itself and then hold the body back for a
    // moment while it waits for the go-ahead. Requests must go out without it.
    EXPECT_FALSE(got->has_header("Expect"));
    // The port belongs in Host because it is not the default one of the scheme.
    EXPECT_EQ(got->header("Host"), "127.0.0.1:" + std::to_string(server->port()));

    // An empty map is still a body.
    daza::request_json("POST", url("/h"), Json::object(), {}, 5);
    got = server->last("/h");
    EXPECT_EQ(got->body, "{}");
    EXPECT_EQ(got->header("Content-Type"), "application/json");

    // No body: no content type, nothing sent.
    daza::request_json("GET", url("/h"), std::nullopt, {}, 5);
    got = server->last("/h");
    EXPECT_EQ(got->method, "GET");
    EXPECT_EQ(got->body, "");
    EXPECT_FALSE(got->has_header("Content-Type"));

    // request_text asks for text as well.
    daza::request_text("GET", url("/h"), std::nullopt, {}, 5);
    got = server->last("/h");
    EXPECT_EQ(got->header("Accept"), "application/json, text/plain, */*");
    EXPECT_EQ(got->header("User-Agent"), "VelkV-Daza/1.6.2");
}

TEST_P(Transport, MergesTheCallersHeadersWithoutRegardToCase) {
    server->script("/h", Answer::json(200, {{"ok", true}}));
    // The names are in lower case on purpose. A merge that compared them exactly would send
    // "accept" beside the default "Accept", and the counts below would be 2.
    const daza::Headers mine = {{"accept", "text/csv"},
                                {"user-agent", "Other/2"},
                                {"X-Extra", "yes"},
                                {"content-type", "text/plain"},
                                {"Referer", "http://127.0.0.1/"}};

    daza::request_json("POST", url("/h"), Json{{"a", 1}}, mine, 5);
    auto got = server->last("/h");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->header("Accept"), "text/csv");
    EXPECT_EQ(got->header_count("Accept"), 1);
    EXPECT_EQ(got->header("User-Agent"), "Other/2");
    EXPECT_EQ(got->header_count("User-Agent"), 1);
    EXPECT_EQ(got->header("X-Extra"), "yes");
    EXPECT_EQ(got->header("Referer"), "http://127.0.0.1/");
    // With a body the JSON content type wins.
    EXPECT_EQ(got->header("Content-Type"), "application/json");
    EXPECT_EQ(got->header_count("Content-Type"), 1);

    // Without a body the caller's content type stays.
    daza::request_text("GET", url("/h"), std::nullopt, mine, 5);
    got = server->last("/h");
    EXPECT_EQ(got->header("Content-Type"), "text/plain");
    EXPECT_EQ(got->header("Accept"), "text/csv");
}

TEST_P(Transport, FollowsRedirectsByStatusAndMethod) {
    const Json done = {{"at", "end"}};
    server->script("/end", Answer::json(200, done));

    // A GET follows every redirect kind, also to a relative address.
    for (int code : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(code);
        server->clear_received();
        // The script is found by the path "/end" alone, while the recorded target keeps the query,
        // so the check below can tell that the query survived the redirect.
        server->script("/go", Answer::redirect(code, "/end?x=1"));
        daza::Reply r = daza::request_json("GET", url("/go"), std::nullopt, {}, 5);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.payload, done);
        auto all = server->received();
        ASSERT_EQ(all.size(), 2u);
        EXPECT_EQ(all[1].target, "/end?x=1");
        EXPECT_EQ(all[1].method, "GET");
    }

    // A POST moved by 301/302/303 goes on as a GET without its body or content headers.
    for (int code : {301, 302, 303}) {
        SCOPED_TRACE(code);
        server->clear_received();
        // An absolute address this time; the GET loop above uses a relative one.
        server->script("/go", Answer::redirect(code, server->origin() + "/end"));
        daza::Reply r = daza::request_json("POST", url("/go"), Json{{"key", "k"}}, {}, 5);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.payload, done);
        auto all = server->received();
        ASSERT_EQ(all.size(), 2u);
        EXPECT_EQ(all[0].method, "POST");
        EXPECT_EQ(all[1].method, "GET");
        // The JSON content type must go together with the body it described. The program's own
        // User-Agent is still sent on the second request.
        EXPECT_EQ(all[1].body, "");
        EXPECT_FALSE(all[1].has_header("Content-Type"));
        EXPECT_EQ(all[1].header("User-Agent"), "VelkV-Daza/1.6.2");
    }

    // A POST answered by 307/308 comes back as that status with its payload.
    for (int code : {307, 308}) {
        SCOPED_TRACE(code);
        server->clear_received();
        // The answer carries both a body and a Location. Since "/end" is scripted to answer 200, a
        // client that did follow would show up as the wrong status and as a second recorded
        // request.
        Answer moved = Answer::json(code, {{"detail", "moved"}});
        moved.headers.emplace_back("Location", "/end");
        server->script("/go", moved);
        daza::Reply r = daza::request_json("POST", url("/go"), Json{{"a", 1}}, {}, 5);
        EXPECT_EQ(r.status, code);
        EXPECT_EQ(r.payload, (Json{{"detail", "moved"}}));
        EXPECT_EQ(server->received().size(), 1u);
        daza::TextReply tr = daza::request_text("POST", url("/go"), Json{{"a", 1}}, {}, 5);
        EXPECT_EQ(tr.status, code);
        EXPECT_EQ(tr.text, QStringLiteral(R"({"detail": "moved"})"));
    }
}

TEST_P(Transport, FollowsTenRedirectsAndNoMore) {
    // /hop0 -> /hop1 -> ... -> /hopN -> /end
    auto chain = [&](int redirects) {
        // Removes the hops of the previous chain, so each chain consists only of the paths
        // scripted here.
        server->clear_scripts();
        for (int i = 0; i < redirects; ++i) {
            std::string next = i + 1 == redirects ? "/end" : "/hop" + std::to_string(i + 1);
            // Each hop's body carries its own number, so a reply that comes back from the middle
            // of the chain tells where the client stopped.
            Answer a = Answer::json(302, {{"hop", i}});
            a.headers.emplace_back("Location", next);
            server->script("/hop" + std::to_string(i), a);
        }
        server->script("/end", Answer::json(200, {{"at", "end"}}));
        return daza::request_json("GET", url("/hop0"), std::nullopt, {}, 5);
    };
    // Ten redirects are /hop0 to /hop9, with /hop9 pointing at /end, so the tenth step still
    // arrives.
    daza::Reply ten = chain(10);
    EXPECT_EQ(ten.status, 200);
    EXPECT_EQ(ten.payload, (Json{{"at", "end"}}));

    // With eleven, the tenth redirect leads to /hop10, whose own 302 would be the eleventh. It is
    // not followed and is no exception either: the caller gets that 302 as an ordinary reply, with
    // the body {"hop": 10}.
    daza::Reply eleven = chain(11);
    EXPECT_EQ(eleven.status, 302);
    EXPECT_EQ(eleven.payload, (Json{{"hop", 10}}));
}

TEST_P(Transport, StalledSuccessFailsButStalledErrorIsAReply) {
    Answer stalled_ok = Answer::json(200, {{"data", std::string(200, 'x')}});
    // Ten bytes of the body arrive and then nothing more. A success without its whole body is
    // useless to the caller and fails; an error status is news enough by itself, so further down
    // the same stall gives a reply with the body left out.
    stalled_ok.stall_after_bytes = 10;
    server->script("/slow", stalled_ok);
    auto start = Clock::now();
    // Each call waits about SHORT, half a second, so the pair takes around one second; the
    // six-second bound leaves room for a slow machine.
    EXPECT_EQ(failure_of([&] { daza::request_json("GET", url("/slow"), std::nullopt, {}, SHORT); }), net_down());
    EXPECT_EQ(failure_of([&] { daza::request_text("GET", url("/slow"), std::nullopt, {}, SHORT); }), net_down());
    // Each wait is bounded by the time-out, not by the server giving up.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(6));
    server->release_stalls();

    Answer stalled_error = Answer::json(500, {{"detail", std::string(200, 'x')}});
    stalled_error.stall_after_bytes = 10;
    server->script("/slow", stalled_error);
    daza::Reply r = daza::request_json("GET", url("/slow"), std::nullopt, {}, SHORT);
    EXPECT_EQ(r.status, 500);
    // The part that did arrive is dropped, not handed over: there is no payload here, and the text
    // below is empty.
    EXPECT_FALSE(r.payload);
    daza::TextReply tr = daza::request_text("GET", url("/slow"), std::nullopt, {}, SHORT);
    EXPECT_EQ(tr.status, 500);
    EXPECT_EQ(tr.text, QString());
    server->release_stalls();

    // No status at all.
    Answer silent;
    // With no status line there is nothing to return, so this is a failure like the stalled
    // success.
    silent.stall_before_reply = true;
    server->script("/slow", silent);
    EXPECT_EQ(failure_of([&] { daza::request_json("POST", url("/slow"), Json{{"a", 1}}, {}, SHORT); }), net_down());
    server->release_stalls();
}

TEST_P(Transport, TheTimeOutBoundsEachWaitNotTheWholeReply) {
    // Eight pieces 150 ms apart: well over the time-out in all, never a wait as long.
    Answer slow = Answer::json(200, {{"data", std::string(400, 'd')}});
    slow.drip = std::chrono::milliseconds(150);
    server->script("/drip", slow);
    const auto start = Clock::now();
    daza::Reply r = daza::request_json("GET", url("/drip"), std::nullopt, {}, SHORT);
    // Proves that the reply really lasted more than twice the 0.5 s time-out. Without this check
    // the test would also pass if the server sent everything at once.
    EXPECT_GT(Clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.payload, (Json{{"data", std::string(400, 'd')}}));
}

TEST_P(Transport, ATotalLimitEndsAReplyThatDripsWhateverItsPace) {
    // Eight pieces 250 ms apart: each wait well inside the idle time-out, two seconds in all.
    Answer slow = Answer::text(200, std::string(400, 'd'));
    slow.drip = std::chrono::milliseconds(250);
    server->script("/drip", slow);
    const auto start = Clock::now();
    // The last argument is the total in seconds and the one before it the longest single wait.
    // Pieces 250 ms apart never reach the 0.5 s wait, so only the 0.6 s total can end this
    // request.
    EXPECT_EQ(failure_of([&] {
                  daza::request_text_within("GET", url("/drip"), std::nullopt, {}, SHORT, 0.6);
              }),
              net_down());
    // Seven gaps of 250 ms make 1.75 s, so finishing under 1.7 s shows that the call did not sit
    // through the whole reply.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1700));
    // Within its total, or with none, the same reply comes whole.
    EXPECT_EQ(daza::request_text_within("GET", url("/drip"), std::nullopt, {}, SHORT, 0).text,
              QString(400, QLatin1Char('d')));
    // Public requests take the stated total unless a test shortens it.
    EXPECT_EQ(daza::public_total(), daza::PUBLIC_TOTAL_SECONDS);
    // The override is shared by later requests. Setting 0 removes it and brings the stated total
    // back, so the test has to end with that.
    daza::set_public_total_for_tests(0.5);
    EXPECT_EQ(daza::public_total(), 0.5);
    daza::set_public_total_for_tests(0);
    EXPECT_EQ(daza::public_total(), daza::PUBLIC_TOTAL_SECONDS);
}

TEST_P(Transport, ServiceRequestsAndSubscriptionFetchesEndWithinTheirTotal) {
    // Stated: two minutes, or three times a longer wait for data.
    EXPECT_EQ(daza::request_total(20), daza::REQUEST_TOTAL_SECONDS);
    EXPECT_EQ(daza::request_total(60), 180);
    // A reply that drips a byte every 100 ms for good: no wait passes the time-out.
    Answer drip = Answer::text(200, "{\"links\": [");
    drip.trickle = std::chrono::milliseconds(100);
    server->script("/drip", drip);
    // A byte every 100 ms keeps the 0.5 s wait from ever expiring, so the 0.8 s total is what ends
    // these calls. Without the shortened value they would run for the full two minutes.
    daza::set_request_total_for_tests(0.8);
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"service request", [&] { daza::request_json("POST", url("/drip"), Json{{"a", 1}}, {}, SHORT); }},
        {"subscription fetch", [&] { daza::request_text("GET", url("/drip"), std::nullopt, {}, SHORT); }},
    };
    for (const auto& [name, call] : calls) EXPECT_EQ(failure_of(call), net_down()) << name;
    // Zero brings the normal total back for the requests of later tests; the line below checks
    // that it did.
    daza::set_request_total_for_tests(0);
    EXPECT_EQ(daza::request_total(20), daza::REQUEST_TOTAL_SECONDS);
}

TEST_P(Transport, AReplyThatBreaksTheProtocolIsNotANetworkFailure) {
    server->script("/bad", Answer::raw_bytes("HTXP/9 nonsense\r\n\r\n"));
    std::string f = failure_of([&] { daza::request_json("GET", url("/bad"), std::nullopt, {}, 5); });
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the text begins with the prefix. It shows that the exception was not a DazaError, which is
    // what network failures are.
    EXPECT_EQ(f.rfind("(other: ", 0), 0u) << f;

    // A success body cut short is a fault of the reply; an error body cut short is unreadable.
    const std::string cut = "Content-Length: 50\r\nConnection: close\r\n\r\n{\"a\"";
    // The header announces 50 bytes, four follow, and the connection closes. With a 200 the
    // missing rest makes the call throw.
    server->script("/bad", Answer::raw_bytes("HTTP/1.1 200 OK\r\n" + cut));
    f = failure_of([&] { daza::request_json("GET", url("/bad"), std::nullopt, {}, 5); });
    EXPECT_EQ(f.rfind("(other: ", 0), 0u) << f;

    server->script("/bad", Answer::raw_bytes("HTTP/1.1 502 Bad\r\n" + cut));
    // The same cut body under a 502 does not throw: the status reaches the caller and only the
    // payload is absent.
    daza::Reply r = daza::request_json("GET", url("/bad"), std::nullopt, {}, 5);
    EXPECT_EQ(r.status, 502);
    EXPECT_FALSE(r.payload);
}

namespace {

// How a request failed, as a caller that must not repeat a payment tells it: "refused"
// (nothing went out), "lost" (it went out, no reply came back), "broken" (a reply came back
// broken), "none" (a reply), "other". Lost and broken leave the outcome open.
template <class Fn>
std::string failure_kind(Fn fn) {
    // ReplyLost is itself a DazaError, so it has to be caught first; otherwise a lost reply would
    // be taken for a refusal. Each branch also checks that outcome_unknown agrees with the
    // exception's type, and the first two check the text too. A mismatch returns a "wrongly told"
    // string, which no table expects, so the case fails with the reason in its message.
    try {
        fn();
    } catch (const daza::ReplyLost& e) {
        return daza::outcome_unknown(e) && e.text() == daza::t("net_down") ? "lost" : "lost, wrongly told";
    } catch (const daza::DazaError& e) {
        return !daza::outcome_unknown(e) && e.text() == daza::t("net_down") ? "refused" : "refused, wrongly told";
    } catch (const daza::ProtocolError& e) {
        return daza::outcome_unknown(e) ? "broken" : "broken, wrongly told";
    } catch (const std::exception&) {
        return "other";
    }
    return "none";
}

}  // namespace

TEST_P(Transport, AReplyLostAfterTheRequestWentOutIsToldFromARefusal) {
    Answer silent;
    silent.stall_before_reply = true;
    struct Case {
        const char* name;
        Answer answer;
        const char* kind;
    };
    const std::vector<Case> cases = {
        {"connection closed without a reply", Answer::dropped(), "lost"},
        {"no reply within the time-out", silent, "lost"},
        {"reply cut short", Answer::cut_short(R"({"id":"OR1",)"), "broken"},
        {"whole reply", Answer::json(200, {{"id", "OR1"}}), "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->script("/api/shop/buy", c.answer);
        // Emptied for each case, so the count of one below proves two things: the request did
        // arrive, and it was not sent again. A silent retry of this purchase would make the count
        // 2.
        server->clear_received();
        EXPECT_EQ(failure_kind([&] { daza::request_json("POST", url("/api/shop/buy"), Json{{"plan", "p20"}}, {}, SHORT); }),
                  c.kind);
        // The peer got the request in every case.
        EXPECT_EQ(server->received().size(), 1u);
        server->release_stalls();
    }
}

TEST(TransportFailures, NothingSentIsARefusalNotALostReply) {
    // This test is outside the fixture, so it sets the test authority itself and takes it back at
    // the end.
    daza::set_test_ca_file(QString::fromStdString(trusted_authority()->ca_file()));
    const int port = daza::standin::closed_port();
    // Here a connection is made but never answered. Over TLS the handshake cannot finish, so no
    // byte of the request leaves and the outcome is "refused". Over plain HTTP the request goes
    // out as soon as the connection stands, so the same silence counts as "lost".
    const int silent = daza::standin::silent_port();
    struct Case {
        const char* name;
        QString url;
        const char* kind;
    };
    const std::vector<Case> cases = {
        {"refused port", QStringLiteral("http://127.0.0.1:%1/api/x").arg(port), "refused"},
        {"refused port over TLS", QStringLiteral("https://127.0.0.1:%1/api/x").arg(port), "refused"},
        {"handshake never answered", QStringLiteral("https://127.0.0.1:%1/api/x").arg(silent), "refused"},
        // The connection stood and the request went out: its fate is not known.
        {"request never answered", QStringLiteral("http://127.0.0.1:%1/api/x").arg(silent), "lost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure_kind([&] { daza::request_json("POST", c.url, Json{{"a", 1}}, {}, SHORT); }), c.kind);
        // The raw post has to draw the same line between refused and lost as the JSON request.
        EXPECT_EQ(failure_kind([&] { daza::_post_raw(c.url, QByteArray("x"), QStringLiteral("text/plain"), SHORT); }),
                  c.kind);
    }
    daza::set_test_ca_file(QString());
}

TEST_P(Transport, AppliesTheSignOutRuleOnlyWhenAsked) {
    std::atomic<int> drops{0};
    daza::set_auth_drop([&] { ++drops; });
    server->script("/api/phone/pulse", Answer::json(401, {{"detail", "expired"}}));
    const Json body = {{"mark", "m"}, {"key", "tok"}};

    // The last argument switches the sign-out rule off. The 401 still comes back as a reply, but
    // the hook is not called.
    daza::Reply r = daza::request_json("POST", url("/api/phone/pulse"), body, {}, 5, false);
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(drops.load(), 0);
    // request_text leaves the hook alone without being told to.
    daza::request_text("POST", url("/api/phone/pulse"), body, {}, 5);
    EXPECT_EQ(drops.load(), 0);

    // With the last argument left out the rule applies: the hook runs once, and the caller still
    // gets the status and payload of the 401.
    r = daza::request_json("POST", url("/api/phone/pulse"), body, {}, 5);
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.payload, (Json{{"detail", "expired"}}));
    EXPECT_EQ(drops.load(), 1);

    // A failing hook reaches the caller in place of the pair.
    daza::set_auth_drop([] { throw std::runtime_error("disk full"); });
    EXPECT_EQ(failure_of([&] { daza::request_json("POST", url("/api/phone/pulse"), body, {}, 5); }),
              "(other: disk full)");
}

#ifdef __linux__
// libcurl and its libraries are not loaded with the program: the first request loads them.
TEST(TransportLoading, LibcurlArrivesWithTheFirstRequest) {
    // A library stays loaded once some earlier test has made a request, so the check means
    // something only in a process that runs this test alone. In any other process the test ends
    // here.
    if (!daza::test::in_fresh_process()) return;
    auto loaded = [] {
        // Linux lists the files mapped into the process here, shared libraries among them. If the
        // list cannot be opened the answer is false, which the later EXPECT_TRUE would catch.
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libcurl.so");
    };
    auto server = make_server(false);
    ASSERT_TRUE(server);
    server->script("/api/x", Answer::json(200, {{"ok", true}}));
    EXPECT_FALSE(loaded());
    const daza::Reply r = daza::request_json("GET", server->url("/api/x"), std::nullopt, {}, 5);
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(loaded());
}

// The program loads libcurl ahead of its first request, on a thread of its own.
TEST(TransportLoading, LoadingAheadBringsLibcurlOnAnyThread) {
    if (!daza::test::in_fresh_process()) return;
    auto loaded = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libcurl.so");
    };
    EXPECT_FALSE(loaded());
    // The join makes sure loading has finished before the check. What the thread loaded belongs to
    // the whole process and stays after the thread ends.
    std::thread(daza::load_transport).join();
    EXPECT_TRUE(loaded());
    // A second call, now from the main thread, must do no harm; the request after it shows that
    // the transport still works.
    daza::load_transport();
    auto server = make_server(false);
    ASSERT_TRUE(server);
    server->script("/api/x", Answer::json(200, {{"ok", true}}));
    EXPECT_EQ(daza::request_json("GET", server->url("/api/x"), std::nullopt, {}, 5).status, 200);
}
#endif

TEST(TransportFailures, UnreachablePeersFailWithTheNetDownText) {
    // Also needed for the wrong-name case: with the issuer accepted, the host name is the only
    // thing left to reject.
    daza::set_test_ca_file(QString::fromStdString(trusted_authority()->ca_file()));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/api/x").arg(daza::standin::closed_port());
    const QString refused_tls = QStringLiteral("https://127.0.0.1:%1/api/x").arg(daza::standin::closed_port());

    // A certificate from an authority nobody trusts.
    auto untrusted = make_server(true, std::make_shared<TestAuthority>());
    // A trusted authority, but issued for another name.
    auto wrong_name = make_server(true, trusted_authority(), {"wrong.invalid"});
    ASSERT_TRUE(untrusted && wrong_name);
    // Both servers would answer properly if asked. A client that skipped the certificate check
    // would therefore give "(no error)" and not just fail in some other way.
    untrusted->script("/api/x", Answer::json(200, {{"ok", true}}));
    wrong_name->script("/api/x", Answer::json(200, {{"ok", true}}));

    struct Case {
        const char* name;
        QString url;
        double timeout;
    };
    const std::vector<Case> cases = {
        {"refused port", refused, 5},
        {"refused port over TLS", refused_tls, 5},
        {"untrusted certificate", untrusted->url("/api/x"), 5},
        {"wrong host name", wrong_name->url("/api/x"), 5},
        {"peer that never answers the handshake",
         QStringLiteral("https://127.0.0.1:%1/api/x").arg(daza::standin::silent_port()), SHORT},
        {"peer that never answers", QStringLiteral("http://127.0.0.1:%1/api/x").arg(daza::standin::silent_port()),
         SHORT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Covers the three calls below. In the silent cases each waits about half a second, some
        // 1.5 s together, well under the six-second bound.
        const auto start = Clock::now();
        EXPECT_EQ(failure_of([&] { daza::request_json("GET", c.url, std::nullopt, {}, c.timeout); }), net_down());
        EXPECT_EQ(failure_of([&] { daza::request_text("GET", c.url, std::nullopt, {}, c.timeout); }), net_down());
        EXPECT_EQ(failure_of([&] { daza::_post_raw(c.url, QByteArray("x"), QStringLiteral("text/plain"), c.timeout); }),
                  net_down());
        // None of these waits for more than its time-out.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(6));
    }
    // The TLS peers never saw a request.
    EXPECT_TRUE(untrusted->received().empty());
    // The certificate is judged before anything is sent, so neither server has a request on
    // record.
    EXPECT_TRUE(wrong_name->received().empty());

    // The text is that of the language in force when the failure happens.
    const QString before = daza::lang();
    // English is compared with the literal wording. Persian is compared with a lookup made while
    // that language is set, so text fixed at an earlier time would fail one of the two.
    daza::set_lang(QStringLiteral("en"));
    EXPECT_EQ(failure_of([&] { daza::request_json("GET", refused, std::nullopt, {}, 5); }),
              "Could not reach the server. Check your internet and try again.");
    daza::set_lang(QStringLiteral("fa"));
    EXPECT_EQ(failure_of([&] { daza::request_json("GET", refused, std::nullopt, {}, 5); }),
              daza::t("net_down").toStdString());
    // The language is shared by the whole process, so the one found at the start is put back.
    daza::set_lang(before);
    daza::set_test_ca_file(QString());
}

TEST(TransportFailures, AddressesOtherThanHttpAreRefusedWithTheirOwnMessage) {
    for (const char* address : {"file:///etc/hostname", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"}) {
        SCOPED_TRACE(address);
        // libcurl can open file and ftp addresses itself, so the client has to limit the schemes.
        // The failure must not read as net_down, since checking the internet connection would not
        // help the user.
        std::string f = failure_of([&] { daza::request_text("GET", QString::fromUtf8(address), std::nullopt, {}, 5); });
        EXPECT_EQ(f.rfind("(other: ", 0), 0u) << f;
    }
    // Also when a reply redirects there.
    auto server = make_server(false);
    ASSERT_TRUE(server);
    // The first address is plain HTTP and passes, so this covers the check on a redirect's target.
    server->script("/go", Answer::redirect(302, "file:///etc/hostname"));
    std::string f = failure_of([&] { daza::request_text("GET", server->url("/go"), std::nullopt, {}, 5); });
    EXPECT_EQ(f.rfind("(other: ", 0), 0u) << f;
}

TEST(TransportProxy, LoopbackNeverGoesThroughAProxy) {
    auto proxy = make_server(false);
    auto target = make_server(false);
    ASSERT_TRUE(proxy && target);
    target->script("/here", Answer::json(200, {{"via", "direct"}}));

    const std::string proxy_url = proxy->origin();
    // The test set-up puts "*" in NO_PROXY, which would keep each request off the proxy and make
    // this test prove nothing. Both spellings are removed for the request and the saved value is
    // put back after it.
    const QByteArray saved_no_proxy = qgetenv("NO_PROXY");
    qunsetenv("NO_PROXY");
    qunsetenv("no_proxy");
    // Lower case matters: for plain HTTP libcurl reads only this spelling of the variable.
    qputenv("http_proxy", QByteArray::fromStdString(proxy_url));
    daza::Reply r = daza::request_json("GET", target->url("/here"), std::nullopt, {}, 5);
    qunsetenv("http_proxy");
    qputenv("NO_PROXY", saved_no_proxy);

    EXPECT_EQ(r.payload, (Json{{"via", "direct"}}));
    // The proxy is a real server that records what it gets, so an empty record shows that it was
    // not contacted at all.
    EXPECT_TRUE(proxy->received().empty());
}

TEST(TransportFailures, QuittingEndsTransfersUnderWay) {
    auto server = make_server(false);
    ASSERT_TRUE(server);
    Answer silent;
    silent.stall_before_reply = true;
    server->script("/wait", silent);

    // Written by the worker and read only after join(), so it needs no lock.
    std::string outcome;
    std::thread worker([&] {
        // The 60 s time-out is far above the five seconds allowed below, so an early end can only
        // come from the quitting flag.
        outcome = failure_of([&] { daza::request_json("GET", server->url("/wait"), std::nullopt, {}, 60); });
    });
    // Waits until the request has reached the server. Setting the flag sooner would test a request
    // that never started, which is the second half of this test.
    ASSERT_TRUE(server->wait_received(1));
    const auto start = Clock::now();
    daza::set_transport_quitting(true);
    worker.join();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(outcome, net_down());

    // While quitting nothing new starts.
    server->script("/now", Answer::json(200, {{"ok", true}}));
    EXPECT_EQ(failure_of([&] { daza::request_json("GET", server->url("/now"), std::nullopt, {}, 5); }), net_down());
    // Still the one request from the worker: the call made while quitting failed before it reached
    // the server.
    EXPECT_EQ(server->received().size(), 1u);
    // The flag holds for the whole process, so it has to be cleared for later tests. The request
    // after it shows that the transport works again.
    daza::set_transport_quitting(false);
    EXPECT_EQ(daza::request_json("GET", server->url("/now"), std::nullopt, {}, 5).status, 200);
}

// Every reply body has a bound: over it the transfer stops at once (an announced length
// before any of the body, an endless body at the cap) and the caller gets a clear failure,
// never a part. A document nested too deep reads as no payload, like any broken body.
TEST(TransportLimits, RepliesAreBoundedInSizeAndNesting) {
    auto server = make_server(false);
    ASSERT_TRUE(server);
    const std::string too_big = daza::t("reply_too_big").toStdString();
    // The text around the filling takes nine bytes, seven before it and two after, so the document
    // is exactly REPLY_BODY_MAX long. One more space, as in the second case, keeps it valid JSON
    // and leaves the size as the only reason to fail.
    const std::string cap_doc = "{\"a\": \"" + std::string(size_t(daza::REPLY_BODY_MAX) - 9, 'x') + "\"}";
    ASSERT_EQ(cap_doc.size(), size_t(daza::REPLY_BODY_MAX));
    std::string deep;
    // Five bytes for each opening, one for the value and one for each closing brace make 600,001
    // bytes. The document is complete and valid, so its depth is the reason it gives no payload.
    for (int i = 0; i < 100000; ++i) deep += "{\"a\":";
    deep += "1";
    deep += std::string(100000, '}');
    Answer endless = Answer::text(200, std::string(65536, '['));
    endless.endless = true;
    // The same body under status 500. Reaching the cap is then no failure: the caller gets the
    // status without a payload, as with the other unreadable error bodies.
    Answer endless_error = endless;
    endless_error.status = 500;

    struct Case {
        const char* name;
        Answer answer;
        std::string failure;  // "(no error)" when a reply comes back
        int status;
        bool payload;
    } cases[] = {
        {"a body of exactly the cap", Answer::text(200, cap_doc, "application/json"), "(no error)", 200, true},
        {"one byte over the cap", Answer::text(200, cap_doc + " ", "application/json"), too_big, 0, false},
        {"50 MB", Answer::bytes(200, std::string(50u << 20, ' ')), too_big, 0, false},
        {"without end", endless, too_big, 0, false},
        {"an error status without end", endless_error, "(no error)", 500, false},
        {"100,000 levels deep", Answer::text(200, deep, "application/json"), "(no error)", 200, false},
    };
    for (const Case& c : cases) {
        server->script("/big", c.answer);
        // Made anew for each case. When the request throws, the assignment does not happen and the
        // reply keeps its initial state, which is why the failing rows expect status 0 and no
        // payload.
        daza::Reply reply;
        const auto start = Clock::now();
        const std::string f = failure_of([&] { reply = daza::request_json("GET", server->url("/big"), std::nullopt, {}, 20); });
        EXPECT_EQ(f, c.failure) << c.name;
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.payload.has_value(), c.payload) << c.name;
        // Below the 20 s time-out, so an endless body has to be stopped by its size and not by the
        // clock.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(15)) << c.name;
        // Text replies share the cap.
        const std::string tf = failure_of([&] { daza::request_text("GET", server->url("/big"), std::nullopt, {}, 20); });
        EXPECT_EQ(tf, c.failure) << c.name << " (text)";
    }
    server->release_stalls();
}

// A streamed body stops at the limit its caller gives, before a piece past it is handed over.
TEST(TransportLimits, StreamsStopAtTheirLimit) {
    auto server = make_server(false);
    ASSERT_TRUE(server);
    Answer endless = Answer::bytes(200, std::string(65536, 'a'));
    endless.endless = true;
    // 1 MiB, or 1,048,576 bytes, which is sixteen of the 65,536-byte blocks of the endless answer.
    const std::int64_t limit = 1 << 20;
    struct Case {
        const char* name;
        Answer answer;
        bool ok;
        const char* kind;
    } cases[] = {
        {"announced over the limit", Answer::bytes(200, std::string(size_t(limit) + 1, 'a')), false, "too big"},
        {"without end", endless, false, "too big"},
        {"exactly the limit", Answer::bytes(200, std::string(size_t(limit), 'a')), true, ""},
    };
    for (const Case& c : cases) {
        server->script("/song", c.answer);
        // Counts the bytes handed to the caller, not those received. It may not pass the limit
        // even when the transfer is stopped for its size.
        std::int64_t got = 0;
        const daza::StreamEnd end = daza::request_stream(
            server->url("/song"), {}, 10, [](const daza::StreamHead&) {},
            [&](const char*, std::size_t n) { got += std::int64_t(n); }, limit);
        // A stream over its limit does not throw; it reports through the returned value. There ok
        // is false and kind says why, while a body of exactly the limit ends with ok true and an
        // empty kind.
        EXPECT_EQ(end.ok, c.ok) << c.name;
        EXPECT_EQ(end.kind.toStdString(), c.kind) << c.name;
        EXPECT_LE(got, limit) << c.name;
    }
}

}  // namespace

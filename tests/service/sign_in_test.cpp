#include <optional>

#include "service_fixture.h"
#include "lang/i18n.h"
#include "transport/errors.h"
#include "transport/http.h"

using daza::DazaError;
using daza::Json;
using daza::t;
using daza::standin::Answer;
using daza::test::ServiceTest;

namespace {

using Names = std::vector<std::string>;

// The failure text of a sign-in, or "" when it went through.
QString failure_of(daza::DazaApi& api, const std::optional<QString>& who, const std::optional<QString>& password,
                   bool remember = true) {
    // Only DazaError becomes text; an exception of another type escapes and fails the test. The
    // name returned by login is dropped, so tests that need it call login themselves.
    try {
        api.login(who, password, remember);
        return {};
    } catch (const DazaError& e) {
        return e.text();
    }
}

class SignIn : public ServiceTest {
protected:
    // An earlier account still signed in: a refused sign-in must leave it as it was.
    void earlier_account() {
        // Written straight into the session, with no request to the server. The save matters to
        // tests that compare the file as well as the memory: without it the file would not hold
        // this account.
        api->session_set("key", "tok_zed");
        api->session_set("username", "zed");
        api->session_set("email", "zed@example.test");
        api->save();
    }
};

}  // namespace

// Follows one name through its three forms: "  @ann " is typed, "@ann" goes to the service once
// the blanks are cut, and "ann" is returned and stored.
TEST_F(SignIn, TrimmedNameAndTheIssuedTokenAreKept) {
    const QString name = api->login(QStringLiteral("  @ann "), QStringLiteral("ann-pass"));
    EXPECT_EQ(name, "ann");
    EXPECT_TRUE(api->signed_in());
    EXPECT_EQ(daza::ss(api->key()), token_of("ann"));
    EXPECT_EQ(api->session_get("username"), "ann");
    EXPECT_EQ(api->session_get("email"), "ann@example.test");
    EXPECT_EQ(api->session_get("verified"), true);
    EXPECT_EQ(api->session_get("remember_me"), true);

    auto got = server->last("/api/phone/login");
    ASSERT_TRUE(got);
    // The lists are compared in order, so this also fixes that mark, mid and client stand before
    // the fields of the call itself.
    EXPECT_EQ(names_of(*got), (Names{"mark", "mid", "client", "email_or_username", "password"}));
    EXPECT_EQ(got->json()->at("email_or_username"), "@ann");  // trimmed, the "@" kept
    EXPECT_EQ(got->json()->at("password"), "ann-pass");

    // On disk the token is only in its protected form; neither it nor the password is logged.
    const std::string file = session_file();
    EXPECT_TRUE(has(file, "\"key_dpapi\""));
    EXPECT_FALSE(has(file, token_of("ann")));
    // The closing quote is part of the search text, so the "key_dpapi" entry expected above does
    // not count as a match for a plain "key" entry.
    EXPECT_FALSE(has(file, "\"key\""));
    const std::string log = log_text();
    EXPECT_TRUE(has(log, "--- [Velk V Daza] LOGIN START ---"));
    EXPECT_TRUE(has(log, "WRITTEN — session: ann"));
    EXPECT_TRUE(has(log, "FOUND — http: 200"));
    EXPECT_TRUE(has(log, "--- [Velk V Daza] LOGIN COMPLETE ---"));
    EXPECT_FALSE(has(log, token_of("ann")));
    EXPECT_FALSE(has(log, "ann-pass"));
}

TEST_F(SignIn, WrongPasswordShowsTheServiceMessageAndChangesNothing) {
    earlier_account();
    const Json before = api->session_copy();
    // This text comes from the service's reply. The client's own texts are looked up with t(), as
    // in the tests below.
    EXPECT_EQ(failure_of(*api, QStringLiteral("ann"), QStringLiteral("nope")), "Wrong username or password.");
    EXPECT_EQ(api->session_copy(), before);
    EXPECT_TRUE(has(log_text(), "FAILED — login http 401"));

    // A password of blanks is sent as typed.
    failure_of(*api, QStringLiteral("ann"), QStringLiteral("   "));
    // The result of that second sign-in is ignored, since only the body sent matters. Three blanks
    // count as a password, whereas a name made of blanks is refused before a request is made.
    EXPECT_EQ(server->last("/api/phone/login")->json()->at("password"), "   ");
}

TEST_F(SignIn, EmptyFieldsAreRefusedWithoutARequest) {
    struct Case {
        std::optional<QString> who, password;
    };
    // Empty, blank and absent values must all end in the same message. A blank password is left
    // out on purpose, because it is sent to the service.
    const Case cases[] = {
        {QString(), QStringLiteral("x")},      {QStringLiteral("  \t"), QStringLiteral("x")},
        {std::nullopt, QStringLiteral("x")},   {QStringLiteral("ann"), QString()},
        {QStringLiteral("ann"), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(failure_of(*api, c.who, c.password), t("login_need_both"));
    EXPECT_TRUE(server->received().empty());
}

TEST_F(SignIn, RefusedOrEmptyWelcomesLeaveTheSessionAsItWas) {
    struct Case {
        const char* name;
        Answer answer;
        QString want;
    };
    // The status and the body together choose the message. A 500 gives the general server text
    // even though its detail says "boom", while a 201 without a token shows its detail. With no
    // detail to show, a 2xx reply lacking a usable token falls back to login_failed. A "key" that
    // is present but blank still wins over "phone_key", so tok_p is not used.
    const Case cases[] = {
        {"server error", Answer::json(500, {{"detail", "boom"}}), t("server_down")},
        {"gateway error without body", Answer::empty(503), t("server_down")},
        {"no content", Answer::empty(204), t("login_failed")},
        {"200 with an empty body", Answer::empty(200), t("login_failed")},
        {"200 with a name but no token", Answer::json(200, {{"username", "bob"}}), t("login_failed")},
        {"201 without a token says why",
         Answer::json(201, {{"detail", "Check your email first."}, {"username", "bob"}}),
         QStringLiteral("Check your email first.")},
        {"blank key hides the phone key",
         Answer::json(200, {{"key", "  "}, {"phone_key", "tok_p"}, {"username", "bob"}}), t("login_failed")},
        {"validation list", Answer::json(422, {{"detail", Json::array({{{"msg", "bad field"}}})}}),
         QStringLiteral("bad field")},
    };
    earlier_account();
    // Taken once, ahead of the loop, so a change left by one case also shows up in the cases after
    // it.
    const Json before = api->session_copy();
    const std::string file_before = session_file();
    for (const auto& c : cases) {
        server->script("/api/phone/login", c.answer);
        EXPECT_EQ(failure_of(*api, QStringLiteral("bob"), QStringLiteral("pw")), c.want) << c.name;
        EXPECT_EQ(api->session_copy(), before) << c.name;
        EXPECT_EQ(session_file(), file_before) << c.name;
        EXPECT_TRUE(has(log_text(), "FAILED — login http " + std::to_string(c.answer.status))) << c.name;
    }
}

TEST_F(SignIn, WelcomeShapesTheClientAccepts) {
    struct Case {
        const char* name;
        Json reply;
        // Tells which name wins: the one in the reply, then the one in the session, then the one
        // typed. With "zed" in the session and no name in the reply, typing " bob " returns "zed".
        const char* earlier_name;  // username already in the session, or null
        QString want_name;
        const char* want_key;
        // False in the last case although the token tok_k is held: login returns the typed "bob",
        // but a token without a name from the reply or the session does not count as signed in.
        bool signed_in;
    };
    const Case cases[] = {
        {"phone key only", {{"phone_key", " tok_p "}, {"username", "bob"}}, nullptr, "bob", "tok_p", true},
        {"daza key only", {{"daza_key", "tok_d"}, {"username", "bob"}}, nullptr, "bob", "tok_d", true},
        {"name with two at signs", {{"key", "tok_k"}, {"username", "@@bob"}}, nullptr, "bob", "tok_k", true},
        {"no name, one in the session", {{"key", "tok_k"}}, "zed", "zed", "tok_k", true},
        {"no name at all", {{"key", "tok_k"}}, nullptr, "bob", "tok_k", false},
    };
    for (const auto& c : cases) {
        // Each case has to start without a token or a name. Otherwise the last case would find
        // "zed" from the one before it and return that instead of "bob".
        api->session_remove("key");
        api->session_remove("username");
        if (c.earlier_name) api->session_set("username", c.earlier_name);
        server->script("/api/phone/login", Answer::json(200, c.reply));
        EXPECT_EQ(api->login(QStringLiteral(" bob "), QStringLiteral("pw")), c.want_name) << c.name;
        // The token is trimmed like the name: " tok_p " in the reply is held as "tok_p".
        EXPECT_EQ(api->key(), QString::fromUtf8(c.want_key)) << c.name;
        EXPECT_EQ(api->signed_in(), c.signed_in) << c.name;
    }
}

// The choice affects the file only: the token stays in memory, so this run is signed in, but no
// protected copy is written.
TEST_F(SignIn, NotStayingSignedInKeepsTheTokenOffTheDisk) {
    api->login(QStringLiteral("ann"), QStringLiteral("ann-pass"), false);
    EXPECT_TRUE(api->signed_in());
    EXPECT_EQ(api->session_get("remember_me"), false);
    EXPECT_FALSE(has(session_file(), "key_dpapi"));
}

TEST_F(SignIn, UnreachableServiceRaisesTheNetworkMessage) {
    earlier_account();
    const Json before = api->session_copy();
    // The api object already exists here, so the override has to be picked up at the time of the
    // request. The final 1 makes setenv replace a value that is already set.
    setenv("DAZA_BASE_OVERRIDE", ("http://127.0.0.1:" + std::to_string(daza::standin::closed_port())).c_str(), 1);
    EXPECT_EQ(failure_of(*api, QStringLiteral("ann"), QStringLiteral("pw")), t("net_down"));
    EXPECT_EQ(api->session_copy(), before);
    EXPECT_FALSE(has(log_text(), "LOGIN COMPLETE"));
}

TEST_F(SignIn, SignOutTellsTheServiceThenForgetsTheToken) {
    sign_in_as_ann();
    // Copied before the sign-out, because the service forgets the token during it and token_of
    // then returns an empty string.
    const std::string token = token_of("ann");
    api->logout();

    auto got = server->last("/api/phone/logout");
    ASSERT_TRUE(got);
    EXPECT_EQ(names_of(*got), (Names{"mark", "mid", "client", "key"}));
    EXPECT_EQ(got->json()->at("key"), token);
    EXPECT_TRUE(token_of("ann").empty());  // the service revoked it
    EXPECT_FALSE(api->signed_in());
    const Json s = api->session_copy();
    EXPECT_FALSE(s.contains("key"));
    EXPECT_FALSE(s.contains("key_dpapi"));
    EXPECT_FALSE(s.contains("verified"));
    EXPECT_EQ(s["username"], "ann");  // the name stays for the sign-in card
    EXPECT_FALSE(s.contains("email"));
    EXPECT_FALSE(has(session_file(), "key_dpapi"));

    // Signed out already: nothing is sent, the rest runs.
    server->clear_received();
    api->logout();
    EXPECT_TRUE(server->received().empty());
    const std::string log = log_text();
    EXPECT_TRUE(has(log, "--- [Velk V Daza] LOGOUT START ---"));
    EXPECT_TRUE(has(log, "--- [Velk V Daza] LOGOUT COMPLETE ---"));
    EXPECT_TRUE(has(log, "WRITTEN — session: signed out"));
}

TEST_F(SignIn, SignOutSucceedsLocallyWhateverTheServiceDoes) {
    int hooks = 0;
    api->add_signed_out_hook([&] { ++hooks; });

    // A refused token first runs the automatic sign-out, then the local one: the hooks
    // hear both.
    sign_in_as_ann();
    // The 401 answers the sign-out request itself. The transport's refusal handling signs out once
    // and logout carries on with its own, which makes 1 + 1 = 2 hook calls, but only the first
    // counts as automatic.
    server->script("/api/phone/logout", Answer::json(401, {{"detail", "gone"}}));
    api->logout();
    EXPECT_EQ(hooks, 2);
    EXPECT_EQ(api->automatic_sign_outs(), 1u);
    EXPECT_FALSE(api->signed_in());
    EXPECT_FALSE(api->session_copy().contains("verified"));

    // Unreachable: logged, and the token is forgotten anyway.
    server->clear_scripts();
    sign_in_as_ann();
    // Set after the sign-in, so that only the logout request meets the closed port.
    setenv("DAZA_BASE_OVERRIDE", ("http://127.0.0.1:" + std::to_string(daza::standin::closed_port())).c_str(), 1);
    api->logout();
    EXPECT_FALSE(api->signed_in());
    EXPECT_TRUE(has(log_text(), "FAILED — logout: " + daza::ss(t("net_down"))));
}

TEST_F(SignIn, SignOutForgetsTheTokenWhenTheReplyIsBroken) {
    struct Case {
        const char* name;
        std::string raw;
    };
    // The first reply promises 64 bytes and closes after the 9 of {"ok": tr, so it fails while the
    // body is read. The second fails earlier, as it has no HTTP status line.
    const Case cases[] = {
        {"body cut short",
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 64\r\nConnection: close\r\n\r\n{\"ok\": tr"},
        {"not http at all", "hello, this is no web server\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sign_in_as_ann();
        ASSERT_TRUE(api->signed_in());
        server->script_once("/api/phone/logout", Answer::raw_bytes(c.raw));
        EXPECT_NO_THROW(api->logout());
        // One request means a broken reply is not tried again. The count relies on sign_in_as_ann
        // leaving the list of received requests empty, on the second pass too.
        EXPECT_EQ(server->received().size(), 1u);
        EXPECT_FALSE(api->signed_in());
        const Json s = api->session_copy();
        EXPECT_FALSE(s.contains("key"));
        EXPECT_FALSE(s.contains("key_dpapi"));
        EXPECT_FALSE(has(session_file(), "key_dpapi"));
        const std::string log = log_text();
        EXPECT_TRUE(has(log, "FAILED — logout: "));
        EXPECT_TRUE(has(log, "--- [Velk V Daza] LOGOUT COMPLETE ---"));
    }
}

TEST_F(SignIn, SigningInWhileSignedInSignsTheFirstAccountOutFirst) {
    add_account("bea", "bea@example.test", "bea-pass");
    std::vector<std::string> heard;  // the token each sign-out hook saw in the session
    // Reads the key at the moment the hook runs. The single "" expected below therefore proves
    // both that the hook ran once and that the token was already gone by then.
    api->add_signed_out_hook([&] { heard.push_back(daza::ss(api->key())); });
    sign_in_as_ann();
    const std::string ann_token = token_of("ann");
    api->session_set("shop_order", Json("ANN1"));
    api->session_set("sync", Json{{"header", {{"gold", 7}}}});
    api->session_set("gold_idem", Json{{"ann:gift_bea_5", "0123456789abcdef0123456789abcdef"}});
    api->save();
    // A baseline for the count: it must stay the same after the refused sign-in and rise by
    // exactly one after the accepted one. The first account is thus given up only once the new one
    // is accepted.
    const std::uint64_t era = api->sign_outs();

    // A refused sign-in as bea leaves ann as she was.
    EXPECT_FALSE(failure_of(*api, QStringLiteral("bea"), QStringLiteral("wrong")).isEmpty());
    EXPECT_EQ(api->username(), "ann");
    EXPECT_EQ(daza::ss(api->key()), ann_token);
    EXPECT_EQ(api->session_get("shop_order"), "ANN1");
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(api->sign_outs(), era);

    // An accepted one: ann's sign-out runs first (the service hears of it with her token,
    // the hooks run with no token held), then bea is kept.
    server->clear_received();
    EXPECT_EQ(api->login(QStringLiteral("bea"), QStringLiteral("bea-pass")), QStringLiteral("bea"));
    EXPECT_EQ(heard, (std::vector<std::string>{""}));
    EXPECT_EQ(api->sign_outs(), era + 1);
    EXPECT_EQ(api->automatic_sign_outs(), 0u);
    bool told = false;
    // The list also holds the sign-in request, so the logout is picked out by its path. A body
    // that is not JSON, or has no key, leaves told false.
    for (const auto& r : server->received())
        if (r.path == "/api/phone/logout") told = r.json() && r.json()->value("key", "") == ann_token;
    EXPECT_TRUE(told);
    EXPECT_TRUE(token_of("ann").empty());  // the service forgot ann's token
    EXPECT_EQ(api->username(), "bea");
    const Json file = Json::parse(session_file());
    EXPECT_EQ(file["username"], "bea");
    for (const char* gone : {"shop_order", "sync"}) EXPECT_FALSE(file.contains(gone)) << gone;
    // Passes whether the file has no email or a new one; only ann's address left under bea's name
    // fails.
    EXPECT_NE(file.value("email", ""), "ann@example.test");
    // ann's pending gift key stays hers.
    EXPECT_EQ(file["gold_idem"], (Json{{"ann:gift_bea_5", "0123456789abcdef0123456789abcdef"}}));
}

TEST_F(SignIn, OnlyARefusalOfTheTokenHeldNowEndsTheSession) {
    add_account("bea", "bea@example.test", "bea-pass");
    int hooks = 0;
    api->add_signed_out_hook([&] { ++hooks; });
    sign_in_as_ann();
    const QString ann_token = QString::fromStdString(token_of("ann"));
    api->login(QStringLiteral("bea"), QStringLiteral("bea-pass"));
    const QString bea_token = api->key();
    ASSERT_FALSE(bea_token.isEmpty());
    ASSERT_NE(bea_token, ann_token);
    // Signing in as bea has just signed ann out and run the hook, so the count starts again here.
    hooks = 0;
    const std::uint64_t era = api->sign_outs();

    // Late refusals as the transport reports them: by the token each request carried.
    struct Case {
        const char* name;
        QString carried;
        bool upload;
        bool ends;
    };
    // What decides is whether the refused request carried the token held now. An upload without a
    // token cannot be tied to the current session, so its 401 ends nothing.
    const Case cases[] = {
        {"ann's request, answered late", ann_token, false, false},
        {"ann's upload, answered late", ann_token, true, false},
        {"an upload that names no token", QString(), true, false},
        {"bea's own request", bea_token, false, true},
    };
    for (const auto& c : cases) {
        if (!api->signed_in()) api->login(QStringLiteral("bea"), QStringLiteral("bea-pass"));
        const QString held = api->key();
        // A new sign-in inside the loop may bring another token than bea_token, so the case that
        // means bea's own request uses the one held at this point.
        const QString carried = c.carried == bea_token ? held : c.carried;
        hooks = 0;
        const std::uint64_t before = api->sign_outs();
        const std::string path = c.upload ? "/api/files/upload" : "/api/phone/pulse";
        server->script(path, Answer::json(401, {{"detail", "Token expired."}}));
        // Uploads pass the token as a separate argument, while plain requests carry it as "key" in
        // the JSON body. Both ways of finding the carried token are covered by calling the
        // transport directly.
        if (c.upload) {
            if (carried.isEmpty())
                daza::_post_raw(server->url(path), QByteArray("x"), QStringLiteral("text/plain"), 10);
            else
                daza::_post_raw(server->url(path), QByteArray("x"), QStringLiteral("text/plain"), 10, carried);
        } else {
            Json body = Json::object();
            body["key"] = daza::ss(carried);
            daza::request_json(QStringLiteral("POST"), server->url(path), body);
        }
        EXPECT_EQ(api->signed_in(), !c.ends) << c.name;
        EXPECT_EQ(hooks, c.ends ? 1 : 0) << c.name;
        EXPECT_EQ(api->sign_outs(), before + (c.ends ? 1 : 0)) << c.name;
        if (!c.ends) {
            EXPECT_EQ(api->key(), held) << c.name;
        }
        // Takes the 401 away again, so it cannot answer a request made by a later case.
        server->clear_scripts();
    }
    EXPECT_GT(api->sign_outs(), era);
}

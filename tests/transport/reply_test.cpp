/*
 * Checks the two things done with a service's reply: detail_of picks the one text to show from its
 * payload, and _maybe_drop decides whether a refused request means the user is signed out. The
 * first is a plain mapping from payload to text, tested by tables. The second works through state
 * shared by the whole process: it calls the hook last given to set_auth_drop and adds a line to
 * the log. The AutoSignOut fixture therefore gives each test a fresh data folder and removes the
 * hook afterwards, and the tests read both the hook's calls and the text added to the log.
 */
#include "transport/reply.h"

#include "base/text.h"
#include "support/test_env.h"
#include "transport/data_dir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using daza::Json;

namespace {

// An empty payload option stands for a reply with no JSON value. An expected "" covers two
// outcomes the caller can't tell apart: nothing usable was found, or detail itself was blank text.
struct DetailCase {
    const char* name;
    std::optional<Json> payload;
    const char* expected;
};

// The members are tried in the order detail, message, error, reply. Text in detail ends the search
// even when blank, while a blank or non-text value in the other three is passed over. A detail
// that is neither text nor a filled list falls through. Of a list only the first item counts: its
// msg if that is usable, otherwise the item itself written out, as in {"loc": "x"} or None for
// null.
TEST(DetailOf, TakesTheMessageByTheReplyConvention) {
    const std::vector<DetailCase> cases = {
        {"detail text trimmed", Json{{"detail", "  Wrong code \n"}}, "Wrong code"},
        {"empty detail text wins over message", Json{{"detail", ""}, {"message", "m"}}, ""},
        {"blank detail text wins over message", Json{{"detail", " \t"}, {"message", "m"}}, ""},
        {"empty detail list falls through", Json{{"detail", Json::array()}, {"message", " m "}}, "m"},
        {"numeric detail falls through", Json{{"detail", 5}, {"error", "e"}}, "e"},
        {"object detail falls through", Json{{"detail", {{"msg", "x"}}}, {"reply", "r"}}, "r"},
        {"null detail falls through", Json{{"detail", nullptr}, {"message", "m"}}, "m"},
        {"true detail falls through", Json{{"detail", true}, {"message", "m"}}, "m"},
        {"list of error objects", Json{{"detail", {{{"loc", {"body"}}, {"msg", " field required "}}, {{"msg", "2nd"}}}}},
         "field required"},
        {"list of texts", Json{{"detail", Json::array({" first ", "second"})}}, "first"},
        {"error object without msg", Json{{"detail", {{{"loc", "x"}}}}}, "{\"loc\": \"x\"}"},
        {"error object with empty msg", Json{{"detail", {{{"msg", ""}, {"type", "t"}}}}},
         "{\"msg\": \"\", \"type\": \"t\"}"},
        {"error object with numeric msg", Json{{"detail", {{{"msg", 42}}}}}, "42"},
        {"list of numbers", Json{{"detail", Json::array({7, 8})}}, "7"},
        {"list holding null", Json{{"detail", Json::array({nullptr})}}, "None"},
        {"nested list", Json{{"detail", Json::array({Json::array({1, "a"})})}}, "[1, \"a\"]"},
        {"blank message passed over for error", Json{{"message", "   "}, {"error", " bad "}}, "bad"},
        {"blank message passed over for reply", Json{{"message", ""}, {"error", " "}, {"reply", "r"}}, "r"},
        {"non-text error passed over", Json{{"error", {{"code", 1}}}, {"reply", "r"}}, "r"},
        {"message first", Json{{"reply", "r"}, {"error", "e"}, {"message", "m"}}, "m"},
        {"persian message", Json{{"message", u8" رمز اشتباه است "}}, u8"رمز اشتباه است"},
        {"nothing usable", Json{{"error", 500}, {"ok", false}}, ""},
        {"empty object", Json::object(), ""},
        {"no value", std::nullopt, ""},
        {"a text", Json("detail"), ""},
        {"an array payload", Json::array({Json{{"detail", "x"}}}), ""},
    };
    for (const DetailCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sides are compared as QString, so the Persian case is checked by characters and not
        // by bytes.
        EXPECT_EQ(daza::detail_of(c.payload), QString::fromUtf8(c.expected));
    }
}

TEST(DetailOf, ALongMessageIsCutToWhatAPersonReads) {
    // The limit counts QString units (UTF-16), not bytes. The ellipsis comes on top of it, so a
    // cut text is max + 1 units long.
    const int max = daza::SHOWN_TEXT_MAX;
    const std::string huge(4 * 1024 * 1024, 'w');
    // Sits right on the limit: as it is, it comes back whole and without an ellipsis; with one "!"
    // more, the "!" is replaced by the ellipsis.
    const std::string exact(std::size_t(max), 'e');
    // A character outside the basic plane straddling the cut: never split in half.
    const std::string straddle = std::string(std::size_t(max - 1), 's') + u8"\U0001F600" + "tail";
    struct Case {
        const char* name;
        Json payload;
        QString expected;
    };
    const QString ell(QChar(0x2026));
    // In the first case the two leading spaces don't use up any of the limit, so trimming comes
    // before cutting. In the last, the emoji takes units max and max + 1, counted from one; a cut
    // at max would leave half of it, so the result stops at max - 1 letters.
    const std::vector<Case> cases = {
        {"4 MB detail", Json{{"detail", "  " + huge + " "}}, QString(max, QLatin1Char('w')) + ell},
        {"4 MB message", Json{{"message", huge}}, QString(max, QLatin1Char('w')) + ell},
        {"4 MB msg in a list", Json{{"detail", {{{"msg", huge}}}}}, QString(max, QLatin1Char('w')) + ell},
        {"exactly the most stays whole", Json{{"error", exact}}, QString(max, QLatin1Char('e'))},
        {"one more is cut", Json{{"error", exact + "!"}}, QString(max, QLatin1Char('e')) + ell},
        {"a pair at the cut goes whole", Json{{"reply", straddle}}, QString(max - 1, QLatin1Char('s')) + ell},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(daza::detail_of(c.payload), c.expected);
    }
}

// The body is what the request sent, the payload what came back. The token is looked for in the
// first and need_login in the second. A code of 0 means no HTTP status was received.
struct DropCase {
    const char* name;
    int code;
    const char* url;
    std::optional<Json> body;
    std::optional<Json> payload;
    bool fires;
};

// Gives "" while there is no log yet, so the first case of a table measures a length of 0 and then
// sees the whole file as added.
std::string read_log() {
    QFile f(daza::log_path());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

class AutoSignOut : public ::testing::Test {
protected:
    void SetUp() override { daza::test::fresh_appdata(); }
    // The hooks hold references to local variables of the test that set them, so none may stay
    // installed after that test ends.
    void TearDown() override { daza::set_auth_drop(nullptr); }
};

// Three things must hold together: the status is 401, or 403 with a truthy need_login in an object
// payload; the request body is an object with a non-empty key; and the address is not a sign-in
// one. A 401 needs no payload, and a missing address doesn't stop it. need_login follows loose
// truth: "yes" and 1 count, while 0, "" and false don't.
TEST_F(AutoSignOut, FiresOnlyForARefusedTokenOutsideSignIn) {
    const Json with_key{{"key", "tok"}, {"mid", "M"}};
    const std::vector<DropCase> cases = {
        {"401 with a token", 401, "https://h/api/phone/pulse", with_key, std::nullopt, true},
        {"401 to the sign-in", 401, "https://h/api/phone/login", with_key, std::nullopt, false},
        {"401 to a sign-in address with more after it", 401, "https://h/api/phone/login/otp?x=1", with_key,
         std::nullopt, false},
        {"403 need_login true", 403, "https://h/api/x", with_key, Json{{"need_login", true}}, true},
        {"403 need_login text", 403, "https://h/api/x", with_key, Json{{"need_login", "yes"}}, true},
        {"403 need_login 1", 403, "https://h/api/x", with_key, Json{{"need_login", 1}}, true},
        {"403 need_login false", 403, "https://h/api/x", with_key, Json{{"need_login", false}}, false},
        {"403 need_login 0", 403, "https://h/api/x", with_key, Json{{"need_login", 0}}, false},
        {"403 need_login empty", 403, "https://h/api/x", with_key, Json{{"need_login", ""}}, false},
        {"403 need_login missing", 403, "https://h/api/x", with_key, Json{{"detail", "no"}}, false},
        {"403 without a payload", 403, "https://h/api/x", with_key, std::nullopt, false},
        {"403 with a list payload", 403, "https://h/api/x", with_key, Json::array({Json{{"need_login", true}}}),
         false},
        {"401 body without key", 401, "https://h/api/x", Json{{"mid", "M"}}, std::nullopt, false},
        {"401 body with empty key", 401, "https://h/api/x", Json{{"key", ""}}, std::nullopt, false},
        {"401 body with null key", 401, "https://h/api/x", Json{{"key", nullptr}}, std::nullopt, false},
        {"401 without a body", 401, "https://h/api/x", std::nullopt, std::nullopt, false},
        {"401 with a non-object body", 401, "https://h/api/x", Json::array({"key"}), std::nullopt, false},
        {"401 to an upload", 401, "https://h/api/files/send", Json{{"key", "1"}}, std::nullopt, true},
        {"200", 200, "https://h/api/x", with_key, Json{{"need_login", true}}, false},
        {"400", 400, "https://h/api/x", with_key, Json{{"need_login", true}}, false},
        {"404", 404, "https://h/api/x", with_key, Json{{"need_login", true}}, false},
        {"no status", 0, "https://h/api/x", with_key, Json{{"need_login", true}}, false},
        {"401 without an address", 401, "", with_key, std::nullopt, true},
    };
    int calls = 0;
    // One hook serves the whole table, so each case looks at how far the counter moved and not at
    // its value.
    daza::set_auth_drop([&calls] { ++calls; });
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = calls;
        // The log also grows from case to case; remembering its length lets the check below see
        // only what this call wrote.
        const size_t log_before = read_log().size();
        daza::_maybe_drop(c.code, QString::fromUtf8(c.url), c.body, c.payload);
        EXPECT_EQ(calls - before, c.fires ? 1 : 0);
        const std::string added = read_log().substr(log_before);
        // The line and the hook go together: a case that must not fire must not leave an "auth
        // drop" line either.
        EXPECT_EQ(added.find("auth drop") != std::string::npos, c.fires) << added;
    }
}

TEST_F(AutoSignOut, LogLineShowsStatusAndPathOnly) {
    const Json body{{"key", "tok"}};
    // Scheme, host, query and fragment are dropped, so the first address, which carries the token
    // in its query, leaves only /api/phone/pulse. With no path to show, the address is logged as
    // it came, query included.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"https://velk.example/api/phone/pulse?key=tok&mid=M#top", "/api/phone/pulse"},
        {"http://127.0.0.1:18787/api/agent/feedback", "/api/agent/feedback"},
        {"https://velk.example", "https://velk.example"},  // no path: the whole address
        {"https://velk.example?x=1", "https://velk.example?x=1"},
        {"/api/relative", "/api/relative"},
        {"", ""},
    };
    for (const auto& [url, path] : cases) {
        SCOPED_TRACE(url);
        const size_t before = read_log().size();
        // No hook is set here, and the payload argument is left to its default; a 401 needs
        // neither for the line to be written.
        daza::_maybe_drop(401, QString::fromUtf8(url), body);
        // Comparing all the added text, not searching in it, also proves that one call writes
        // exactly one line.
        EXPECT_EQ(read_log().substr(before), std::string(u8"FAILED — auth drop http 401 ") + path + "\r\n");
    }
}

// Having no hook is a normal state: the call returns quietly and the log still tells of the
// refused token.
TEST_F(AutoSignOut, WithoutAHookOnlyTheLineIsWritten) {
    daza::set_auth_drop(nullptr);
    daza::_maybe_drop(401, QStringLiteral("https://h/api/phone/pulse"), Json{{"key", "tok"}});
    EXPECT_NE(read_log().find(u8"FAILED — auth drop http 401 /api/phone/pulse"), std::string::npos);
}

// An exception from the hook is not swallowed, so whoever calls _maybe_drop must expect whatever
// the hook can throw.
TEST_F(AutoSignOut, HookFailureReachesTheCaller) {
    daza::set_auth_drop([] { throw std::runtime_error("session not saved"); });
    EXPECT_THROW(daza::_maybe_drop(401, QStringLiteral("https://h/api/x"), Json{{"key", "tok"}}), std::runtime_error);
}

// There is room for one hook only: setting another replaces the first and doesn't add to it.
TEST_F(AutoSignOut, ReplacedHookIsTheOneCalled) {
    int first = 0, second = 0;
    daza::set_auth_drop([&first] { ++first; });
    daza::set_auth_drop([&second] { ++second; });
    daza::_maybe_drop(401, QStringLiteral("https://h/api/x"), Json{{"key", "tok"}});
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

}  // namespace

// Readings of replies and of the session: the server status digest, the chat's upload cap,
// the AmneziaWG summary, the pieces of a link the pretest dials and the pretest's lines.
#include "base/text.h"
#include "lang/i18n.h"
#include "transport/errors.h"
#include "vpn/lanes.h"
#include "vpn/qstring_print.h"
#include "vpn_page/link_facts.h"
#include "vpn_page/pretest.h"

#include <gtest/gtest.h>

using namespace daza;

namespace {

// The text must be valid JSON, because the result of the strict parse is dereferenced without a
// check.
Json parsed(const char* text) { return *parse_strict(text); }

TEST(PublicStatus, DigestTable) {
    // The two lengths sit on either side of the limit for shown text: 79 characters are shown, 80
    // drop the whole entry instead of cutting it.
    const QString s79(79, QLatin1Char('x'));
    const QString s80(80, QLatin1Char('x'));
    // Holds 21 entries, the first under a hidden key. The digest is expected to run from k0 to
    // k11, so "token" uses up none of the twelve lines.
    Json twenty = Json::object();
    twenty["token"] = "hidden";
    for (int i = 0; i < 20; ++i) twenty["k" + std::to_string(i)] = i;
    struct Case {
        const char* name;
        Json body;
        QString digest;
    };
    // Lines keep the order of the document. Lists and objects show only their size, so an empty
    // object gives 0. Booleans print as True and False, and a whole float keeps its ".0". Key
    // names are hidden in any case ("Token", "EMAIL"), but the check on values minds case:
    // "PrivateKey = z" drops its entry while "privatekey ok" stays. Text that is blank after
    // trimming gives no line.
    const std::vector<Case> cases = {
        {"document order", parsed(R"({"ok": true, "servers": [{"a":1},{"b":2}], "load": 0.42, "note": "All fine"})"),
         "ok True\nservers 2\nload 0.42\nnote All fine"},
        {"1 and 1.0", parsed(R"({"a": 1, "b": 1.0, "c": -3})"), "a 1\nb 1.0\nc -3"},
        {"exponent forms", parsed(R"({"big": 1e16, "small": 0.00001, "avg": 123.5})"), "big 1e+16\nsmall 1e-05\navg 123.5"},
        {"hidden keys in any case", parsed(R"({"Token": "t", "EMAIL": "e", "links": [1], "peer": "p", "up": false})"),
         "up False"},
        {"79 shown, 80 not", Json{{"a", ss(s80)}, {"b", ss(s79)}}, "b " + s79},
        {"79 code points above the BMP", Json{{"a", ss(QString::fromUtf8("😀").repeated(79))}},
         "a " + QString::fromUtf8("😀").repeated(79)},
        {"addresses and keys", parsed(R"({"a": "see https://x", "b": "PrivateKey = z", "c": "privatekey ok", "d": "   "})"),
         "c privatekey ok"},
        {"trimmed text", parsed(R"({"note": "  fine  "})"), "note fine"},
        {"nulls skipped", parsed(R"({"a": null, "b": {}})"), "b 0"},
        {"twelve lines at most, hidden ones not counted", twenty,
         "k0 0\nk1 1\nk2 2\nk3 3\nk4 4\nk5 5\nk6 6\nk7 7\nk8 8\nk9 9\nk10 10\nk11 11"},
        {"an array reply arrives as items", parsed(R"({"items": [1, 2, 3]})"), "items 3"},
        {"not an object", parsed("[1, 2]"), ""},
        {"empty object", Json::object(), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(public_status(c.body), c.digest) << c.name;
}

TEST(PublicStatus, NeedOk) {
    // The fallback text checked below comes from the language table, so the language has to be
    // fixed first.
    set_lang(QStringLiteral("en"));
    EXPECT_EQ(need_ok(200, parsed(R"({"a": 1})")), parsed(R"({"a": 1})"));
    // An accepted reply without a body becomes an empty object, so callers can look up keys
    // without testing for null.
    EXPECT_EQ(need_ok(204, Json()), Json::object());
    try {
        need_ok(500, parsed(R"({"detail": "down"})"));
        // Reached only when nothing was thrown; without it a need_ok that lets the 500 through
        // would pass the test.
        ADD_FAILURE() << "no error";
    } catch (const DazaError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("down"));
    }
    try {
        // With no "detail" to quote, the error falls back to the general text.
        need_ok(404, Json());
        ADD_FAILURE() << "no error";
    } catch (const DazaError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("The server did not answer"));
    }
    // The language outlives the test, so it is put back.
    set_lang(QStringLiteral("fa"));
}

TEST(FileCap, FollowsTheQuotaOfTheLastSync) {
    // Builds a session with the two places a quota can stand, sync.header and sync.pulse; the
    // pulse is an empty object unless a case gives one.
    auto with_header = [](const Json& header, const Json& pulse = Json::object()) {
        return Json{{"sync", {{"header", header}, {"pulse", pulse}}}};
    };
    struct Case {
        const char* name;
        Json session;
        std::int64_t cap;
    };
    // The quota is cut toward zero first, and a result of zero or less then means unlimited: 0.5
    // and -0.5 both become 0, while 1 is limited. Whatever does not read as a finite number, such
    // as "none", "1e400" or an array, gets the limited cap. The pulse counts only when the header
    // lacks the key; a null in the header is still an entry and hides the pulse's zero.
    const std::vector<Case> cases = {
        {"no sync", Json::object(), CAP_LIMITED},
        {"not an object", Json("x"), CAP_LIMITED},
        {"zero", with_header({{"quota_bytes", 0}}), CAP_UNLIMITED},
        {"minus one", with_header({{"quota_bytes", -1}}), CAP_UNLIMITED},
        {"one", with_header({{"quota_bytes", 1}}), CAP_LIMITED},
        {"half cuts to zero", with_header({{"quota_bytes", 0.5}}), CAP_UNLIMITED},
        {"minus a half cuts to zero", with_header({{"quota_bytes", -0.5}}), CAP_UNLIMITED},
        {"text zero", with_header({{"quota_bytes", " 0 "}}), CAP_UNLIMITED},
        {"text exponent", with_header({{"quota_bytes", "5e9"}}), CAP_LIMITED},
        {"text without a number", with_header({{"quota_bytes", "none"}}), CAP_LIMITED},
        {"header null beats pulse zero", with_header({{"quota_bytes", nullptr}}, {{"quota_bytes", 0}}), CAP_LIMITED},
        {"header without the key, pulse zero", with_header({{"level", 1}}, {{"quota_bytes", 0}}), CAP_UNLIMITED},
        {"false reads as zero", with_header({{"quota_bytes", false}}), CAP_UNLIMITED},
        {"true reads as one", with_header({{"quota_bytes", true}}), CAP_LIMITED},
        {"10^400 is not finite", Json{{"sync", {{"header", {{"quota_bytes", "1e400"}}}}}}, CAP_LIMITED},
        {"an array", with_header({{"quota_bytes", Json::array({0})}}), CAP_LIMITED},
    };
    for (const Case& c : cases) EXPECT_EQ(file_cap_bytes(c.session), c.cap) << c.name;
    // Unlimited is a finite cap too: 209,715,200 bytes, four times the 52,428,800 of the limited
    // one.
    EXPECT_EQ(CAP_UNLIMITED, 200LL * 1024 * 1024);
    EXPECT_EQ(CAP_LIMITED, 50LL * 1024 * 1024);
}

TEST(AwgView, SummaryAndConfiguration) {
    // Carries the word PrivateKey, which the text needs to be held; the case with only an Address
    // line is the counterpart.
    const std::string conf = "[Interface]\nPrivateKey = abc\n";
    const QString dot = QString::fromUtf8(" · ");
    struct Case {
        const char* name;
        Json body;
        QString summary;
        QString conf;
    };
    // Only a boolean true yields "ok"; 1 and "true" yield nothing, and neither does a node in
    // capitals. A limit is skipped when null or empty but shown when 0, so an unused account still
    // reads "used_bytes 0". Values are cut rather than dropped when too long: 30 characters become
    // 24, and a message of 200 becomes 180.
    const std::vector<Case> cases = {
        {"full reply", Json{{"ok", true}, {"node", "tr"}, {"expires", "2025-01-01"}, {"used_bytes", 0}, {"conf", conf}},
         "ok" + dot + "tr" + dot + "expires 2025-01-01" + dot + "used_bytes 0", qs(conf)},
        {"ok as 1 or text, node in capitals", Json{{"ok", 1}, {"node", "DE"}}, "", ""},
        {"ok as text", Json{{"ok", "true"}}, "", ""},
        {"null and empty limits left out, zero shown", Json{{"limit_bytes", nullptr}, {"expires", ""}, {"used_bytes", 0}},
         "used_bytes 0", ""},
        {"long value cut to 24", Json{{"expires", std::string(30, '9')}}, "expires " + QString(24, QLatin1Char('9')), ""},
        {"message with an address left out", Json{{"detail", "see https://x"}}, "", ""},
        {"message with the key word left out", Json{{"message", "PrivateKey leaked"}}, "", ""},
        {"long message cut to 180", Json{{"detail", std::string(200, 'm')}}, QString(180, QLatin1Char('m')), ""},
        {"conf without PrivateKey is not held", Json{{"ok", true}, {"conf", "[Interface]\nAddress = x"}}, "ok", ""},
        {"not an object", Json::array(), "", ""},
    };
    for (const Case& c : cases) {
        const auto [summary, held] = awg_view(c.body);
        EXPECT_EQ(summary, c.summary) << c.name;
        EXPECT_EQ(held, c.conf) << c.name;
    }
}

TEST(PretestLinkParts, HostAndPortTable) {
    struct Case {
        const char* link;
        const char* host;  // nullptr: no match
        const char* port;
    };
    // Both patterns need the "@". The host may follow an opening bracket and ends at the first
    // colon, so "[fe80::1]" gives "fe80". A port stops after five digits, which turns 1234567 into
    // 12345, and a single digit is no match.
    const std::vector<Case> cases = {
        {"vless://id@example.org:443?type=ws#x", "example.org", "443"},
        {"vless://id@[fe80::1]:443", "fe80", nullptr},          // brackets holding ":": no port
        {"vless://id@[box]:443", "box", "443"},
        {"vless://example.org:443", nullptr, nullptr},          // no "@"
        {"vless://id@example.org:4", "example.org", nullptr},   // one-digit port
        {"vless://id@example.org:1234567", "example.org", "12345"},
        {"vmess://eyJhZGQiOiJ4In0=", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const QString link = QString::fromUtf8(c.link);
        const auto h = _HOST().match(link);
        const auto p = _PORT().match(link);
        // A missing match and a nullptr in the table both turn into an empty QString, so they
        // compare equal.
        EXPECT_EQ(h.hasMatch() ? h.captured(1) : QString(), c.host ? QString::fromUtf8(c.host) : QString()) << c.link;
        EXPECT_EQ(p.hasMatch() ? p.captured(1) : QString(), c.port ? QString::fromUtf8(c.port) : QString()) << c.link;
    }
    EXPECT_EQ(_PROXY_PORTS(), (QSet<int>{1080, 3128, 8118}));
}

TEST(PretestLines, FastestAndDigits) {
    // The number is the time in ms, with -1 for a route that did not answer; a plain minimum would
    // therefore pick the dead route A.
    const QList<PretestRow> rows = {{"A", "fi:ws", -1}, {"B", "fi:grpc", 84}, {"C", "tr:reality", 84}, {"D", "x", 0}};
    EXPECT_EQ(fastest(rows), 3);  // 0 ms can win
    EXPECT_EQ(fastest(rows.mid(0, 3)), 1);  // a tie goes to the earlier row
    // With no answer at all there is no winner, and -1 stands for "no row", the same as for an
    // empty list.
    EXPECT_EQ(fastest({{"A", "a", -1}}), -1);
    EXPECT_EQ(fastest({}), -1);
    set_lang(QStringLiteral("en"));
    EXPECT_EQ(pretest_text(rows.mid(0, 2)), QStringLiteral("A: No answer\nB: 84 ms"));
    set_lang(QStringLiteral("fa"));
    // Persian changes the digits of the time, but the name and "ms" stay Latin.
    EXPECT_EQ(pretest_text(rows.mid(1, 1)), QString::fromUtf8("B: ۸۴ ms"));
    EXPECT_EQ(pretest_text(rows.mid(0, 1)), QString::fromUtf8("A: جواب نداد"));
}

}  // namespace

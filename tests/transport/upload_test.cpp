#include "transport/http.h"

#include "lang/i18n.h"
#include "standin/standin.h"
#include "transport/errors.h"
#include "transport/reply.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using daza::Json;
using daza::standin::Answer;
using daza::standin::Options;
using daza::standin::StandIn;
using daza::standin::TestAuthority;

namespace {

struct NameCase {
    const char* name;
    QString in;
    QString out;
};

TEST(SafeName, CleansFileNamesForTheFormBody) {
    const QString persian = QStringLiteral(u"گزارش\u200cها ۱۴۰۳.pdf");
    // 96 letters plus ".txt" make 100 characters, so the cut at 80 leaves only letters and drops
    // the extension.
    const QString hundred = QString(96, QLatin1Char('a')) + QStringLiteral(".txt");
    // One code point but two UTF-16 units in a QString: 90 of them are 180 units, and the expected
    // 80 are 160. Counting units instead would keep only 40.
    const QString emoji = QStringLiteral(u"\U0001F600");
    const std::vector<NameCase> cases = {
        {"no value", QString(), QStringLiteral("file.bin")},
        {"empty", QStringLiteral(""), QStringLiteral("file.bin")},
        {"single slash", QStringLiteral("/"), QStringLiteral("_")},
        {"five breaking characters", QStringLiteral("a/b\\c\"d\re\nf"), QStringLiteral("a_b_c_d_e_f")},
        {"relative path keeps its dots", QStringLiteral("../../etc/passwd"), QStringLiteral(".._.._etc_passwd")},
        {"other characters pass", QStringLiteral("a:b\tc*?<>|.txt"), QStringLiteral("a:b\tc*?<>|.txt")},
        {"persian name unchanged", persian, persian},
        {"cut to 80 even through the extension", hundred, QString(80, QLatin1Char('a'))},
        {"80 counted in code points", emoji.repeated(90), emoji.repeated(80)},
        {"only breaking characters", QStringLiteral("\r\n"), QStringLiteral("__")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(daza::_safe_name(c.in), c.out);
    }
}

// A form body laid out as the service client builds it.
QByteArray form_body(const QByteArray& boundary, const QByteArray& file, const QString& name) {
    const QByteArray crlf("\r\n");
    QByteArray b;
    auto field = [&](const char* n, const QByteArray& v) {
        // The empty line ends the part's headers. The CRLF after the value belongs to the next
        // delimiter, so a parser must not count it as part of the value.
        b += "--" + boundary + crlf + "Content-Disposition: form-data; name=\"" + n + "\"" + crlf + crlf + v + crlf;
    };
    field("mark", "velk-v-daza-desk01");
    field("mid", "3BD7FA860C2FD9C88D99BE50F5091962");
    field("key", "");
    field("to", "sara");
    field("name", daza::_safe_name(name).toUtf8());
    b += "--" + boundary + crlf + "Content-Disposition: form-data; name=\"file\"; filename=\"" +
         daza::_safe_name(name).toUtf8() + "\"" + crlf + "Content-Type: application/octet-stream" + crlf + crlf;
    b += file;
    // This CRLF also belongs to the delimiter, so the file's own bytes end just before it, and the
    // trailing "--" marks the end of the form.
    b += crlf + "--" + boundary + "--" + crlf;
    return b;
}

std::shared_ptr<TestAuthority> authority() {
    // Created on first use and then shared, so the server's certificates and the client's CA file
    // come from the same authority in every test.
    static std::shared_ptr<TestAuthority> a = std::make_shared<TestAuthority>();
    return a;
}

class Upload : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // The client has to trust the test authority before an HTTPS request can succeed; the
        // plain HTTP runs set it too and simply do not need it.
        daza::set_test_ca_file(QString::fromStdString(authority()->ca_file()));
        Options o;
        o.tls = GetParam();
        o.authority = authority();
        o.with_routes = false;
        server = std::make_unique<StandIn>(o);
        ASSERT_TRUE(server->start());
    }
    void TearDown() override {
        // The handler installed by a test captures that test's local counter by reference, so it
        // must not outlive the test body.
        daza::set_auth_drop({});
        daza::set_test_ca_file(QString());
    }
    // Owned by the fixture, which GoogleTest builds anew for each test and parameter, so scripted
    // answers and recorded requests do not carry over.
    std::unique_ptr<StandIn> server;
};

INSTANTIATE_TEST_SUITE_P(HttpAndHttps, Upload, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Https" : "Http"; });

TEST_P(Upload, TheServerReceivesTheFormByteForByte) {
    const QByteArray boundary = "----VelkV" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    // Nine characters of "----VelkV" plus the 32 hex digits that Id128 gives without braces or
    // dashes.
    ASSERT_EQ(boundary.size(), 41);
    // Every byte value, and line breaks and dashes inside the file.
    QByteArray file;
    // Includes the zero byte, so a step that handled the body as a C string would cut it short at
    // the start of the file.
    for (int i = 0; i < 256; ++i) file += static_cast<char>(i);
    file += "\r\n\r\n--\r\n";
    file += QByteArray(3 * 1024 * 1024, 'z');  // large enough for libcurl to want a 100-continue round trip
    const QByteArray body = form_body(boundary, file, QStringLiteral(u"سند \"نهایی\"/v2.bin"));
    const QString type = QStringLiteral("multipart/form-data; boundary=") + QString::fromLatin1(boundary);
    server->script("/api/files/send", Answer::json(200, {{"ok", true}, {"id", "f_02"}}));

    daza::Reply r = daza::_post_raw(server->url("/api/files/send"), body, type, 10);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.payload, (Json{{"ok", true}, {"id", "f_02"}}));

    auto got = server->last("/api/files/send");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->method, "POST");
    // Compared through EXPECT_TRUE with a size message, because EXPECT_EQ would print about 3 MiB
    // of binary data on a mismatch.
    EXPECT_TRUE(got->body == body.toStdString()) << "received " << got->body.size() << " bytes of " << body.size();
    EXPECT_EQ(got->header("Content-Type"), type.toStdString());
    // Guards against a second type being sent beside the caller's, which would leave the boundary
    // ambiguous.
    EXPECT_EQ(got->header_count("Content-Type"), 1);
    EXPECT_EQ(got->header("Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(got->header("User-Agent"), "VelkV-Daza/1.6.2");
    EXPECT_EQ(got->header("Accept"), "application/json");
    // With this header the client would pause before the body, waiting for the server's interim
    // answer.
    EXPECT_FALSE(got->has_header("Expect"));
    auto fields = daza::standin::multipart_fields(*got);
    // Both quotes and the slash became underscores, so two stand together before "v2": one from
    // the closing quote, one from the slash. The Persian letters and the space are unchanged.
    EXPECT_EQ(fields["name"], "\xD8\xB3\xD9\x86\xD8\xAF _\xD9\x86\xD9\x87\xD8\xA7\xDB\x8C\xDB\x8C_\x5Fv2.bin");
    EXPECT_TRUE(fields["file"] == file.toStdString()) << "file part of " << fields["file"].size() << " bytes";
}

// One scripted answer with its expected outcome: payload is empty when the body is not JSON, and
// drops is how often the sign-out handler must run for that single request.
struct ReplyCase {
    const char* name;
    Answer answer;
    int status;
    std::optional<Json> payload;
    int drops;
};

TEST_P(Upload, RepliesComeBackAsPairsAndTheSignOutRuleAlwaysApplies) {
    std::atomic<int> drops{0};
    daza::set_auth_drop([&] { ++drops; });
    // The handler runs for a 401 whatever its body, but for a 403 only when need_login is set. A
    // top-level array is wrapped in an object, so [1, 2] arrives under "items", and an HTML body
    // still reports its 502 status.
    const std::vector<ReplyCase> cases = {
        {"401 although the key part was empty", Answer::json(401, {{"detail", "x"}}), 401, Json{{"detail", "x"}}, 1},
        {"403 with need_login", Answer::json(403, {{"need_login", true}}), 403, Json{{"need_login", true}}, 1},
        {"403 without need_login", Answer::json(403, {{"detail", "no"}}), 403, Json{{"detail", "no"}}, 0},
        {"413 too large", Answer::json(413, {{"detail", "too big"}}), 413, Json{{"detail", "too big"}}, 0},
        {"array as items", Answer::text(200, "[1, 2]"), 200, Json{{"items", {1, 2}}}, 0},
        {"html error page", Answer::text(502, "<html/>", "text/html"), 502, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler stays installed for the whole loop, so the count has to restart for each
        // case.
        drops = 0;
        server->script("/api/files/send", c.answer);
        daza::Reply r = daza::_post_raw(server->url("/api/files/send"), QByteArray("--b--\r\n"),
                                        QStringLiteral("multipart/form-data; boundary=b"), 5);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.payload, c.payload);
        EXPECT_EQ(drops.load(), c.drops);
    }
}

TEST_P(Upload, AStalledReplyFailsWithNetDown) {
    // The padding makes the body far longer than the five bytes allowed through, so the reply
    // cannot be complete when it stalls.
    Answer stalled = Answer::json(200, {{"ok", true}, {"pad", std::string(100, 'p')}});
    stalled.stall_after_bytes = 5;
    server->script("/api/files/send", stalled);
    try {
        daza::_post_raw(server->url("/api/files/send"), QByteArray("x"), QStringLiteral("text/plain"), 0.5);
        ADD_FAILURE() << "no failure";
    } catch (const daza::DazaError& e) {
        // Compared with the translated text, so the check holds in whichever language is active.
        EXPECT_EQ(e.text(), daza::t("net_down"));
    }
    // ADD_FAILURE does not leave the test, so this also runs when no error was thrown, and the
    // held answer is let go before the fixture destroys the server.
    server->release_stalls();
}

}  // namespace

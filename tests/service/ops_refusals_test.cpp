// What is refused before anything is sent, and the multipart upload byte for byte.
#include <QRegularExpression>
#include <functional>
#include <optional>

#include "service/ops_assistant.h"
#include "service/ops_files.h"
#include "service/ops_shop.h"
#include "service_fixture.h"
#include "lang/i18n.h"
#include "transport/constants.h"
#include "transport/errors.h"

using namespace daza;
using daza::standin::Answer;
using daza::test::ServiceTest;
using daza::test::failure_of;
using daza::test::q;

namespace {

// The suite adds nothing to ServiceTest, so every test here starts signed out with a fresh server
// and the single account "ann".
class Refusals : public ServiceTest {};

}  // namespace

// Each case must throw a DazaError before a request goes out, and failure_of hands back its text.
// A call that went through would give an empty text and fail the comparison.
TEST_F(Refusals, BadInputIsRefusedWithoutARequest) {
    sign_in_as_ann();
    // Five bytes fit the default cap, so the package cases fail on name or type alone, yet they
    // exceed the one-byte cap that a limit of 0 becomes.
    const QByteArray small("hello");
    struct Case {
        const char* name;
        std::function<void()> call;
        QString text;
    };
    // Two rows pin the order of the checks: an empty id with 0 gold reports the id, and 11 bytes
    // named x.apk under a limit of 10 report the blocked package, not the size. The package checks
    // ignore letter case in both the name and the type.
    const Case cases[] = {
        {"gold to nobody", [&] { gold_gift(*api, q("  @ "), 5, q("k")); }, t("wallet_bad_id")},
        {"gold to a bad id", [&] { gold_gift(*api, q("sa ra!"), 5, q("k")); }, t("wallet_bad_id")},
        {"gold to a null id", [&] { gold_gift(*api, std::nullopt, 5, q("k")); }, t("wallet_bad_id")},
        {"no gold", [&] { gold_gift(*api, q("sara"), 0, q("k")); }, t("wallet_need_n")},
        {"less than no gold", [&] { gold_gift(*api, q("sara"), -3, q("k")); }, t("wallet_need_n")},
        {"the id is judged first", [&] { gold_gift(*api, q(""), 0, q("k")); }, t("wallet_bad_id")},
        {"assistant file one byte over", [&] { assistant_upload(*api, q("a.pdf"), 2000001); }, t("assistant_big")},
        {"package by name", [&] { file_upload(*api, q("sara"), q("Setup.APK"), small); }, t("file_blocked")},
        {"package by type",
         [&] { file_upload(*api, q("sara"), q("setup.bin"), small, q("Application/Vnd.Android.Package-Archive")); },
         t("file_blocked")},
        {"package over the cap is still a package",
         [&] { file_upload(*api, q("sara"), q("x.apk"), QByteArray(11, 'x'), std::nullopt, 10); }, t("file_blocked")},
        {"package announced", [&] { file_send(*api, q("sara"), q("game.Apk")); }, t("file_blocked")},
        {"no bytes", [&] { file_upload(*api, q("sara"), q("a.txt"), std::nullopt); }, t("file_big")},
        {"over a small cap", [&] { file_upload(*api, q("sara"), q("a.txt"), QByteArray(11, 'x'), q("text/plain"), 10); },
         t("file_big")},
        {"no limit allows one byte", [&] { file_upload(*api, q("sara"), q("a.txt"), small, q("text/plain"), 0); },
         t("file_big")},
        {"vuzor signed out", [&] {
             // Removing the key signs the client out for the rest of the table, and the report
             // case below depends on that. Cases that need a signed-in user must stand above this
             // one.
             api->session_remove("key");
             vuzor(*api, q("hi"));
         },
         q("Enter with your Velk V account first.")},
        {"report signed out", [&] { report(*api, q("hi"), q("vpn")); }, q("Enter first, then send the report.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, so the emptiness check below speaks for this call alone.
        server->clear_received();
        EXPECT_EQ(failure_of(c.call), c.text);
        EXPECT_TRUE(server->received().empty());
    }
}

TEST_F(Refusals, TheDefaultCapRefusesOneByteMoreThanFiftyMegabytes) {
    sign_in_as_ann();
    // No limit is passed below, so the default cap of 52428800 applies and this buffer of 52428801
    // bytes is just over it.
    const QByteArray over(static_cast<int>(UPLOAD_DEFAULT_CAP) + 1, 'x');
    EXPECT_EQ(failure_of([&] { file_upload(*api, q("sara"), q("big.bin"), over); }), t("file_big"));
    EXPECT_TRUE(server->received().empty());
}

// A pure function, so no fixture is needed. Limits are clamped to 1..209715200: -5 becomes 1 and
// 209715201 becomes 209715200. A missing limit gives the smallest cap, not the default one.
TEST(UploadCap, LimitsBecomeCapsBetweenOneByteAndTwoHundredMegabytes) {
    struct Case {
        std::optional<std::int64_t> limit;
        std::int64_t cap;
    } cases[] = {
        {std::nullopt, 1},
        {0, 1},
        {-5, 1},
        {1, 1},
        {UPLOAD_DEFAULT_CAP, 52428800},
        {209715200, 209715200},
        {209715201, 209715200},
        {std::int64_t{300} * 1024 * 1024, 209715200},
        {INT64_MAX, 209715200},
    };
    // The -999 only labels the row without a limit in a failure message.
    for (const auto& c : cases) EXPECT_EQ(upload_cap(c.limit), c.cap) << c.limit.value_or(-999);
}

TEST_F(Refusals, AFileOfExactlyTheCapIsSent) {
    sign_in_as_ann();
    // The cap is inclusive: 10 bytes under a limit of 10 go out, while 11 bytes are refused in the
    // table above.
    const Reply r = file_upload(*api, q("sara"), q("ten.bin"), QByteArray(10, 'x'), q("text/plain"), 10);
    EXPECT_EQ(r.status, 200);
    ASSERT_EQ(server->received().size(), 1u);
    EXPECT_EQ(standin::multipart_fields(server->received()[0])["file"], std::string(10, 'x'));
}

TEST_F(Refusals, AnEmptyFileIsSentNotRefused) {
    // Only a missing file is "no bytes"; an empty one is an ordinary file under any cap.
    sign_in_as_ann();
    // QByteArray() is null to Qt, but the optional around it still holds a value, unlike
    // std::nullopt. An empty result from failure_of means nothing was thrown.
    EXPECT_EQ(failure_of([&] { file_upload(*api, q("sara"), q("empty.txt"), QByteArray()); }), QString());
    ASSERT_EQ(server->received().size(), 1u);
    const auto parts = standin::multipart_fields(server->received()[0]);
    EXPECT_EQ(parts.at("name"), "empty.txt");
    EXPECT_TRUE(parts.at("file").empty());
}

TEST_F(Refusals, AnAssistantFileOfExactlyTheLimitIsAnnounced) {
    sign_in_as_ann();
    // 2000000 passes and 2000001 is refused above, so this limit is inclusive too.
    EXPECT_EQ(assistant_upload(*api, q("notes.pdf"), 2000000).status, 200);
    EXPECT_EQ(server->received().size(), 1u);
}

TEST_F(Refusals, TheUploadFormByteForByte) {
    sign_in_as_ann();
    const std::string key = token_of("ann");
    const std::string mid = ss(api->mid());
    // The explicit length keeps the embedded zero byte from ending the data early. The 31 bytes
    // are the literal's 30 plus its terminating zero.
    QByteArray raw("line one\r\n--not a boundary\r\n\x00\xff", 31);
    // Slash, backslash, quote and line feed in the name each become an underscore, and the CR LF
    // inside the type is dropped, so neither value can break out of its header line.
    const Reply r = file_upload(*api, q("sara-with-a-name-longer-than-thirty-two"), q("a/b\\c\"d\ne.txt"), raw,
                                q("text/pl\r\nain"));
    EXPECT_EQ(r.status, 404);  // no such user: the recipient was cut to 32 characters
    ASSERT_EQ(server->received().size(), 1u);
    const auto got = server->received()[0];
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.target, "/api/files/send");
    EXPECT_EQ(got.header("Accept"), "application/json");

    const std::string type = got.header("Content-Type");
    const std::string lead = "multipart/form-data; boundary=";
    // rfind from position 0 is a prefix test. It has to stop the test on failure, because the
    // boundary is cut out by the length of this prefix.
    ASSERT_EQ(type.rfind(lead, 0), 0u) << type;
    const std::string b = type.substr(lead.size());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^----VelkV[0-9a-f]{32}$")).match(qs(b)).hasMatch()) << b;

    auto part = [](const std::string& b, const std::string& name, const std::string& value) {
        return "--" + b + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    };
    // The order of the parts is checked along with their content. Text parts carry no
    // Content-Type, and the file's bytes go in unescaped, including the line that looks like a
    // delimiter.
    const std::string want = part(b, "mark", ss(MARK)) + part(b, "mid", mid) + part(b, "key", key) +
                             part(b, "to", "sara-with-a-name-longer-than-thi") + part(b, "name", "a_b_c_d_e.txt") + "--" +
                             b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a_b_c_d_e.txt\"\r\n" +
                             "Content-Type: text/plain\r\n\r\n" + raw.toStdString() + "\r\n--" + b + "--\r\n";
    EXPECT_EQ(got.body, want);

    // Another upload, signed out this time: a new boundary, an empty key part, no client part.
    api->session_remove("key");
    server->clear_received();
    file_upload(*api, q("sara"), q(""), QByteArray("x"));
    ASSERT_EQ(server->received().size(), 1u);
    const auto again = server->received()[0];
    const std::string b2 = again.header("Content-Type").substr(lead.size());
    EXPECT_NE(b2, b);
    // A signed-out upload still has its key part, only with an empty value. The JSON requests
    // leave the field out instead.
    EXPECT_NE(again.body.find(part(b2, "key", "")), std::string::npos);
    EXPECT_EQ(again.body.find("name=\"client\""), std::string::npos);
    // An empty file name falls back to file.bin and a missing type to application/octet-stream.
    EXPECT_NE(again.body.find("filename=\"file.bin\"\r\nContent-Type: application/octet-stream\r\n"), std::string::npos);
    // The 8 counts the four characters on each side of the boundary: CR LF and two dashes before
    // it, two dashes and CR LF after it.
    EXPECT_EQ(again.body.substr(again.body.size() - b2.size() - 8), "\r\n--" + b2 + "--\r\n");
}

TEST_F(Refusals, ARefusedUploadSignsOutEvenWithoutAToken) {
    sign_in_as_ann();
    int hooks = 0;
    api->add_signed_out_hook([&] { ++hooks; });
    server->script("/api/files/send", Answer::json(401, {{"detail", "Sign in first."}}));
    // The 401 comes back as a reply rather than an exception, and by then the session has ended
    // and the hook has run exactly once.
    EXPECT_EQ(file_upload(*api, q("sara"), q("a.txt"), QByteArray("x")).status, 401);
    EXPECT_FALSE(api->signed_in());
    EXPECT_EQ(hooks, 1);
}

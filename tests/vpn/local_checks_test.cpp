#include "vpn/local_checks.h"

#include "vpn/core_package.h"
#include "vpn/qstring_print.h"
#include "vpn/loopback_server.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QUuid>

#include <chrono>

using namespace daza;
using daza::test::http_reply;
using daza::test::LoopbackServer;

namespace {
// The port number is copied out before the server's destructor closes the socket, so the caller
// gets a port with no listener. Nothing reserves it, so use it straight away.
int closed_port() {
    LoopbackServer s;  // a port that was free a moment ago
    return s.port();
}
}  // namespace

TEST(PortOpen, TrueForAListenerAndFalseQuicklyForAClosedPort) {
    LoopbackServer s;
    ASSERT_TRUE(s.ok());
    EXPECT_TRUE(_port_open(s.port()));
    int closed = closed_port();
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(_port_open(closed));
    // A refusal on loopback comes at once; the limit catches a probe that sits out a long timeout
    // instead.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(400));
}

TEST(ProbeTunnel, PassesOnlyFor204And200ThroughTheProxy) {
    struct Case {
        int status;
        bool pass;
    } cases[] = {{204, true}, {200, true}, {404, false}, {502, false}};
    for (const auto& c : cases) {
        LoopbackServer proxy(0, http_reply(c.status));
        ASSERT_TRUE(proxy.ok());
        EXPECT_EQ(probe_via_proxy(proxy.port(), 6), c.pass) << c.status;
        // The request went to the proxy as an absolute plain-HTTP address of the check.
        auto reqs = proxy.requests();
        ASSERT_EQ(reqs.size(), 1u);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // starts-with test on the request line.
        EXPECT_EQ(reqs[0].rfind(std::string("GET ") + CHECK_URL + " HTTP/1.1\r\n", 0), 0u) << reqs[0];
    }
}

TEST(ProbeTunnel, FollowsARedirect) {
    LoopbackServer proxy(0, http_reply(302, "Location: http://check.invalid/generate_204\r\n"));
    // Every hop is answered by the same proxy with the redirect: ten hops, then failure.
    EXPECT_FALSE(probe_via_proxy(proxy.port(), 6));
    // The ten include the first request for the check address, not just the redirected ones.
    EXPECT_EQ(proxy.requests().size(), 10u);
    EXPECT_NE(proxy.requests().back().find("GET http://check.invalid/generate_204 "), std::string::npos);
}

TEST(ProbeTunnel, FalseWithoutAProxyAndWhenNoReplyComes) {
    EXPECT_FALSE(probe_via_proxy(closed_port(), 6));
    // This server reads the request, then holds its 204 back for 3000 ms, far beyond the 0.5
    // second limit given to the probe.
    LoopbackServer silent(0, http_reply(204), 3000);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(probe_via_proxy(silent.port(), 0.5));
    // The bound lies below the 3000 ms delay, so a probe that waited for the late 204 would fail
    // here as well.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2500));
}

// One telling word anywhere, in any letter case, replaces the whole line, not just the word. Other
// lines have runs of blanks joined into one and the ends trimmed, then keep their last 180
// characters.
TEST(Redact, HidesLinksAndCredentialWordsAndKeepsTheTail) {
    const QString hidden = QStringLiteral("core note hidden");
    // 320 + 180 = 500 characters, so a correct cut leaves exactly the b's and not one a.
    const QString long_line = QString(320, QLatin1Char('a')) + QString(180, QLatin1Char('b'));
    struct Case {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("error dialing vless://abc@host:443"), hidden},
        {QStringLiteral("user UUID 1234"), hidden},
        {QStringLiteral("bad PublicKey"), hidden},
        {QStringLiteral("Password wrong"), hidden},
        {QStringLiteral("pbk mismatch"), hidden},
        {QStringLiteral("?userid=7"), hidden},
        {QStringLiteral("  two   blanks\tand tab  "), QStringLiteral("two blanks and tab")},
        {long_line, QString(180, QLatin1Char('b'))},
        {QStringLiteral("   "), QString()},
        {QString(), QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(_redact(c.in), c.out) << c.in.toStdString();
    // The cut counts characters, never splitting one in two.
    QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80") + QString(179, QLatin1Char('x'));
    // The input has 181 characters but 182 UTF-16 units, since the emoji takes two. Keeping the
    // last 180 units would leave half an emoji at the front; keeping 180 characters drops just the
    // a.
    EXPECT_EQ(_redact(QStringLiteral("a") + emoji), emoji);
}

TEST(VersionOf, GivesTheFirstLineCutTo56AndCachesIt) {
    daza::test::clear_fake_switches();
    QString core = daza::test::make_core_package();
    setenv("DAZA_FAKE_VERSION", "Xray 1.8.24 (Xray, Penetrates Everything.) 0123456789abcdefghij", 1);
    // The text up to the blank after the bracket is 43 characters, so 13 more fit: 0123456789abc.
    EXPECT_EQ(_version_of(core), QStringLiteral("Xray 1.8.24 (Xray, Penetrates Everything.) 0123456789abc"));
    // The core would now answer differently, so getting the old text again proves it was not asked
    // a second time.
    setenv("DAZA_FAKE_VERSION", "changed", 1);
    EXPECT_EQ(_version_of(core), QStringLiteral("Xray 1.8.24 (Xray, Penetrates Everything.) 0123456789abc"));
    daza::test::clear_fake_switches();
}

TEST(VersionOf, InvalidBytesBecomeOneReplacementPerCutSequence) {
    daza::test::clear_fake_switches();
    // A folder of this run's own: the version is kept per path for the process's life.
    const QString dir = daza::test::temp_root() + QStringLiteral("/odd-") + QUuid::createUuid().toString(QUuid::Id128);
    QString path = dir + QStringLiteral("/xray.exe");
    QDir().mkpath(dir);
    ASSERT_TRUE(QFile::copy(daza::test::fake_core_binary(), path));
    // E2 82 opens a three-byte UTF-8 sequence that never ends, and the pair must become one
    // U+FFFD, not two. The blank after it also stops the hex escape from swallowing the 9.
    setenv("DAZA_FAKE_VERSION", "Xray \xE2\x82 9", 1);
    EXPECT_EQ(_version_of(path), QStringLiteral("Xray \uFFFD 9"));
    daza::test::clear_fake_switches();
}

TEST(VersionOf, AMissingCoreGivesXrayAndThatIsCachedToo) {
    // The random folder name keeps the path out of labels cached by earlier tests.
    const QString dir = daza::test::temp_root() + QStringLiteral("/later-") + QUuid::createUuid().toString(QUuid::Id128);
    QString path = dir + QStringLiteral("/xray.exe");
    EXPECT_EQ(_version_of(path), QStringLiteral("Xray"));
    // The core appearing afterwards is not asked: the label was kept.
    QDir().mkpath(dir);
    ASSERT_TRUE(QFile::copy(daza::test::fake_core_binary(), path));
    EXPECT_EQ(_version_of(path), QStringLiteral("Xray"));
}

TEST(VersionOf, AFailingCoreGivesXray) {
    QString path = daza::test::temp_root() + QStringLiteral("/failing.sh");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script prints a believable version but exits with 1, so the exit code has to outweigh
    // the output.
    f.write("#!/bin/sh\necho 'Xray 9'\nexit 1\n");
    // Closing flushes the script to disk, and Linux refuses to execute a file that is still open
    // for writing.
    f.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(_version_of(path), QStringLiteral("Xray"));
}

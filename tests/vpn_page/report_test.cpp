// The problem report of the VPN page, sent to the local stand-in service.
#include "base/text.h"
#include "fake_engine.h"
#include "fake_window.h"
#include "lang/i18n.h"
#include "standin/standin.h"
#include "test_env.h"
#include "vpn_page/vpn_page.h"

#include <QLineEdit>
#include <QPushButton>
#include "vpn/qstring_print.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace daza;
using daza::test::FakeEngine;
using daza::test::FakeWindow;

namespace {

// Types into the page's report box, clicks send, and checks both what the service stored and what
// the user sees. SetUp puts the server's address in DAZA_BASE_OVERRIDE before it builds the window
// and the page. A click may start a job, so tests call settle() before they read the status, the
// box or the stored feedback. TearDown settles too, then drops page, window and server in that
// order, because the page was given a raw pointer to the window.
struct ReportTest : ::testing::Test {
    void SetUp() override {
        test::fresh_appdata();
        set_lang(QStringLiteral("en"));
        server = std::make_unique<standin::StandIn>();
        ASSERT_TRUE(server->start());
        setenv("DAZA_BASE_OVERRIDE", server->origin().c_str(), 1);
        desk = std::make_unique<FakeWindow>();
        page = std::make_unique<VpnPage>(desk.get(), &engine);
    }
    void TearDown() override {
        desk->settle();
        page.reset();
        desk.reset();
        server.reset();
        unsetenv("DAZA_BASE_OVERRIDE");
        set_lang(QStringLiteral("fa"));
    }
    void sign_in() { desk->client->login(QStringLiteral("ali"), QStringLiteral("ali-demo-pass")); }
    // Returns a copy made under the server's mutex, so a test can look through it after the lock
    // is released.
    std::vector<Json> feedback() {
        std::lock_guard<std::mutex> lock(server->state().mutex);
        return server->state().feedback;
    }
    // With no status shown yet this gives an empty text and false, so a comparison fails instead
    // of last() being called on an empty list.
    QPair<QString, bool> last_status() const {
        return desk->statuses.isEmpty() ? QPair<QString, bool>() : desk->statuses.last();
    }

    FakeEngine engine;
    std::unique_ptr<standin::StandIn> server;
    std::unique_ptr<FakeWindow> desk;
    std::unique_ptr<VpnPage> page;
};

TEST_F(ReportTest, BlankTextDoesNothing) {
    sign_in();
    page->report_box->setText(QStringLiteral("   "));
    page->send->click();
    EXPECT_EQ(desk->started, 0);
    EXPECT_EQ(desk->gates, 0);
    EXPECT_TRUE(desk->statuses.isEmpty());
}

TEST_F(ReportTest, SignedOutOpensTheCardAndKeepsTheText) {
    page->report_box->setText(QStringLiteral("no tunnel"));
    page->send->click();
    EXPECT_EQ(desk->gates, 1);
    EXPECT_EQ(desk->started, 0);
    EXPECT_TRUE(desk->statuses.isEmpty());
    EXPECT_EQ(page->report_box->text(), QStringLiteral("no tunnel"));
}

TEST_F(ReportTest, SentWithTheFirst240OfTheCoreErrorAndTheBoxCleared) {
    sign_in();
    // "é" takes two bytes in UTF-8, so a cut at 240 bytes would keep 120 letters and fail the
    // comparison below: the limit counts characters.
    const QString error = QString::fromUtf8("é").repeated(250);
    engine.state.last_error = error;
    page->report_box->setText(QStringLiteral("  no tunnel at all  "));
    page->send->click();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(last_status(), qMakePair(QStringLiteral("Sent. The desk on the phone can see it."), false));
    EXPECT_TRUE(page->report_box->text().isEmpty());
    const std::vector<Json> got = feedback();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["kind"], "vpn");
    EXPECT_EQ(qs(got[0]["text"].get<std::string>()), QStringLiteral("no tunnel at all\ncore: ") + first_chars(error, 240));
}

TEST_F(ReportTest, TheClientCutsTheBodyTo800Characters) {
    sign_in();
    engine.state.last_error = QStringLiteral("dial failed");
    // 795 typed letters and the 18 characters of the line break and "core: dial failed" make 813.
    // The cut to 800 leaves five of the 18, the line break and "core".
    const QString typed = QString::fromUtf8("ش").repeated(795);
    page->report_box->setText(typed);
    page->send->click();
    ASSERT_TRUE(desk->settle());
    const std::vector<Json> got = feedback();
    ASSERT_EQ(got.size(), 1u);
    const QString sent = qs(got[0]["text"].get<std::string>());
    EXPECT_EQ(char_count(sent), 800);
    EXPECT_EQ(sent, first_chars(typed + QStringLiteral("\ncore: dial failed"), 800));
}

TEST_F(ReportTest, AFailureKeepsTheTextForAnotherTry) {
    sign_in();
    server->script("/api/agent/feedback", standin::Answer::json(503, {{"detail", "Support is asleep."}}));
    page->report_box->setText(QStringLiteral("no tunnel"));
    page->send->click();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(last_status(), qMakePair(QStringLiteral("Support is asleep."), true));
    EXPECT_EQ(page->report_box->text(), QStringLiteral("no tunnel"));

    // An empty body has no detail to show, so the page uses its own sentence with the code. The
    // text is still in the box, so the second click needs no typing.
    server->script("/api/agent/feedback", standin::Answer::empty(500));
    page->send->click();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(last_status(), qMakePair(QStringLiteral("The report did not land (500)."), true));
    EXPECT_EQ(page->report_box->text(), QStringLiteral("no tunnel"));
}

}  // namespace

// The invite page: the link (trimmed, copied, as a QR code), the referral figures and
// the way to the daily board.
#include "fake_window.h"
#include "gifts/rewards_page.h"
#include "pages_base/qr.h"
#include "lang/i18n.h"
#include "standin/standin.h"
#include "test_env.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace daza;
using daza::test::FakeWindow;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// The server must be started before its origin is read, and the override is set before the window
// exists and logs in. The clipboard is shared by the whole application, so it is emptied for each
// test.
struct RewardsFixture : ::testing::Test {
    void SetUp() override {
        test::fresh_appdata();
        set_lang(QStringLiteral("en"));
        server = std::make_unique<standin::StandIn>();
        ASSERT_TRUE(server->start());
        setenv("DAZA_BASE_OVERRIDE", server->origin().c_str(), 1);
        desk = std::make_unique<FakeWindow>();
        desk->api().login(QStringLiteral("ali"), QStringLiteral("ali-demo-pass"));
        page = std::make_unique<RewardsPage>(desk.get());
        QApplication::clipboard()->clear();
    }
    // Runs even when an assertion in SetUp stopped it early, hence the null check on the window.
    // Pending work settles while the page still exists; the page then goes before the window whose
    // raw pointer it was given, and the server goes last.
    void TearDown() override {
        if (desk) desk->settle();
        page.reset();
        desk.reset();
        server.reset();
        unsetenv("DAZA_BASE_OVERRIDE");
        // The hook is static and outlives the page. A lambda left in it could hold a reference to
        // a local of a finished test.
        RewardsPage::show_qr = show_invite_qr;
        set_lang(QStringLiteral("fa"));
    }
    // A failed assertion here returns from this helper only; the calling test carries on with its
    // next line.
    void show() {
        page->on_show();
        ASSERT_TRUE(desk->settle());
    }
    void invite(int status, const char* body) {
        server->script("/api/phone/invite", standin::Answer::json(status, Json::parse(body)));
    }
    void figures(int status, const char* body) {
        server->script("/api/referral/stats", standin::Answer::json(status, Json::parse(body)));
    }
    std::unique_ptr<standin::StandIn> server;
    std::unique_ptr<FakeWindow> desk;
    std::unique_ptr<RewardsPage> page;
};

using RewardsPageTest = RewardsFixture;

TEST_F(RewardsPageTest, StartsWaitingWithItsButtonsOff) {
    EXPECT_EQ(page->link->text(), "Building the link…");
    EXPECT_EQ(page->stats->text(), "Reading stats…");
    EXPECT_FALSE(page->copy_btn->isEnabled());
    EXPECT_FALSE(page->qr_btn->isEnabled());
    EXPECT_EQ(page->link->layoutDirection(), Qt::LeftToRight);
    EXPECT_GE(page->link->minimumHeight(), 64);
    // Called directly because a disabled button ignores click(). Without a link both handlers must
    // leave the status and the clipboard alone.
    page->_copy();
    page->_qr();
    EXPECT_EQ(page->status->text(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), "");
}

TEST_F(RewardsPageTest, ShowsTheTrimmedLinkAndTheFigures) {
    invite(200, R"({"link":"  http://127.0.0.1/i/ALI123 \n"})");
    figures(200, R"({"invited":3,"bought":1})");
    // A leftover message, to prove that a successful load clears the status.
    page->status->setText("old");
    show();
    EXPECT_EQ(page->link->text(), "http://127.0.0.1/i/ALI123");
    EXPECT_TRUE(page->copy_btn->isEnabled());
    EXPECT_TRUE(page->qr_btn->isEnabled());
    // The answer has no pending count, so it shows as 0; it is not worked out as 3 - 1 = 2.
    EXPECT_EQ(page->stats->text(), "Invited: 3 · Bought: 1 · Pending: 0");
    EXPECT_EQ(page->status->text(), "");

    page->copy_btn->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "http://127.0.0.1/i/ALI123");
    EXPECT_EQ(page->status->text(), "Copied");

    set_lang(QStringLiteral("fa"));
    // The page is shown again so that the figures are written anew, now with Persian words and
    // digits.
    show();
    EXPECT_EQ(page->stats->text(), u("دعوت: ۳ · خرید: ۱ · در انتظار: ۰"));
}

TEST_F(RewardsPageTest, TellsWhyThereIsNoLink) {
    struct Case {
        int status;
        const char* body;
        QString line;
    };
    // A link that is blank after trimming counts as missing. A detail text from the server
    // replaces the general message, and a 500 is a failure even when its body carries a link.
    const std::vector<Case> cases = {
        {200, R"({"link":""})", "The invite link was not built"},
        {200, R"({"link":"   "})", "The invite link was not built"},
        {200, R"({"detail":"Add a phone first"})", "Add a phone first"},
        {200, "[1,2]", "The invite link was not built"},
        {500, R"({"link":"http://127.0.0.1/i/X","detail":"Try later"})", "Try later"},
    };
    for (const Case& c : cases) {
        // A good load first, so the failure has something to take away.
        server->clear_scripts();
        show();
        ASSERT_TRUE(page->copy_btn->isEnabled());
        invite(c.status, c.body);
        // Unlike a good load, a failed link leaves the status untouched.
        page->status->setText("kept");
        show();
        EXPECT_EQ(page->link->text(), c.line) << c.body;
        EXPECT_FALSE(page->copy_btn->isEnabled());
        EXPECT_FALSE(page->qr_btn->isEnabled());
        EXPECT_EQ(page->status->text(), "kept");
        // Had the earlier link been retained, this direct call would change the status to
        // "Copied".
        page->_copy();
        EXPECT_EQ(page->status->text(), "kept");
    }
}

TEST_F(RewardsPageTest, FiguresFailOnTheirOwn) {
    struct Case {
        int status;
        const char* body;
        QString line;
    };
    // 501 and 404 both read as "Soon". Other failures show the server's detail, or a general line
    // when there is none.
    const std::vector<Case> cases = {
        {501, "{}", "Soon"},
        {404, "{}", "Soon"},
        {500, "{}", "The server did not answer"},
        {503, R"({"detail":"Busy"})", "Busy"},
    };
    for (const Case& c : cases) {
        figures(c.status, c.body);
        show();
        EXPECT_EQ(page->stats->text(), c.line) << c.status;
        // The link request still gets its normal answer, so copying stays possible whatever
        // happens to the figures.
        EXPECT_TRUE(page->copy_btn->isEnabled());
    }
}

TEST_F(RewardsPageTest, AnUnreachableServiceLeavesTheLoadingTexts) {
    show();
    // Remembered now, because the label goes back to its loading text once the server is gone.
    const QString link = page->link->text();
    server->stop();
    show();
    EXPECT_EQ(page->status->text(), t("net_down"));
    EXPECT_EQ(page->link->text(), "Building the link…");
    EXPECT_EQ(page->stats->text(), "Reading stats…");
    // The previous link still serves.
    EXPECT_TRUE(page->copy_btn->isEnabled());
    page->_copy();
    EXPECT_EQ(QApplication::clipboard()->text(), link);
}

TEST_F(RewardsPageTest, QrShowsTheLinkOrCopiesItWhenItCannot) {
    invite(200, R"({"link":" http://127.0.0.1/i/ALI123 "})");
    show();
    QString shown;
    // Returning true reports that the code was shown, so the page must not fall back to the
    // clipboard.
    RewardsPage::show_qr = [&shown](QWidget*, const QString& text) {
        shown = text;
        return true;
    };
    page->qr_btn->click();
    EXPECT_EQ(shown, "http://127.0.0.1/i/ALI123");
    EXPECT_EQ(page->status->text(), "QR code");
    EXPECT_EQ(QApplication::clipboard()->text(), "");

    // Returning false takes the fallback: the same trimmed link is copied and the status says so.
    RewardsPage::show_qr = [](QWidget*, const QString&) { return false; };
    page->qr_btn->click();
    EXPECT_EQ(page->status->text(), "The QR library is not on this Windows; the link was copied");
    EXPECT_EQ(QApplication::clipboard()->text(), "http://127.0.0.1/i/ALI123");
}

TEST_F(RewardsPageTest, SignedOutAsksForASignInAndFetchesNothing) {
    // A null key in the session makes the page treat the user as signed out.
    desk->api().session_set("key", Json());
    server->clear_received();
    page->on_show();
    EXPECT_EQ(desk->gates, 1);
    EXPECT_EQ(page->status->text(), t("need_login"));
    // The sign-in check comes before any loading, so no work is started.
    EXPECT_EQ(desk->started, 0);
}

TEST_F(RewardsPageTest, DailyButtonOpensTheBoard) {
    page->daily_btn->click();
    // Comparing the whole list also proves that the click opened one page and no other.
    EXPECT_EQ(desk->pages, QStringList{"daily"});
}

}  // namespace

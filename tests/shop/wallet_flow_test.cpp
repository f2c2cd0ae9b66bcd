// The wallet page against the local stand-in: the load, conversions, a gold receipt and a
// gift retried after the service could not be reached.
#include "shop/wallet_page.h"

#include "fake_window.h"
#include "lang/i18n.h"
#include "standin.h"
#include "test_env.h"
#include "transport/data_dir.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace daza;
using standin::StandIn;

namespace {

// Runs the wallet page against a live local service, from button press to request to repainted
// label. The service's address goes into DAZA_BASE_OVERRIDE before the window and page exist, and
// a key and username are put in the session so that the page counts as signed in. Tests press the
// page's buttons, wait with settle(), then compare three things: what the service received, what
// the labels say and, for gifts, what the session file holds. Amounts build on the demo account of
// 12 gold and 35 silver.
class WalletFlow : public ::testing::Test {
protected:
    void SetUp() override {
        set_lang(QStringLiteral("en"));
        test::fresh_appdata();
        ASSERT_TRUE(server.start());
        setenv("DAZA_BASE_OVERRIDE", server.origin().c_str(), 1);
        desk = std::make_unique<test::FakeWindow>();
        desk->api().session_set("key", Json("tok_ali_7f3c9a1e"));
        desk->api().session_set("username", Json("ali"));
        page = std::make_unique<WalletPage>(desk.get());
    }
    // Runs even when SetUp stopped at a failed server start, so desk may still be null here.
    // Running requests are settled while page and service both exist. The page goes before the
    // window because it holds a raw pointer to it.
    void TearDown() override {
        ShopPage::set_file_picker(nullptr);
        if (desk) desk->settle();
        page.reset();
        desk.reset();
        server.stop();
        unsetenv("DAZA_BASE_OVERRIDE");
        set_lang(QStringLiteral("fa"));
    }
    // A failed ASSERT in here leaves only this helper: the test is marked failed but carries on
    // with its next line.
    void settle() { ASSERT_TRUE(desk->settle(15000)); }
    int requests_to(const std::string& path) const {
        int n = 0;
        for (const auto& r : server.received()) n += r.path == path;
        return n;
    }
    // Gives a null Json when nothing was sent to the path or the body was not JSON, so a
    // comparison with an expected value then fails instead of crashing.
    Json last_body(const std::string& path) const {
        auto r = server.last(path);
        return r && r->json() ? *r->json() : Json();
    }
    // Reads the session from disk rather than from the window's memory, so a test sees what would
    // outlive the program. A file that is missing or does not parse gives null.
    Json session_file() {
        QFile f(session_path());
        if (!f.open(QIODevice::ReadOnly)) return Json();
        auto j = parse_strict(f.readAll().toStdString());
        return j ? *j : Json();
    }
    // Makes a file of exactly size bytes: head overwrites the first filler bytes and adds none, so
    // a 2-byte head with size 1500000 still gives 1500000. The name has no extension, which leaves
    // the content as the only sign of the type. The file is closed on return, before the page
    // reads it.
    QString photo(const QByteArray& head, int size) {
        const QString path = dir.filePath(QStringLiteral("p%1").arg(++files));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        QByteArray bytes(size, '\x22');
        bytes.replace(0, head.size(), head);
        f.write(bytes);
        return path;
    }

    StandIn server;
    QTemporaryDir dir;
    int files = 0;
    std::unique_ptr<test::FakeWindow> desk;
    std::unique_ptr<WalletPage> page;
};

}  // namespace

TEST_F(WalletFlow, LoadsWithEveryMovementAsked) {
    page->on_show();
    EXPECT_EQ(page->status->text(), QStringLiteral("Reading the balance…"));
    settle();
    const auto req = server.last("/api/phone/wallet");
    ASSERT_TRUE(req);
    // Looked for in the raw text as well, because the number is too large for a double to hold
    // exactly: a trip through one would give ...904 or an exponent form.
    EXPECT_NE(req->body.find("4611686018427387903"), std::string::npos) << req->body;
    EXPECT_EQ(last_body("/api/phone/wallet")["since"].get<std::int64_t>(), std::int64_t{4611686018427387903});
    EXPECT_EQ(page->balance->text(), QStringLiteral("Balance: 250000\nBalance: 12 gold\nSilver amount: 35"));
    EXPECT_EQ(page->gold->text(), QStringLiteral("Balance: 12 gold"));
    EXPECT_TRUE(page->card_lbl->text().endsWith(QStringLiteral("Each gold = 15000 toman")));
    EXPECT_TRUE(page->status->text().isEmpty());
}

TEST_F(WalletFlow, ConversionResultsStayThroughTheReload) {
    page->on_show();
    settle();
    page->silver->setText(QStringLiteral("7"));
    page->convert_btn->click();
    settle();
    // The 7 typed above is not used: this button sends 10 whatever the silver field holds. The
    // volume button below does read the field.
    EXPECT_EQ(last_body("/api/wallet/convert")["amount"], 10);
    EXPECT_EQ(page->status->text(), QStringLiteral("10 silver became 1 gold"));
    // One request from the first load and one from the reload after the conversion. The result
    // text above therefore survived a complete reload, which on its own leaves the status empty.
    EXPECT_EQ(requests_to("/api/wallet/balance"), 2);
    EXPECT_EQ(desk->syncs, 1);
    EXPECT_TRUE(page->balance->text().contains(QStringLiteral("Silver amount: 25")));

    page->silver->setText(QString::fromUtf8(u8"۲"));
    page->volume_btn->click();
    settle();
    EXPECT_EQ(last_body("/api/wallet/silver-to-volume")["silver"], 2);
    EXPECT_EQ(page->status->text(), QStringLiteral("+2 GB added"));
    EXPECT_EQ(requests_to("/api/wallet/balance"), 3);
}

// The reload after a conversion fails and says so; the next good refresh replaces that
// failure with its own outcome, the fresh balance and a status line of its own.
TEST_F(WalletFlow, AFailedReloadGivesWayToTheNextGoodRefresh) {
    page->on_show();
    settle();
    // Scripted only after the first load has settled, so the one dropped answer falls on the
    // reload that follows the conversion and not on the load itself.
    server.script_once("/api/wallet/balance", standin::Answer::dropped());
    page->convert_btn->click();
    settle();
    ASSERT_EQ(page->status->text(), t("net_down"));

    page->refresh_btn->click();
    EXPECT_EQ(page->status->text(), t("wallet_loading"));
    settle();
    // 35 less the 10 converted: the conversion had gone through on the service, and only the
    // reading of the new balance was lost.
    EXPECT_TRUE(page->balance->text().contains(QStringLiteral("Silver amount: 25")));
    EXPECT_NE(page->status->text(), t("net_down"));
    EXPECT_TRUE(page->status->text().isEmpty()) << page->status->text().toStdString();
}

TEST_F(WalletFlow, VolumeAmounts) {
    struct Case {
        const char* typed;
        int sent;  // 0: nothing sent
    };
    // Persian and Arabic digits count, and so does the Arabic thousands mark; 0 is raised to 1.
    // Letters, exponents, hex, fractions, signs and an 11-digit number are refused whole, never
    // cut to their leading digits. 1000 is more than the account's silver, which does not matter
    // as only the request is checked.
    const Case cases[] = {{"", 1},      {"0", 1},     {u8"۲۵", 25},       {u8"١٬٠٠٠", 1000}, {"abc", 0},
                          {"1O0", 0},   {"5e3", 0},   {"0x10", 0},        {"2.5", 0},        {"-3", 0},
                          {"12345678901", 0}};
    for (const Case& c : cases) {
        // Requests and status are both emptied each round; otherwise an earlier case's body or
        // message could pass for this one's.
        server.clear_received();
        page->status->clear();
        page->silver->setText(QString::fromUtf8(c.typed));
        page->volume_btn->click();
        settle();
        if (c.sent) {
            EXPECT_EQ(last_body("/api/wallet/silver-to-volume")["silver"], c.sent) << c.typed;
        } else {
            EXPECT_EQ(requests_to("/api/wallet/silver-to-volume"), 0) << c.typed;
            EXPECT_EQ(page->status->text(), QStringLiteral("Type a whole silver amount (at least 1).")) << c.typed;
        }
    }
}

TEST_F(WalletFlow, GoldReceiptMustBeAJpeg) {
    page->on_show();
    settle();
    QString next;
    // The picker returns whatever next holds at the time of the click, so each case only has to
    // change next. It refers to a local of this test, which is why TearDown takes it away again.
    ShopPage::set_file_picker([&next](QWidget*, const QString&, const QString&) { return next; });
    page->amount->setText(QStringLiteral("600"));
    page->receipt_btn->click();
    EXPECT_EQ(page->status->text(), QStringLiteral("Gold must be between 1 and 500."));

    struct Case {
        QByteArray head;
        int size;
        const char* status;
    };
    // Three separate refusals: a PNG is known as a photo but is not a JPEG, a GIF is not accepted
    // as a photo at all, and a JPEG is one byte over the limit.
    const Case cases[] = {
        {QByteArray("\x89PNG", 4), 100, "The gold receipt has to be a JPEG."},
        {QByteArray("GIF89a"), 100, "That file is not a photo"},
        {QByteArray("\xFF\xD8", 2), 1500001, "That photo is too large"},
    };
    page->amount->setText(QStringLiteral("5"));
    for (const Case& c : cases) {
        next = photo(c.head, c.size);
        page->receipt_btn->click();
        settle();
        EXPECT_EQ(page->status->text(), QString::fromLatin1(c.status));
    }
    EXPECT_EQ(requests_to("/api/phone/gold/buy"), 0);

    // Exactly at the limit, which is still allowed. Two JPEG marker bytes before filler are enough
    // for the page's type check.
    next = photo(QByteArray("\xFF\xD8", 2), 1500000);
    page->receipt_btn->click();
    settle();
    const Json buy = last_body("/api/phone/gold/buy");
    EXPECT_EQ(buy["gold"], 5);
    EXPECT_EQ(buy["mime"], "image/jpeg");
    EXPECT_EQ(page->status->text(), QStringLiteral("The gold receipt was sent to the admin."));
    // 5 gold at the card's 15000 toman each makes 75000.
    EXPECT_TRUE(page->history->text().startsWith(QStringLiteral("Bought 5 gold (75000 toman) · Waiting for approval\n"
                                                                "The receipt is waiting for an admin.")));
}

TEST_F(WalletFlow, AGiftRetriedAfterNoAnswerCarriesTheSameKey) {
    page->on_show();
    settle();
    page->gift_to->setText(QStringLiteral(" @Team.Blue "));
    page->gift_n->setText(QStringLiteral("5"));

    const std::string live = server.origin();
    // Nothing listens on this port, so the gift fails without an answer. The same page is used
    // throughout, so a changed address takes effect on its next request.
    setenv("DAZA_BASE_OVERRIDE", ("http://127.0.0.1:" + std::to_string(standin::closed_port())).c_str(), 1);
    page->gift_btn->click();
    settle();
    EXPECT_EQ(page->status->text(), t("net_down"));
    const Json kept = session_file()["gold_idem"];
    // Kept under the account that sends it.
    ASSERT_TRUE(kept.contains("ali:gift_team.blue_5")) << kept.dump();
    EXPECT_EQ(requests_to("/api/phone/gold/gift"), 0);

    setenv("DAZA_BASE_OVERRIDE", live.c_str(), 1);
    page->gift_btn->click();
    settle();
    const Json gift = last_body("/api/phone/gold/gift");
    EXPECT_EQ(gift["to"], "Team.Blue");
    EXPECT_EQ(gift["gold"], 5);
    // The same key lets the service recognise the second press as the first gift again, had that
    // one arrived after all.
    EXPECT_EQ(gift["idem"], kept["ali:gift_team.blue_5"]);
    EXPECT_EQ(page->status->text(), QStringLiteral("Sent 5 gold. Balance: 7"));
    // Only the answered press asks for a sync; the one that failed adds none.
    EXPECT_EQ(desk->syncs, 1);
    EXPECT_EQ(requests_to("/api/wallet/balance"), 2);
    EXPECT_FALSE(session_file()["gold_idem"].contains("ali:gift_team.blue_5"));
    EXPECT_TRUE(page->history->text().startsWith(QStringLiteral("Gift to @team.blue: \u22125 gold")));
}

// The gift's key ends with any answer of the service, done or refused: the same gift pressed
// again is a new one with a new key. A reply that tells nothing (lost, cut short, a gateway's
// own error page) keeps it, so the gift pressed again is the same request and moves gold at
// most once.
TEST_F(WalletFlow, AGiftKeyEndsWithTheServicesAnswerOnly) {
    struct Case {
        const char* what;
        std::optional<standin::Answer> answer;  // none: the service's own route answers
        bool key_kept;
    };
    const std::string page_html = "<html><body>Bad Gateway</body></html>";
    // The status code alone does not decide: a 500 with a JSON detail ends the key, while a 502
    // with an HTML page keeps it.
    const Case cases[] = {
        {"sent", std::nullopt, false},
        {"refused", standin::Answer::json(404, {{"ok", false}, {"detail", "No such user."}}), false},
        {"service error", standin::Answer::json(500, {{"detail", "Try again later."}}), false},
        {"gateway 502", standin::Answer::text(502, page_html, "text/html"), true},
        {"gateway 503", standin::Answer::text(503, page_html, "text/html"), true},
        {"gateway 504", standin::Answer::text(504, page_html, "text/html"), true},
        {"lost", standin::Answer::dropped(), true},
        {"cut", standin::Answer::cut_short("{\"ok\": tr"), true},
    };
    {
        // Eight cases of two presses at 2 gold ask for up to 32 gold, more than the 12 the account
        // starts with. The lock covers only this change and is released before the page sends
        // anything.
        std::lock_guard<std::mutex> lock(server.state().mutex);
        server.state().account_by_name("ali")->extra["gold"] = 100;
    }
    page->on_show();
    settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        page->gift_to->setText(QStringLiteral("team.blue"));
        page->gift_n->setText(QStringLiteral("2"));
        // Answers the first press only; the second reaches the service's own route and succeeds in
        // every case.
        if (c.answer) server.script_once("/api/phone/gold/gift", *c.answer);
        page->gift_btn->click();
        settle();
        const std::string first = last_body("/api/phone/gold/gift")["idem"].get<std::string>();
        EXPECT_EQ(session_file()["gold_idem"].contains("ali:gift_team.blue_2"), c.key_kept);

        page->gift_btn->click();
        settle();
        const std::string again = last_body("/api/phone/gold/gift")["idem"].get<std::string>();
        // Checked in both directions: after "lost" the two keys must be equal, after "refused"
        // they must differ.
        EXPECT_EQ(again == first, c.key_kept);
        EXPECT_TRUE(page->status->text().startsWith(QStringLiteral("Sent 2 gold"))) << page->status->text().toStdString();
        // The second gift was answered: no key is left for the next case.
        EXPECT_FALSE(session_file()["gold_idem"].contains("ali:gift_team.blue_2"));
    }
}

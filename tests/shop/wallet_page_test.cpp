// The wallet page: what a load paints, the history lines, and how each operation reads
// what was typed and what came back.
#include "shop/wallet_page.h"

#include "fake_window.h"
#include "lang/i18n.h"
#include "test_env.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <ctime>
#include <memory>

using namespace daza;

namespace {

// Tests the page without a service: replies are built by hand and passed straight to the page's
// own handlers, and the labels, limits and buttons are read back afterwards. No session is set, so
// the page is signed out and no request is expected to start. What is typed is tested through the
// real buttons, since those checks come before any sending. Labels are compared in English, with
// switches to Persian where digits and text direction matter.
class WalletPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_lang(QStringLiteral("en"));
        test::fresh_appdata();
        desk = std::make_unique<test::FakeWindow>();
        page = std::make_unique<WalletPage>(desk.get());
    }
    // The page holds a raw pointer to the window, so it has to go first. The language is set back
    // because it is shared by the whole process.
    void TearDown() override {
        page.reset();
        desk.reset();
        set_lang(QStringLiteral("fa"));
    }
    // Puts the two halves of a load together, balance reply first and wallet reply second, each
    // with its own status code, so that one can fail while the other succeeds.
    static WalletPack pack(int bcode, const Json& bal, int wcode, const Json& wallet) {
        return WalletPack{bcode, bal, wcode, wallet};
    }
    // A complete, successful wallet reply that tests copy and alter. The end lies 100 seconds past
    // 29 full days, so the seconds a test takes cannot turn "29 days left" into 28. Sizes count a
    // GB as 10^9 bytes: 2500000000 used of 10000000000 leaves 7.5 of 10.0.
    static Json good_wallet() {
        return Json{{"ok", true},
                    {"gold", 7},
                    {"card",
                     {{"min", 2},
                      {"max", 300},
                      {"card_number", "6037 0000-1111 2222"},
                      {"card_holder", "Demo Holder"},
                      {"card_bank", "Demo Bank"},
                      {"gold_toman", 25000}}},
                    {"v2ray",
                     {{"active", true},
                      {"limit_bytes", std::int64_t{10000000000}},
                      {"used_bytes", std::int64_t{2500000000}},
                      {"until", std::time(nullptr) + 29 * 86400 + 100}}},
                    {"history",
                     {{{"kind", "buy_gold"}, {"gold", 5}, {"toman", 125000}, {"status", "pending"}},
                      {{"kind", "gift_out"}, {"gold", 3}, {"peer", "sara"}}}}};
    }

    std::unique_ptr<test::FakeWindow> desk;
    std::unique_ptr<WalletPage> page;
};

}  // namespace

TEST_F(WalletPageTest, HistoryLines) {
    struct Case {
        Json item;
        const char* want;
    };
    // Missing fields still give a line: no toman reads as 0, no gb as 0, no peer as a bare @. A
    // reason is trimmed, shown only for a rejected purchase and dropped when it is blank. An
    // unknown status or kind is shown as it came, and an item with no kind at all gets the
    // empty-history text.
    const Case cases[] = {
        {{{"kind", "buy_gold"}, {"gold", 5}, {"toman", 125000}, {"status", "pending"}},
         "Bought 5 gold (125000 toman) · Waiting for approval"},
        {{{"kind", "buy_gold"}, {"gold", 5}, {"toman", 900}, {"status", "rejected"}, {"reason", " unclear photo "}},
         "Bought 5 gold (900 toman) · Rejected (unclear photo)"},
        {{{"kind", "buy_gold"}, {"gold", 5}, {"status", "rejected"}, {"reason", "   "}}, "Bought 5 gold (0 toman) · Rejected"},
        {{{"kind", "buy_gold"}, {"gold", 5}, {"toman", 1}, {"status", "approved"}, {"reason", "x"}},
         "Bought 5 gold (1 toman) · Approved and added"},
        {{{"kind", "buy_gold"}, {"gold", 1}, {"toman", 1}, {"status", "odd"}}, "Bought 1 gold (1 toman) · odd"},
        {{{"kind", "gift_out"}, {"gold", 3}, {"peer", "sara"}}, "Gift to @sara: \u22123 gold"},
        {{{"kind", "gift_in"}, {"gold", 2}}, "Gift from @: +2 gold"},
        {{{"kind", "plan"}, {"gold", 40}, {"gb", 50}, {"status", "activated"}}, "Plan 50 GB with 40 gold · Activated"},
        {{{"kind", "plan"}, {"gold", 40}, {"status", "refunded"}}, "Plan 0 GB with 40 gold · Coins returned"},
        {{{"kind", "plan"}, {"gold", 40}, {"gb", 5}, {"status", "charged"}}, "Plan 5 GB with 40 gold · Activating"},
        {{{"kind", "bonus"}, {"gold", 1}}, "bonus"},
        {{{"gold", 1}}, "Nothing here yet."},
    };
    for (const Case& c : cases) EXPECT_EQ(gold_line(c.item), QString::fromUtf8(c.want)) << c.item.dump();
    set_lang(QStringLiteral("fa"));
    // The 3 becomes a Persian digit but the 2 in the name must not. The direction marks around
    // @ali2 keep the Latin name in one piece within the right-to-left line.
    EXPECT_EQ(gold_line(Json{{"kind", "gift_out"}, {"gold", 3}, {"peer", "ali2"}}),
              QString::fromUtf8(u8"هدیه به \u200E@ali2\u200E\u200F: −۳ طلا"));
}

TEST_F(WalletPageTest, PaintsBothReplies) {
    page->status->setText(QStringLiteral("Reading the balance…"));
    // The two replies give different gold, 0 and 7, so a label filled from the wrong one would
    // show. Among the movements, the entry that is no object is skipped and the one without a kind
    // shows its amount alone.
    page->_loaded(pack(200,
                       Json{{"balance", 1500}, {"gold", 0}, {"silver", 12},
                            {"events", {{{"kind", "daily"}, {"amount", 5}}, "junk", {{"amount", 2}}}}},
                       200, good_wallet()));
    EXPECT_EQ(page->balance->text(), QStringLiteral("Balance: 1500\nBalance: 0 gold\nSilver amount: 12"));
    EXPECT_EQ(page->events->text(), QStringLiteral("daily 5\n2"));
    EXPECT_EQ(page->gold->text(), QStringLiteral("Balance: 7 gold"));
    // 2.5 GB of 10 used: what is left stands under "left", out of the whole.
    EXPECT_EQ(page->plan->text(), QStringLiteral("V2Ray · 29 days left · About 7.5 / 10.0 GB left"));
    EXPECT_EQ(page->card_lbl->text(),
              QStringLiteral("Card: 6037 0000-1111 2222\nName: Demo Holder\nDemo Bank\nEach gold = 25000 toman"));
    // isHidden is asked rather than isVisible: the page itself is never shown, so isVisible would
    // be false for the button either way.
    EXPECT_FALSE(page->copy_btn->isHidden());
    // The second line, about the waiting receipt, is added by the page for a pending purchase;
    // gold_line alone does not give it.
    EXPECT_EQ(page->history->text(), QStringLiteral("Bought 5 gold (125000 toman) · Waiting for approval\nThe receipt is "
                                                    "waiting for an admin.\nGift to @sara: \u22123 gold"));
    EXPECT_EQ(page->_min, 2);
    EXPECT_EQ(page->_max, 300);
    EXPECT_TRUE(page->status->text().isEmpty());

    // A failed wallet reply keeps card, plan and limits and empties only the history.
    page->_loaded(pack(500, Json::object(), 201, Json{{"ok", true}, {"detail", "Busy."}}));
    EXPECT_EQ(page->balance->text(), QStringLiteral("The balance did not come from the server"));
    EXPECT_TRUE(page->events->text().isEmpty());
    EXPECT_EQ(page->gold->text(), QStringLiteral("Busy."));
    EXPECT_TRUE(page->history->text().isEmpty());
    EXPECT_EQ(page->plan->text(), QStringLiteral("V2Ray · 29 days left · About 7.5 / 10.0 GB left"));
    EXPECT_EQ(page->_max, 300);
    // The balance half accepts 204 as a success and still shows a balance of 0, while a null gold
    // gets no line. The wallet half wants ok to be true itself: 1 is not enough, and without a
    // detail the general text is used.
    page->_loaded(pack(204, Json{{"balance", 0}, {"gold", nullptr}, {"silver", ""}}, 200, Json{{"ok", 1}}));
    EXPECT_EQ(page->balance->text(), QStringLiteral("Balance: 0"));
    EXPECT_EQ(page->events->text(), QStringLiteral("No movements yet"));
    EXPECT_EQ(page->gold->text(), QStringLiteral("The server did not answer"));
}

TEST_F(WalletPageTest, PlanCardAndLimits) {
    struct Case {
        const char* what;
        Json wallet;
        const char* plan;
        std::int64_t min, max;
        bool copy;
    };
    // Limits that make no sense fall back to 1 and 500: a min of 0 or a max of "lots". The text
    // "2.7" is read as 2. A limit of 0 bytes means unlimited. All cases share one page, so the
    // last one also shows that a good reply without usable card data resets the min of 2 and hides
    // the copy button again.
    const Case cases[] = {
        {"unlimited, no end", {{"ok", true}, {"v2ray", {{"active", true}, {"limit_bytes", 0}, {"until", 0}}},
                               {"card", {{"min", 0}, {"max", "lots"}}}},
         "V2Ray · 0 days left · Unlimited volume", 1, 500, false},
        {"no plan object", {{"ok", true}, {"v2ray", Json::object()}, {"card", {{"min", "2.7"}, {"card_number", "1"}}}},
         "", 2, 500, true},
        {"inactive", {{"ok", true}, {"v2ray", {{"active", false}}}, {"card", "x"}}, "V2Ray · no active plan", 1, 500, false},
    };
    for (const Case& c : cases) {
        page->_paint_wallet(c.wallet);
        EXPECT_EQ(page->plan->text(), QString::fromUtf8(c.plan)) << c.what;
        EXPECT_EQ(page->_min, c.min) << c.what;
        EXPECT_EQ(page->_max, c.max) << c.what;
        EXPECT_EQ(!page->copy_btn->isHidden(), c.copy) << c.what;
    }
    // Persian digits for numbers, never for the card number.
    set_lang(QStringLiteral("fa"));
    page->_paint_wallet(good_wallet());
    EXPECT_TRUE(page->plan->text().contains(QString::fromUtf8(u8"\u200E۷.۵ / ۱۰.۰\u200E\u200F")));
    // The card number is held left to right inside the Persian line.
    EXPECT_TRUE(page->card_lbl->text().contains(QStringLiteral("\u200E6037 0000-1111 2222\u200E\u200F")));
    // More used than the whole: nothing is left, never a negative amount.
    Json over = good_wallet();
    // 12 GB used of 10 would come out as -2.0 without a lower bound.
    over["v2ray"]["used_bytes"] = std::int64_t{12000000000};
    page->_paint_wallet(over);
    EXPECT_TRUE(page->plan->text().contains(QString::fromUtf8(u8"۰.۰ / ۱۰.۰")));
    EXPECT_TRUE(page->card_lbl->text().contains(QString::fromUtf8(u8"۲۵۰۰۰")));
}

TEST_F(WalletPageTest, HistoryAndMovementsAreCut) {
    Json events = Json::array();
    // The amount is the entry's own index, so the text of a kept line tells which entry it came
    // from.
    for (int i = 0; i < 45; ++i) events.push_back({{"kind", "k"}, {"amount", i}});
    Json items = Json::array();
    for (int i = 0; i < 35; ++i) items.push_back({{"kind", "bonus"}});
    Json wallet = good_wallet();
    wallet["history"] = items;
    page->_loaded(pack(200, Json{{"events", events}}, 200, wallet));
    const QStringList moves = page->events->text().split(QLatin1Char('\n'));
    // Of 45 movements the first 40 are kept, and one more line counts the other 5. The history
    // works the same way with 30 of 35.
    ASSERT_EQ(moves.size(), 41);
    EXPECT_EQ(moves[39], QStringLiteral("k 39"));
    EXPECT_EQ(moves.last(), QStringLiteral("and 5 more"));
    const QStringList kept = page->history->text().split(QLatin1Char('\n'));
    ASSERT_EQ(kept.size(), 31);
    EXPECT_EQ(kept.last(), QStringLiteral("and 5 more"));
    // The wrong shape is handled differently in each half: a list holding no usable movement
    // leaves its label empty, while a history that is no list reads as an empty history.
    page->_loaded(pack(200, Json{{"events", {"a", "b"}}}, 200, Json{{"ok", true}, {"history", "x"}}));
    EXPECT_TRUE(page->events->text().isEmpty());
    EXPECT_EQ(page->history->text(), QStringLiteral("Nothing here yet."));
}

TEST_F(WalletPageTest, TypedAmountsAreCheckedBeforeAnythingIsSent) {
    struct Case {
        const char* field;
        const char* text;
        const char* status;
    };
    const Case cases[] = {
        {"silver", "2.5", "Type a whole silver amount (at least 1)."},
        {"silver", "-3", "Type a whole silver amount (at least 1)."},
        {"silver", "12345678901", "Type a whole silver amount (at least 1)."},
        {"silver", "1O0", "Type a whole silver amount (at least 1)."},
        {"silver", "5e3", "Type a whole silver amount (at least 1)."},
        {"silver", "0x10", "Type a whole silver amount (at least 1)."},
        {"amount", "1O0", "Gold must be between 1 and 500."},
        {"amount", "0x10", "Gold must be between 1 and 500."},
        {"amount", "", "Gold must be between 1 and 500."},
        {"amount", "600", "Gold must be between 1 and 500."},
        {"amount", "1,500", "Gold must be between 1 and 500."},
        {"amount", "2.5", "Gold must be between 1 and 500."},
        {"gift", " @Te am ", "Type a gold amount (at least 1)."},
        {"gift_bad", u8"علی", "The ID can only use English letters, digits, and _ . - +"},
    };
    for (const Case& c : cases) {
        // Several cases in a row expect the same text, so a message left from the one before would
        // hide a check that stayed silent.
        page->status->clear();
        const QString text = QString::fromUtf8(c.text);
        if (QLatin1String(c.field) == QLatin1String("silver")) {
            page->silver->setText(text);
            page->volume_btn->click();
        } else if (QLatin1String(c.field) == QLatin1String("amount")) {
            page->amount->setText(text);
            page->receipt_btn->click();
        } else {
            page->gift_to->setText(text);
            page->gift_n->setText(QString());
            page->gift_btn->click();
        }
        EXPECT_EQ(page->status->text(), QString::fromUtf8(c.status)) << c.text;
    }
    // Holds for the whole loop: no refused input started a request, and no refused gift left a key
    // in the session.
    EXPECT_EQ(desk->started, 0);
    EXPECT_TRUE(desk->api().session_get("gold_idem").is_null());
    set_lang(QStringLiteral("fa"));
    page->amount->setText(QStringLiteral("0"));
    page->receipt_btn->click();
    // The limits inside the message follow the language too: 1 and 500 appear in Persian digits.
    EXPECT_EQ(page->status->text(), QString::fromUtf8(u8"تعداد طلا باید بین ۱ و ۵۰۰ باشد."));
    // The silver field names silver, not gold.
    page->silver->setText(QStringLiteral("2.5"));
    page->volume_btn->click();
    EXPECT_EQ(page->status->text(), QString::fromUtf8(u8"تعداد نقره را عدد درست بنویس (حداقل ۱)."));
}

TEST_F(WalletPageTest, ConversionAndPurchaseReplies) {
    struct Case {
        int code;
        std::optional<Json> res;
        const char* status;
        int syncs;
    };
    // A conversion is judged by its status code: 200 succeeds even without ok in the body, shows
    // the detail or else "Saved", and asks for one sync. 404 and 501 both read as "Soon", and no
    // refusal syncs.
    const Case money[] = {
        {404, std::nullopt, "Soon", 0},
        {501, std::nullopt, "Soon", 0},
        {200, Json{{"ok", true}}, "Saved", 1},
        {200, Json{{"detail", "10 silver became 1 gold"}}, "10 silver became 1 gold", 1},
        {409, Json{{"detail", "Not enough silver"}}, "Not enough silver", 0},
    };
    for (const Case& c : money) {
        desk->syncs = 0;
        page->_money_ok(Reply{c.code, c.res});
        EXPECT_EQ(page->status->text(), QString::fromLatin1(c.status)) << c.code;
        EXPECT_EQ(desk->syncs, c.syncs) << c.code;
    }
    // A purchase is stricter than a conversion: it needs exactly 200 and an ok that is true. 201
    // with ok is a failure, and so is ok given as 1, where the detail is shown instead.
    const Case buy[] = {
        {200, Json{{"ok", true}}, "The gold receipt was sent to the admin.", 0},
        {201, Json{{"ok", true}}, "The server did not answer", 0},
        {200, Json{{"ok", 1}, {"detail", "Hmm."}}, "Hmm.", 0},
    };
    for (const Case& c : buy) {
        page->_buy_ok(Reply{c.code, c.res});
        EXPECT_EQ(page->status->text(), QString::fromLatin1(c.status)) << c.code;
    }
}

TEST_F(WalletPageTest, GiftReplies) {
    struct Case {
        const char* what;
        int code;
        std::optional<Json> res;
        const char* status;
        bool box;
    };
    // A low balance is recognised either by the wording of the detail or by the reason
    // low_balance, under different status codes. It opens a box and leaves the status line as it
    // was, hence "before". A successful reply without gold reads as a balance of 0.
    const Case cases[] = {
        {"sent", 200, Json{{"ok", true}, {"gold", 95}}, "Sent 5 gold. Balance: 95", false},
        {"sent without gold", 200, Json{{"ok", true}}, "Sent 5 gold. Balance: 0", false},
        {"402 in English", 402, Json{{"detail", "Payment needed."}}, "Payment needed.", false},
        {"low balance word", 409, Json{{"detail", u8"موجودی طلا کافی نیست."}}, "before", true},
        {"low balance reason", 422, Json{{"reason", "low_balance"}}, "before", true},
        {"refused", 404, Json{{"detail", "No such user."}}, "No such user.", false},
        {"no status", 0, std::nullopt, "The server did not answer", false},
    };
    // Which answers end the key is the request's own business (wallet_flow_test).
    for (const Case& c : cases) {
        page->status->setText(QStringLiteral("before"));
        if (c.box)
            QTimer::singleShot(0, [] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == QLatin1String("Close")) b->click();
            });
        // The 5 is the amount that was sent, and it is what "Sent 5 gold" repeats; the reply
        // brings only the new balance.
        page->_gift_ok(5, Reply{c.code, c.res});
        EXPECT_EQ(page->status->text(), QString::fromUtf8(c.status)) << c.what;
    }
}

TEST_F(WalletPageTest, CopyPutsOnlyTheDigits) {
    page->status->setText(QStringLiteral("x"));
    // No card has been painted yet, so there is nothing to copy and the status must stay
    // untouched.
    page->_copy();
    EXPECT_EQ(page->status->text(), QStringLiteral("x"));
    page->_paint_wallet(good_wallet());
    page->_copy();
    EXPECT_EQ(page->status->text(), QStringLiteral("Copied"));
    // The label shows the number as it came, "6037 0000-1111 2222"; the copy drops both the spaces
    // and the dash.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("6037000011112222"));
}

TEST_F(WalletPageTest, ShopButtonOpensTheShop) {
    page->shop_btn->click();
    // The whole list is compared, so a second page opened by the same click would fail here as
    // well.
    EXPECT_EQ(desk->pages, QStringList{QStringLiteral("shop")});
    // Signed out, a refresh does nothing at all.
    page->status->setText(QStringLiteral("x"));
    page->refresh_btn->click();
    EXPECT_EQ(page->status->text(), QStringLiteral("x"));
    EXPECT_EQ(desk->started, 0);
}

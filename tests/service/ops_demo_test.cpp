// The stand-in as the demo uses it: two accounts whose requests change what the other
// (and the account sync) sees.
#include "service/ops_chat.h"
#include "service/ops_files.h"
#include "service/ops_gifts.h"
#include "service/ops_shop.h"
#include "service/ops_support.h"
#include "service_fixture.h"

using namespace daza;
using daza::test::ServiceTest;
using daza::test::failure_of;
using daza::test::q;

namespace {

class Demo : public ServiceTest {
protected:
    // The client speaks for one of the seeded accounts.
    void act_as(const char* name) {
        api->session_set("key", token_of(name));
        api->session_set("username", name);
    }
    // A missing body, a missing field and a value that is not a whole number all give -1, so the
    // comparison fails with a readable number and nothing is read through a null pointer.
    std::int64_t number(const Reply& r, const char* field) {
        const Json* v = r.payload ? member(*r.payload, field) : nullptr;
        return v && v->is_number_integer() ? v->get<std::int64_t>() : -1;
    }
};

}  // namespace

TEST_F(Demo, DirectMessagesAndRoomsReachTheOtherAccount) {
    act_as("ali");
    friends_send(*api, q("sara"), q("salam sara"));
    // One of the two members is an unknown name, and the room is still made.
    ASSERT_EQ(friends_op(*api, q("create"), {{"title", "Weekend"}, {"members", {"sara", "nobody"}}, {"public", "0"},
                                             {"category", ""}})
                  .status,
              200);
    const Json ali_book = friends_list(*api);
    ASSERT_EQ(ali_book.at("rooms").size(), 1u);
    // The id is chosen by the server, so it is read back from ali's own list.
    const std::string room = ali_book["rooms"][0]["id"].get<std::string>();
    EXPECT_EQ(friends_op(*api, q("say"), {{"id", room}, {"text", "who is in?"}, {"cid", "c1"}}).status, 200);

    act_as("sara");
    const Json book = friends_thread(*api, q("ali"));
    EXPECT_EQ(book.at("me"), "sara");
    ASSERT_EQ(book.at("msgs").size(), 1u);
    EXPECT_EQ(book["msgs"][0]["from"], "ali");
    EXPECT_EQ(book["msgs"][0]["text"], "salam sara");
    ASSERT_EQ(book.at("rooms").size(), 1u);
    EXPECT_EQ(book["rooms"][0]["title"], "Weekend");
    // Taken from the end, so lines the room already had do not matter.
    EXPECT_EQ(book["rooms"][0]["lines"].back()["text"], "who is in?");

    // Sara leaves; the room is gone from her book, still in ali's.
    EXPECT_EQ(friends_op(*api, q("leave"), {{"id", room}}).status, 200);
    EXPECT_TRUE(friends_list(*api).at("rooms").empty());
    act_as("ali");
    EXPECT_EQ(friends_list(*api).at("rooms").size(), 1u);
}

TEST_F(Demo, GoldMovesBetweenWalletsOnceForOneKey) {
    act_as("ali");
    // Both balances are read first, so the checks below rest on the difference and not on the
    // amounts the accounts start with.
    const std::int64_t ali_before = number(wallet_balance(*api), "gold");
    act_as("sara");
    const std::int64_t sara_before = number(wallet_balance(*api), "gold");

    act_as("ali");
    // "@Sara" and "sara" mean the same account. The first call takes 3 from ali; the second
    // carries the same key "k-1", so it reports the same balance and takes nothing more. Sara's
    // wallet below is up by 3, not 6.
    const Reply first = gold_gift(*api, q("@Sara"), 3, q("k-1"));
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.payload->at("ok"), true);
    EXPECT_EQ(number(first, "gold"), ali_before - 3);
    const Reply again = gold_gift(*api, q("sara"), 3, q("k-1"));  // a repeated press
    EXPECT_EQ(number(again, "gold"), ali_before - 3);
    EXPECT_EQ(number(wallet_balance(*api), "gold"), ali_before - 3);
    // The wallet page's reading shows the gift in the history.
    const Reply wallet = phone_wallet(*api, 4611686018427387903LL);
    ASSERT_EQ(wallet.status, 200);
    EXPECT_EQ(wallet.payload->at("history")[0]["kind"], "gift_out");
    EXPECT_TRUE(wallet.payload->at("card").contains("gold_toman"));

    act_as("sara");
    EXPECT_EQ(number(wallet_balance(*api), "gold"), sara_before + 3);
    // Uses a new key, so this counts as a gift of its own; it is refused because sara has less
    // than that.
    EXPECT_EQ(gold_gift(*api, q("ali"), 100000, q("k-2")).payload->at("reason"), "low_balance");
}

TEST_F(Demo, ABalanceOrderActivatesThePlanAndADailyClaimCountsOnce) {
    act_as("ali");
    const Reply order = shop_buy(*api, q("p20"), q("balance"));
    ASSERT_EQ(order.status, 200);
    EXPECT_EQ(order.payload->at("status"), "approved");
    const QString id = qs(order.payload->at("id").get<std::string>());
    // The order is found although its id is given in lower case.
    EXPECT_EQ(shop_order(*api, id.toLower()).payload->at("status"), "approved");
    // Paying from the balance approves the order at once and takes the price: 250000 less 60000
    // leaves 190000.
    EXPECT_EQ(number(wallet_balance(*api), "balance"), 250000 - 60000);
    // The account sync sees the new plan's volume.
    EXPECT_EQ(number(api->_post(QStringLiteral("/api/phone/pulse")), "quota_bytes"), 20000000000LL);

    const Reply card = shop_buy(*api, q("p50"), q("card"), q("VELK20"));
    EXPECT_EQ(number(card, "payable"), 96000);
    // Unlike the balance order, one paid by card waits: the receipt only moves it to "processing".
    EXPECT_EQ(shop_receipt(*api, qs(card.payload->at("id").get<std::string>()), q("QUJD")).payload->at("status"),
              "processing");

    EXPECT_EQ(rewards_claim(*api).status, 200);
    // The second claim of the day is answered with a conflict, and the daily reading shows the
    // first one as taken.
    EXPECT_EQ(rewards_claim(*api).status, 409);
    EXPECT_EQ(rewards_daily(*api).payload->at("today_claimed"), true);
}

TEST_F(Demo, TicketsAndFilesFollowTheirWholeLife) {
    act_as("ali");
    const Reply made = support_ticket(*api, q("connection"), q("Cannot connect since morning"));
    const QString id = qs(made.payload->at("id").get<std::string>());
    EXPECT_EQ(support_tickets(*api).payload->at("tickets")[0]["id"], ss(id));
    EXPECT_EQ(support_reply(*api, id, q("Still down")).status, 200);
    // The text the ticket was opened with is the first message and the reply is the second.
    EXPECT_EQ(support_ticket_get(*api, id).payload->at("messages").size(), 2u);
    EXPECT_EQ(support_close(*api, id).status, 200);
    // A closed ticket can still be read; only its status changes.
    EXPECT_EQ(support_ticket_get(*api, id).payload->at("status"), "closed");

    ASSERT_EQ(file_upload(*api, q("sara"), q("notes.txt"), QByteArray("some notes")).status, 200);
    act_as("sara");
    const Reply inbox = file_inbox(*api);
    ASSERT_EQ(inbox.payload->at("files").size(), 1u);
    const Json entry = inbox.payload->at("files")[0];
    EXPECT_EQ(entry["from"], "ali");
    EXPECT_EQ(entry["name"], "notes.txt");
    // The size is in bytes: "some notes" has 10.
    EXPECT_EQ(entry["size"], 10);
    // Rejecting takes the file out of the inbox, so the next reading is empty.
    EXPECT_EQ(file_reject(*api, qs(entry["id"].get<std::string>())).status, 200);
    EXPECT_TRUE(file_inbox(*api).payload->at("files").empty());
}

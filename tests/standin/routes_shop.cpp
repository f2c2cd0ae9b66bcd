// The shop (plans, discount codes, orders paid by card, gateway or balance, receipts,
// renewal, assistant plans paid with gold) and the wallet (conversions, gold purchase by
// receipt, gold gifts). Orders and gold receipts wait for an operator:
//   POST /_standin/order/{id}/approve | /_standin/order/{id}/reject
//   POST /_standin/gold/{user}/approve  (every pending gold receipt of that user)
// and a gateway order is paid by opening GET /pay/{id}. Controls for tests and demos:
//   POST /_standin/shop/delay       {"path": "/api/shop/buy", "ms": 1500}  (0 or absent: none)
//   POST /_standin/shop/next-order  {"id": "AB12"}  (the next order gets this id)
//   POST /_standin/shop/hold        {"path": "/api/shop/order"}  (its replies wait, at most 30 s,
//   POST /_standin/shop/release     {"path": "/api/shop/order"}   until released)
//   POST /_standin/card/offline | /_standin/card/online
//   POST /_standin/shop/lose        {"path": "/api/shop/buy", "how": "drop"}  (the next request
//        to that path is carried out, then its reply is lost: "drop" closes the connection
//        without a reply, "cut" sends the start of it, "stall" never answers (the caller's
//        time-out ends it), "502", "503" or "504" is a gateway's own error page in its place;
//        an empty "how" ends a pending loss)
#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "routes.h"
#include "routes_areas.h"
#include "standin.h"

namespace daza::standin {

using namespace areas;

namespace {

// Runs a small shop and wallet whose data lives in two JSON areas: a shared one from shop(), with
// orders, remembered request keys and test switches, and one per account from money(), with gold,
// silver, balance, quota, plan and history. A purchase looks up its plan, checks price or coins,
// and ends in activate(), either at once or when a waiting order reaches approve(). The control
// routes write switches that pause_for() and lost_or() look up by request path. State is touched
// under call.state.mutex; those two helpers lock it themselves, so they must be called without it,
// while the others rely on the caller's lock.
constexpr std::int64_t GB = 1000000000;
// Toman for one gold. The wallet shows it and the gold purchase multiplies by it, so both agree: 3
// gold are recorded as 45000 toman.
constexpr std::int64_t GOLD_TOMAN = 15000;

// A plan carries two keys: the shop routes find it by "id", the assistant routes by "quote".
// "price" is in toman and "coins" in gold. "server" and "popular" are not on every pack, so a
// reader needs a default for them.
Json packs() {
    return Json::array({
        {{"id", "p50"}, {"title", "50 GB"}, {"gb", 50}, {"days", 30}, {"price", 120000}, {"coins", 40},
         {"server", "Demo"}, {"popular", true}, {"quote", "Q-50-30"}},
        {{"id", "p20"}, {"title", ""}, {"gb", 20}, {"days", 30}, {"price", 60000}, {"coins", 20}, {"quote", "Q-20-30"}},
    });
}

// Here "gb" 0 means no volume limit. activate() turns it into a quota of 0 bytes, and
// /api/agent/buy recognises a running unlimited plan by that 0.
Json unlimited() {
    return Json::array({{{"id", "u1"}, {"title", ""}, {"gb", 0}, {"days", 30}, {"price", 350000}, {"coins", 110},
                         {"subtitle", "One device"}, {"unlimited", true}, {"quote", "Q-0-30"}}});
}

// Searches packs and unlimited plans together, by whichever key field the caller names. The result
// points into a list that lives as long as the program, so it stays valid after the lock is
// released; null means that no plan matched.
const Json* plan_where(const char* field, const std::string& value) {
    // Built once, on the first call, and constant from then on, which is why handlers can share
    // it.
    static const Json all = [] {
        Json a = packs();
        for (const Json& u : unlimited()) a.push_back(u);
        return a;
    }();
    for (const Json& p : all)
        if (str_of(p, field) == value) return &p;
    return nullptr;
}

// Percent off per code; "OLD10" has run out.
int code_percent(const std::string& code) {
    // The result has three meanings: above 0 is a percentage, 0 is an unknown or empty code, and
    // -1 is an expired one. Codes are compared exactly, so "velk20" gives 0.
    if (code == "VELK20") return 20;
    if (code == "SAVE10") return 10;
    // -1 is a marker and must not reach the price formula: 100 - (-1) would charge 101 percent.
    // Callers test the sign or clamp it to 0 first.
    if (code == "OLD10") return -1;
    return 0;
}

// Fills in whatever keys are missing and leaves existing values alone, so callers can index them
// without checking. Even a plain read may therefore write to the state, and needs the lock. A new
// switch should get its default here too.
Json& shop(DemoState& s) {
    Json& x = area(s, "shop");
    if (!x.contains("orders")) x["orders"] = Json::object();
    if (!x.contains("idem")) x["idem"] = Json::object();
    if (!x.contains("card_offline")) x["card_offline"] = false;
    if (!x.contains("delay")) x["delay"] = Json::object();
    if (!x.contains("hold")) x["hold"] = Json::object();
    if (!x.contains("next_order")) x["next_order"] = "";
    if (!x.contains("lose")) x["lose"] = Json::object();
    return x;
}

// The answer as the route made it, unless a test asked for this path's next reply to be
// lost: the work is done all the same, only the reply never arrives whole.
Answer lost_or(Call& call, Answer answer) {
    // Copied out of the state, because the entry is erased before the value is used.
    std::string how;
    {
        // The lock covers just the lookup; the reply is built after it is released.
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Json& lose = shop(call.state)["lose"];
        if (!lose.contains(call.req.path)) return answer;
        how = lose[call.req.path].get<std::string>();
        // A loss works once: the retry that a client sends after it gets the whole reply.
        lose.erase(call.req.path);
    }
    // Half of the body, rounded down: of 101 bytes the first 50 are sent.
    if (how == "cut") return Answer::cut_short(answer.body.substr(0, answer.body.size() / 2));
    if (how == "stall") {
        Answer silent;
        silent.stall_before_reply = true;
        return silent;
    }
    // Comparing with these three strings first also guarantees that std::stoi gets a number.
    if (how == "502" || how == "503" || how == "504")
        return Answer::text(std::stoi(how), "<html><body><h1>" + how + " Gateway</h1></body></html>",
                            "text/html; charset=utf-8");
    // "drop" ends here, and so does any word not matched above.
    return Answer::dropped();
}

// Holds the reply back as long as a test asked for this path (the lock is not held meanwhile).
void pause_for(Call& call) {
    // Handlers call this before they lock and before they do any work, so a request that waits
    // here has not yet changed anything: a held purchase has no order and has taken no money. A
    // path whose handler does not call this is not slowed.
    std::int64_t ms = 0;
    {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        const Json& d = shop(call.state)["delay"];
        if (d.contains(call.req.path)) ms = d[call.req.path].get<std::int64_t>();
    }
    // The delay comes first and the 30 seconds of a hold are counted after it, so a path with
    // both, say 1500 ms and a hold, can wait about 31.5 seconds.
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    // A held path waits for its release (a test that forgets it is not hung for ever).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // When the time runs out the loop just ends and the handler carries on as if it had been
    // released.
    while (std::chrono::steady_clock::now() < until) {
        {
            // Locked anew on each round and freed before the sleep; otherwise the release route
            // could never get the mutex to end the hold.
            std::lock_guard<std::mutex> lock(call.state.mutex);
            // A path that is not held leaves on the first round, without sleeping.
            if (!shop(call.state)["hold"].contains(call.req.path)) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Uses the id a test has chosen, or else draws one from next_id(). A chosen id serves one order,
// then the generated ids resume.
std::string order_id_for(DemoState& state) {
    Json& s = shop(state);
    if (s["next_order"].is_string() && !s["next_order"].get<std::string>().empty()) {
        // A copy, since the next line overwrites the stored string.
        const std::string id = s["next_order"].get<std::string>();
        s["next_order"] = "";
        return id;
    }
    return next_id(state, "OR");
}

// The plan becomes the account's: active for its days, with its volume (0: unlimited).
void activate(Account& a, const Json& plan) {
    // Starts the plan afresh instead of adding to the old one: the end is counted from now, the
    // quota is replaced and the used volume goes back to 0. Time or volume left from an earlier
    // plan is not carried over.
    Json& x = money(a);
    if (!x.contains("plan")) x["plan"] = Json::object();
    x["plan"]["active"] = true;
    // "until" is in seconds, hence the division of the millisecond clock. 30 days add 2592000.
    x["plan"]["until"] = now_ms() / 1000 + plan["days"].get<std::int64_t>() * 86400;
    x["plan"]["gb"] = plan["gb"];
    // Decimal gigabytes: 50 becomes 50000000000 bytes, which needs the 64-bit type. An unlimited
    // plan's 0 stays 0.
    x["quota_bytes"] = plan["gb"].get<std::int64_t>() * GB;
    x["used_bytes"] = 0;
}

// Picks the fields a client may see; the order's user, plan, payment method and receipt type stay
// inside. A status that has no entry in the table is shown as it is, so a new one does not fail
// here.
Json order_reply(const Json& o) {
    static const std::map<std::string, std::string> fa = {
        {"pending", "در انتظار رسید"},     {"processing", "در حال بررسی"}, {"approved", "تأیید شده"},
        {"rejected", "رد شده"},            {"awaiting_payment", "در انتظار پرداخت"},
    };
    const std::string st = o["status"].get<std::string>();
    Json r = {{"id", o["id"]}, {"status", st}, {"status_fa", fa.count(st) ? fa.at(st) : st}, {"payable", o["payable"]}};
    if (o.contains("reject_reason")) r["reject_reason"] = o["reject_reason"];
    return r;
}

// Null covers both an unknown id and another user's order, so the caller cannot tell them apart.
// The pointer leads into the shared state: use it under the lock, and changes made through it are
// kept.
Json* order_of(Call& call, Account& a, const std::string& id) {
    Json& orders = shop(call.state)["orders"];
    // contains() has to come first, as indexing an absent id would create an empty order.
    if (!orders.contains(id) || orders[id]["user"] != a.username) return nullptr;
    return &orders[id];
}

// Does not look at the old status: a second call would restart the plan and add another history
// line, so the payment page checks the status before calling. If the account or the plan is not
// found, the order is still marked approved but nothing is activated.
void approve(DemoState& s, Json& order) {
    order["status"] = "approved";
    if (Account* a = s.account_by_name(order["user"].get<std::string>()))
        if (const Json* p = plan_where("id", order["plan"].get<std::string>())) {
            // The history line shows 0 gold because these orders are paid in toman.
            activate(*a, *p);
            add_history(*a, {{"kind", "plan"}, {"gold", 0}, {"status", "activated"}, {"gb", (*p)["gb"]},
                             {"toman", order["payable"]}});
        }
}

// An order: the route of /api/shop/buy.
Answer shop_buy_answer(Call& call) {
    // Must stay above the lock: pause_for() takes the same mutex, and a thread must not lock a
    // std::mutex it already holds.
    pause_for(call);
    std::lock_guard<std::mutex> lock(call.state.mutex);
    Account* a = caller(call);
    if (!a) return sign_in_first();
    const Json* plan = plan_where("id", call.field("plan"));
    if (!plan) return refuse(422, "Pick a plan first.");
    const std::string pay = call.field("pay");
    std::int64_t payable = (*plan)["price"].get<std::int64_t>();
    const int off = code_percent(call.field("discount"));
    // Whole-number arithmetic, multiplied before it is divided: 120000 with 20 percent off is
    // 120000 * 80 / 100 = 96000. An unknown or expired code does not stop the order; it is charged
    // at the full price.
    if (off > 0) payable = payable * (100 - off) / 100;
    Json& s = shop(call.state);
    // The order is a local value until it is stored further down, so the refusals in between leave
    // no half-made order behind. Its id is already drawn by then, so a refused purchase uses up an
    // id chosen by a test.
    Json order = {{"id", order_id_for(call.state)}, {"user", a->username}, {"plan", (*plan)["id"]},
                  {"pay", pay}, {"payable", payable}};
    if (pay == "card") {
        if (s["card_offline"].get<bool>()) return refuse(409, "Card pay is offline right now.", "card_offline");
        order["status"] = "pending";
    } else if (pay == "zarinpal") {
        // No plan yet: it is activated when the payment page is opened.
        order["status"] = "awaiting_payment";
    } else if (pay == "balance") {
        Json& x = money(*a);
        // Checked against the discounted price, before anything is taken. A balance equal to the
        // price is enough.
        if (x["balance"].get<std::int64_t>() < payable) return refuse(402, "Your balance is too low.", "low_balance");
        x["balance"] = x["balance"].get<std::int64_t>() - payable;
        order["status"] = "pending";
        // Paid on the spot, so no operator is needed. This works on the local order and has to run
        // before it is stored, or the stored copy would stay "pending".
        approve(call.state, order);
    } else {
        return refuse(422, "Choose how to pay.");
    }
    const std::string id = order["id"].get<std::string>();
    s["orders"][id] = order;
    Json reply = order_reply(order);
    // The link leads back to this same server, to the GET /pay/{id} route.
    if (pay == "zarinpal") reply["zarinpal_url"] = call.server.origin() + "/pay/" + id;
    if (pay == "balance") reply["final_toman"] = payable;
    return Answer::json(200, reply);
}

}  // namespace

// Adds the card details and the history to a reply the caller has begun. The limits 1 and 500 are
// those that /api/phone/gold/buy enforces, so change them together. The caller must hold the lock.
Json wallet_extras(Account& a, Json reply) {
    Json& x = money(a);
    reply["card"] = {{"min", 1}, {"max", 500}, {"card_number", "6037-0000-1111-2222"}, {"card_holder", "Demo Holder"},
                     {"card_bank", "Demo Bank"}, {"gold_toman", GOLD_TOMAN}};
    Json history = Json::array();
    for (const Json& h : x["history"]) {
        // At most 30 entries go out, the first ones in stored order; the account keeps them all.
        if (history.size() == 30) break;
        history.push_back(h);
    }
    reply["history"] = history;
    return reply;
}

void add_shop_routes(StandIn& server) {
    server.route("POST", "/api/shop/plans", [](Call& call) {
        pause_for(call);
        std::lock_guard<std::mutex> lock(call.state.mutex);
        if (!caller(call)) return sign_in_first();
        return Answer::json(200, {{"packs", packs()},
                                  {"unlimited", unlimited()},
                                  {"zarinpal_enabled", true},
                                  {"card", {{"number", "6037000011112222"}, {"number_fmt", "6037-0000-1111-2222"},
                                            {"holder", "Demo Holder"}, {"bank", "Demo Bank"}}}});
    });

    server.route("POST", "/api/agent/plans", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        // Clamped because -1 stands for an expired code; such a code simply shows full prices
        // here. The discount touches the toman price, never the gold one.
        const int off = std::max(0, code_percent(call.field("code")));
        Json plans = Json::array();
        for (const Json& p : packs())
            plans.push_back({{"quote", p["quote"]}, {"title", p["title"]}, {"gb", p["gb"]}, {"days", p["days"]},
                             {"toman", p["price"].get<std::int64_t>() * (100 - off) / 100}, {"gold", p["coins"]},
                             {"hot", p.value("popular", false)}});
        for (const Json& p : unlimited())
            plans.push_back({{"quote", p["quote"]}, {"title", "Unlimited"}, {"gb", 0}, {"days", p["days"]},
                             {"toman", p["price"].get<std::int64_t>() * (100 - off) / 100}, {"gold", p["coins"]},
                             {"unlimited", true}});
        return Answer::json(200, {{"gold", money(*a)["gold"]}, {"plans", plans}});
    });

    // A bad code is a normal answer with status 200 and a reason, while a missing plan is a
    // refusal. The price formula is the one used when buying, so the amount shown is the amount
    // charged: SAVE10 on 60000 gives 54000.
    server.route("POST", "/api/shop/discount/check", [](Call& call) {
        pause_for(call);
        std::lock_guard<std::mutex> lock(call.state.mutex);
        if (!caller(call)) return sign_in_first();
        const Json* plan = plan_where("id", call.field("plan"));
        if (!plan) return refuse(422, "Pick a plan first.");
        const int off = code_percent(call.field("code"));
        if (off < 0) return Answer::json(200, {{"ok", false}, {"reason", "expired"}});
        if (off == 0) return Answer::json(200, {{"ok", false}, {"reason", "invalid"}});
        const std::int64_t price = (*plan)["price"].get<std::int64_t>();
        return Answer::json(200, {{"ok", true}, {"final_toman", price * (100 - off) / 100}, {"old_toman", price}});
    });

    // The argument is evaluated first, so the purchase is complete and its lock released before
    // lost_or() takes the mutex. That order is what lets a test lose the reply to an order that
    // exists.
    server.route("POST", "/api/shop/buy", [](Call& call) { return lost_or(call, shop_buy_answer(call)); });

    server.route("POST", "/api/shop/order", [](Call& call) {
        pause_for(call);
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        Json* o = order_of(call, *a, call.field("id"));
        if (!o) return refuse(422, "No such order.");
        return Answer::json(200, order_reply(*o));
    });

    server.route("POST", "/api/shop/receipt", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        Json* o = order_of(call, *a, call.field("id"));
        if (!o) return refuse(422, "No such order.");
        // The picture only has to be non-empty; its type is kept with the order, the picture
        // itself is not.
        if (call.field("image").empty()) return refuse(422, "Attach the receipt picture.");
        // "processing" is accepted too, so a user can send another receipt while the first one
        // waits. Approved, rejected and gateway orders get the 409.
        if ((*o)["status"] != "pending" && (*o)["status"] != "processing")
            return refuse(409, "This order does not take a receipt.");
        (*o)["status"] = "processing";
        (*o)["receipt_mime"] = call.field("mime");
        return Answer::json(200, order_reply(*o));
    });

    server.route("POST", "/api/shop/renew", [](Call& call) {
        pause_for(call);
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        Json& x = money(*a);
        if (!x.contains("plan") || !x["plan"].value("active", false)) return refuse(409, "There is no plan to renew.");
        // Adds 30 days to the stored end, not to today, so remaining days are kept. Quota and used
        // volume stay as they are, and no payment is taken.
        x["plan"]["until"] = x["plan"].value("until", now_ms() / 1000) + std::int64_t{30} * 86400;
        return Answer::json(200, {{"detail", "Renewal requested"}});
    });

    server.route("POST", "/api/agent/buy", [](Call& call) {
        pause_for(call);
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        Json& s = shop(call.state);
        // The user name is part of the key, so two users who send the same key do not block each
        // other.
        const std::string idem = a->username + "|" + call.field("idem");
        // The same key again: the plan is already there and no coins move a second time.
        if (!call.field("idem").empty() && s["idem"].contains(idem))
            return Answer::json(200, {{"ok", false}, {"reason", "plan_active"}, {"gold", money(*a)["gold"]}});
        const Json* plan = plan_where("quote", call.field("quote"));
        if (!plan) return refuse(422, "This offer has expired. Reload the shop.");
        Json& x = money(*a);
        // Only an active unlimited plan blocks the purchase. An active plan with a volume is
        // replaced by the new one.
        if (x.contains("plan") && x["plan"].value("active", false) && x["quota_bytes"] == 0)
            return Answer::json(200, {{"ok", false}, {"reason", "unlimited_active"}});
        const std::int64_t coins = (*plan)["coins"].get<std::int64_t>();
        // All refusals come before the first change, so a failed purchase costs nothing. With 100
        // gold, a plan of 40 coins leaves 60.
        if (x["gold"].get<std::int64_t>() < coins) return refuse(402, "Not enough gold.", "low_balance");
        x["gold"] = x["gold"].get<std::int64_t>() - coins;
        activate(*a, *plan);
        add_history(*a, {{"kind", "plan"}, {"gold", coins}, {"status", "activated"}, {"gb", (*plan)["gb"]}});
        Json result = {{"ok", true}, {"gold", x["gold"]}};
        // Just a success is remembered: after a refusal the same key can be tried again, for
        // example once there is enough gold.
        if (!call.field("idem").empty()) s["idem"][idem] = result;
        return Answer::json(200, result);
    });

    server.route("POST", "/api/wallet/convert", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        if (call.field("from") != "silver" || call.field("to") != "gold")
            return refuse(422, "Only silver to gold can be converted.");
        const std::int64_t amount = num_field(call, "amount");
        Json& x = money(*a);
        // Below 10 silver the result would be 0 gold, so it is refused together with an amount the
        // user does not have.
        if (amount < 10 || x["silver"].get<std::int64_t>() < amount) return refuse(409, "Not enough silver");
        const std::int64_t gold = amount / 10;
        // Takes only what was really converted: 25 silver give 2 gold and cost 20, and the other 5
        // stay in the wallet.
        x["silver"] = x["silver"].get<std::int64_t>() - gold * 10;
        x["gold"] = x["gold"].get<std::int64_t>() + gold;
        return Answer::json(200, {{"detail", std::to_string(gold * 10) + " silver became " + std::to_string(gold) +
                                                 " gold"}});
    });

    server.route("POST", "/api/wallet/silver-to-volume", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        const std::int64_t silver = num_field(call, "silver");
        Json& x = money(*a);
        if (silver < 1 || x["silver"].get<std::int64_t>() < silver) return refuse(409, "Not enough silver");
        x["silver"] = x["silver"].get<std::int64_t>() - silver;
        // One silver buys one decimal gigabyte, added on top of the present quota; the used volume
        // is not touched.
        x["quota_bytes"] = x["quota_bytes"].get<std::int64_t>() + silver * GB;
        return Answer::json(200, {{"detail", "+" + std::to_string(silver) + " GB added"}});
    });

    server.route("POST", "/api/phone/gold/buy", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        const std::int64_t gold = num_field(call, "gold");
        if (gold < 1 || gold > 500) return refuse(422, "Buy between 1 and 500 gold.");
        if (call.field("image").empty()) return refuse(422, "Attach the receipt picture.");
        // No gold is credited yet. This pending history entry is itself the request: the
        // operator's approval looks for its "kind" and "status", so both must keep these values.
        add_history(*a, {{"kind", "buy_gold"}, {"gold", gold}, {"status", "pending"}, {"toman", gold * GOLD_TOMAN}});
        return ok();
    });

    server.route("POST", "/api/phone/gold/gift", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        Json& s = shop(call.state);
        // "|gift|" keeps these keys apart from those of /api/agent/buy, which share the same
        // table.
        const std::string idem = a->username + "|gift|" + call.field("idem");
        // A repeated key returns the first reply word for word, and no gold moves again. It comes
        // before the other checks, so a retry succeeds even if the gold left would no longer cover
        // the gift.
        if (!call.field("idem").empty() && s["idem"].contains(idem)) return Answer::json(200, s["idem"][idem]);
        // Ids are typed in any case; accounts are kept in lower case.
        std::string to = call.field("to");
        // std::tolower is undefined for negative values, which a plain char can hold for bytes
        // outside ASCII; hence the cast to unsigned char.
        for (char& ch : to) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // "team.blue" is the demo's gift recipient: an account nobody signs in to.
        if (to == "team.blue" && !call.state.account_by_name(to)) {
            Account team;
            team.username = to;
            team.email = "team.blue@example.test";
            call.state.accounts[to] = team;
        }
        Account* peer = call.state.account_by_name(to);
        if (!peer) return Answer::json(404, {{"ok", false}, {"detail", "No such user."}});
        // Compared as accounts after lower-casing, so one's own name typed in capitals is caught
        // too.
        if (peer == a) return refuse(422, "Gold cannot go to yourself.");
        const std::int64_t gold = num_field(call, "gold");
        Json& x = money(*a);
        if (gold < 1) return refuse(422, "Type a gold amount.");
        if (x["gold"].get<std::int64_t>() < gold) return refuse(409, "موجودی طلا کافی نیست.", "low_balance");
        // Both balances change under one lock and after the last check, so no other request that
        // takes the lock sees gold missing or doubled.
        x["gold"] = x["gold"].get<std::int64_t>() - gold;
        Json& y = money(*peer);
        y["gold"] = y["gold"].get<std::int64_t>() + gold;
        add_history(*a, {{"kind", "gift_out"}, {"gold", gold}, {"peer", peer->username}});
        add_history(*peer, {{"kind", "gift_in"}, {"gold", gold}, {"peer", a->username}});
        Json result = {{"ok", true}, {"gold", x["gold"]}};
        if (!call.field("idem").empty()) s["idem"][idem] = result;
        return Answer::json(200, result);
    });

    server.route("GET", "/pay/{id}", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Json& orders = shop(call.state)["orders"];
        const std::string id = call.params["id"];
        if (!orders.contains(id) || orders[id]["pay"] != "zarinpal")
            return Answer::text(404, "No such payment.", "text/html; charset=utf-8");
        // Opening the link again shows the same page but does not restart the plan, because the
        // status has moved on.
        if (orders[id]["status"] == "awaiting_payment") approve(call.state, orders[id]);
        return Answer::text(200, "<html><body><p>Paid. You can go back to the app.</p></body></html>",
                            "text/html; charset=utf-8");
    });

    server.route("POST", "/_standin/order/{id}/{verdict}", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Json& orders = shop(call.state)["orders"];
        const std::string id = call.params["id"];
        if (!orders.contains(id)) return refuse(422, "No such order.");
        // Any word other than "approve" rejects the order.
        if (call.params["verdict"] == "approve") {
            approve(call.state, orders[id]);
        } else {
            orders[id]["status"] = "rejected";
            orders[id]["reject_reason"] = call.field("reason", "unclear photo");
        }
        return Answer::json(200, order_reply(orders[id]));
    });

    server.route("POST", "/_standin/gold/{user}/approve", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = call.state.account_by_name(call.params["user"]);
        if (!a) return refuse(422, "No such user.");
        Json& x = money(*a);
        // By reference, so that the new status is written into the stored history. Since an
        // approved entry no longer matches, a second call credits nothing.
        for (Json& h : x["history"])
            if (h["kind"] == "buy_gold" && h["status"] == "pending") {
                h["status"] = "approved";
                x["gold"] = x["gold"].get<std::int64_t>() + h["gold"].get<std::int64_t>();
            }
        return ok({{"gold", x["gold"]}});
    });

    server.route("POST", "/_standin/shop/delay", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        const std::string path = call.field("path");
        if (path.empty()) return refuse(422, "Name the path.");
        const std::int64_t ms = num_field(call, "ms");
        Json& d = shop(call.state)["delay"];
        // Zero, a negative number or an absent value removes the delay.
        if (ms > 0)
            d[path] = ms;
        else
            d.erase(path);
        return ok();
    });

    server.route("POST", "/_standin/shop/hold", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        const std::string path = call.field("path");
        if (path.empty()) return refuse(422, "Name the path.");
        shop(call.state)["hold"][path] = true;
        return ok();
    });

    // Waiting requests look every 5 ms, so they go on shortly after this. Releasing a path that is
    // not held changes nothing.
    server.route("POST", "/_standin/shop/release", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        shop(call.state)["hold"].erase(call.field("path"));
        return ok();
    });

    server.route("POST", "/_standin/shop/lose", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        const std::string path = call.field("path");
        if (path.empty()) return refuse(422, "Name the path.");
        const std::string how = call.field("how");
        // One loss per path can be pending; setting another replaces it. /api/shop/buy is the
        // route that consults this table.
        Json& lose = shop(call.state)["lose"];
        if (how.empty())
            lose.erase(path);
        else
            lose[path] = how;
        return ok();
    });

    server.route("POST", "/_standin/shop/next-order", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        // An empty id withdraws the choice, and ids are generated again.
        shop(call.state)["next_order"] = call.field("id");
        return ok();
    });

    server.route("POST", "/_standin/card/{state}", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        // Any word other than "offline" puts card payment back online.
        shop(call.state)["card_offline"] = call.params["state"] == "offline";
        return ok();
    });
}

}  // namespace daza::standin

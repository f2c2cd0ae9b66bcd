/*
 * Builds the requests for plans, orders, the wallet and gold, and returns each reply unjudged. The
 * small helpers give the same kind of field the same shape wherever it is sent, such as order ids
 * and picture types. Only gold_gift checks its arguments and can throw a DazaError before sending;
 * the others leave refusals to the service.
 */
#include "service/ops_shop.h"

#include "base/text.h"
#include "base/values.h"
#include "lang/i18n.h"
#include "transport/errors.h"

namespace daza {

namespace {

std::string cut(const Text& t, int n) { return ss(first_chars(text_or_empty(t), n)); }

// An order id as the service keeps it.
std::string order_id(const Text& id) { return ss(trim_ws(text_or_empty(id)).toUpper()); }

// Fills in a missing or empty type only; a given one is passed on without a check.
std::string mime_or_jpeg(const Text& mime) {
    const QString m = text_or_empty(mime);
    return m.isEmpty() ? std::string("image/jpeg") : ss(m);
}

}  // namespace

Reply shop_plans(const DazaApi& api) { return send(api, ops::SHOP_PLANS); }

Reply discount_check(const DazaApi& api, const Text& plan_id, const Text& code) {
    Json f = Json::object();
    f["plan"] = ss(text_or_empty(plan_id));
    f["code"] = cut(code, 24);
    return send(api, ops::DISCOUNT_CHECK, f);
}

Reply shop_buy(const DazaApi& api, const Text& plan_id, const Text& pay, const Text& discount) {
    Json f = Json::object();
    f["plan"] = json_text(plan_id);
    f["pay"] = json_text(pay);
    // Trimmed before the cut to 24, and left out when nothing remains, so a field holding only
    // blanks buys without a discount.
    const QString d = trim_ws(text_or_empty(discount));
    if (!d.isEmpty()) f["discount"] = ss(first_chars(d, 24));
    return send(api, ops::SHOP_BUY, f);
}

Reply shop_order(const DazaApi& api, const Text& id) {
    Json f = Json::object();
    // shop_receipt uses the same form, so " ab12 " typed in either place is sent as "AB12".
    f["id"] = order_id(id);
    return send(api, ops::SHOP_ORDER, f);
}

Reply shop_receipt(const DazaApi& api, const Text& id, const Text& image_b64, const Text& mime) {
    Json f = Json::object();
    f["id"] = order_id(id);
    f["image"] = json_text(image_b64);
    f["mime"] = mime_or_jpeg(mime);
    return send(api, ops::SHOP_RECEIPT, f);
}

Reply shop_renew(const DazaApi& api) {
    Json f = Json::object();
    // Fixed to true: this call has no way to send false.
    f["auto"] = true;
    return send(api, ops::SHOP_RENEW, f);
}

Reply agent_plans(const DazaApi& api, const Text& code) {
    Json f = Json::object();
    f["code"] = cut(code, 24);
    return send(api, ops::AGENT_PLANS, f);
}

Reply agent_buy(const DazaApi& api, const Text& quote, const Text& idem) {
    Json f = Json::object();
    f["quote"] = json_text(quote);
    // Passed on as the caller gave it; none is made here when it is missing.
    f["idem"] = json_text(idem);
    return send(api, ops::AGENT_BUY, f);
}

Reply wallet_balance(const DazaApi& api) { return send(api, ops::WALLET_BALANCE); }

Reply phone_wallet(const DazaApi& api, std::int64_t since, bool with_plan) {
    Json f = Json::object();
    f["since"] = since;
    f["plan"] = with_plan;
    const Json node = api.session_get("node");
    // A session without a node, or with an empty one, asks as "de".
    f["node"] = truthy(node) ? text_form(node) : std::string("de");
    return send(api, ops::PHONE_WALLET, f);
}

Reply wallet_convert(const DazaApi& api, const Text& src, const Text& dst, std::int64_t amount) {
    // The service's names for the two sides are "from" and "to"; swapping src and dst would
    // reverse the conversion.
    Json f = Json::object();
    f["from"] = json_text(src);
    f["to"] = json_text(dst);
    f["amount"] = amount;
    return send(api, ops::WALLET_CONVERT, f);
}

Reply silver_to_volume(const DazaApi& api, std::int64_t silver) {
    Json f = Json::object();
    f["silver"] = silver;
    return send(api, ops::SILVER_TO_VOLUME, f);
}

Reply gold_buy(const DazaApi& api, std::int64_t gold, const Text& image_b64, const Text& mime) {
    Json f = Json::object();
    f["gold"] = gold;
    f["image"] = json_text(image_b64);
    f["mime"] = mime_or_jpeg(mime);
    return send(api, ops::GOLD_BUY, f);
}

Reply gold_gift(const DazaApi& api, const Text& to, std::int64_t gold, const Text& idem) {
    const QString who = clean_id(text_or_empty(to));
    // The cleaned id is what gets tested and what is sent below, so the two cannot differ. It is
    // tested before the amount: a bad id with 0 gold reports the id.
    if (!looks_valid(who)) throw DazaError(t("wallet_bad_id"));
    // The smallest gift is 1; zero and negative amounts stop here without a request.
    if (gold <= 0) throw DazaError(t("wallet_need_n"));
    Json f = Json::object();
    f["to"] = ss(who);
    f["gold"] = gold;
    f["idem"] = cut(idem, 64);
    return send(api, ops::GOLD_GIFT, f);
}

}  // namespace daza

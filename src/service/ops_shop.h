#pragma once
// Shop, plans and wallet. Every operation returns the reply pair for the page to judge;
// only the gold gift refuses before sending.

#include <cstdint>

#include "service/ops_table.h"

namespace daza {

Reply shop_plans(const DazaApi& api);
Reply discount_check(const DazaApi& api, const Text& plan_id, const Text& code);
Reply shop_buy(const DazaApi& api, const Text& plan_id, const Text& pay, const Text& discount = QString());
Reply shop_order(const DazaApi& api, const Text& order_id);
Reply shop_receipt(const DazaApi& api, const Text& order_id, const Text& image_b64,
                   const Text& mime = QStringLiteral("image/jpeg"));
Reply shop_renew(const DazaApi& api);
Reply agent_plans(const DazaApi& api, const Text& code = QString());
Reply agent_buy(const DazaApi& api, const Text& quote, const Text& idem);
Reply wallet_balance(const DazaApi& api);
Reply phone_wallet(const DazaApi& api, std::int64_t since = 0, bool with_plan = true);
Reply wallet_convert(const DazaApi& api, const Text& src, const Text& dst, std::int64_t amount);
Reply silver_to_volume(const DazaApi& api, std::int64_t silver);
Reply gold_buy(const DazaApi& api, std::int64_t gold, const Text& image_b64, const Text& mime);
// Throws DazaError (t("wallet_bad_id") / t("wallet_need_n")) without sending for an id
// that is not a valid user id after cleaning, or for no gold.
Reply gold_gift(const DazaApi& api, const Text& to, std::int64_t gold, const Text& idem);

}  // namespace daza

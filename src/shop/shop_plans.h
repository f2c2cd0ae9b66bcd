#pragma once
// The shop's offer as uniform plan records, whichever list the service answered with (the
// shop's own plan list or the assistant-agent plan list), plus the small pure pieces of the
// shop: the order status wording, the coin payment's idempotency key and its refusal words.

#include "base/json.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <memory>

namespace daza {

// One plan as the shop shows and orders it.
struct ShopPlan {
    QString id;
    QString title;
    std::int64_t gb = 0;
    std::int64_t days = 0;
    std::int64_t toman = 0;  // -1: the service sent something that is no amount
    std::int64_t coins = 0;  // the same
    QString server;
    bool popular = false;
    bool unlimited = false;
    QString quote;     // the offer id that paying with coins sends back, as received
    QString subtitle;  // an extra line of the plan's text, as received
};

using ShopPlans = QList<ShopPlan>;

// The plans of a shop plan reply: its "packs", then its "unlimited" packs; its "plans"
// only when those two gave nothing. Not an object: no plan.
ShopPlans plans_from_shop(const Json* res);
ShopPlans plans_from_shop(const Json& res);
// The plans of an agent plan reply (its "plans").
ShopPlans plans_from_agent(const Json& res);
// Appends a record for every object of rows (a list; anything else adds nothing).
void _collect(const Json* rows, bool unlimited, ShopPlans& out, bool agent);
// One row of either list.
ShopPlan _plan(const Json& item, bool unlimited, bool agent);

// The words of an order's state: approved, rejected, waiting; for any other status the
// service's own wording, or "waiting" when it has none.
QString order_label(const QString& status, const QString& fallback = QString());

// The coin payment key for a quote at a Unix time (seconds): "coin-", the first 12 hex
// digits of the quote's SHA-256, "-", the 600-second window number.
QString coin_idem(const QString& quote, std::int64_t unix_seconds);
QString coin_idem(const QString& quote);

// The translation key for a coin refusal word, or the empty text for any other word.
QString coin_reason_key(const QString& reason);

// The service writes this word ("is not") where it has no text.
bool is_none_word(const QString& text);

}  // namespace daza

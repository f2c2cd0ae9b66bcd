/*
 * Turns the rows of a plan reply into ShopPlan records and supplies the small text rules the shop
 * needs around them. The plans_from_ functions choose which lists of the reply to read, _collect
 * walks one list, and _plan fills a record from one row, with key names and fallbacks that depend
 * on which kind of reply it came from. The order and coin helpers take plain text and give back
 * wording or a key. Nothing is kept between calls except a constant lookup table, so the calls
 * need no order.
 */
#include "shop/shop_plans.h"

#include "base/text.h"
#include "base/values.h"
#include "lang/i18n.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <map>

namespace daza {

namespace {

// Present and neither null nor the empty text (0 and false count).
bool filled(const Json* v) {
    // The type test comes before get_ref, which throws when the value is not a string.
    return v && !v->is_null() && !(v->is_string() && v->get_ref<const std::string&>().empty());
}

QString as_text(const Json& v) { return qs(text_form(v)); }

// The member as text when it is given (truthy), else the empty text.
QString given_text(const Json& item, const char* key) {
    const Json* v = member(item, key);
    return truthy(v) ? as_text(*v) : QString();
}

// The first key's amount when that key is filled, else the second key's: 0 when neither
// is filled, -1 when the value is no amount (received_amount).
std::int64_t number_of_either(const Json& item, const char* first, const char* second) {
    const Json* a = member(item, first);
    // A first key holding 0 is filled and wins: {"toman":0,"price":5} stays with toman, while
    // {"toman":"","price":5} moves on to price.
    if (!filled(a)) a = member(item, second);
    if (!filled(a)) return 0;
    return received_amount(a).value_or(-1);
}

}  // namespace

ShopPlan _plan(const Json& item, bool unlimited, bool agent) {
    ShopPlan p;
    p.gb = num_of(member(item, "gb"));
    QString title;
    if (agent) {
        p.days = num_of(member(item, "days"), 30);
        // For an agent row a volume of zero or less means unlimited even without the flag.
        p.unlimited = p.gb <= 0 || truthy(member(item, "unlimited"));
        title = given_text(item, "title");
        if (title.isEmpty()) title = given_text(item, "name");
        // Agent rows prefer "toman" and "gold", shop rows "price" and "coins". The order matters
        // only when a row fills both keys.
        p.toman = number_of_either(item, "toman", "price");
        p.coins = number_of_either(item, "gold", "coins");
        p.popular = truthy(member(item, "popular")) || truthy(member(item, "hot"));
        p.id = given_text(item, "id");
        if (p.id.isEmpty()) p.id = given_text(item, "quote");
        // Last resort, so that an agent plan can still be ordered: _buy refuses an empty id. 20 GB
        // for 30 days becomes "gb-20-30".
        if (p.id.isEmpty())
            p.id = QStringLiteral("gb-") + QString::number(p.gb) + QLatin1Char('-') + QString::number(p.days);
    } else {
        // Days fall back to 30 for the unlimited list and to 0 for the others; term_text words 0
        // as a term set by the server.
        p.days = num_of(member(item, "days"), unlimited ? 30 : 0);
        p.unlimited = unlimited || truthy(member(item, "unlimited"));
        title = given_text(item, "title");
        p.toman = number_of_either(item, "price", "toman");
        p.coins = number_of_either(item, "coins", "gold");
        p.popular = truthy(member(item, "popular"));
        // A shop row gets no made-up id: without one the plan is listed, but _buy will not order
        // it.
        p.id = given_text(item, "id");
    }
    // Trimming comes before the empty test, so a title of spaces is also replaced by the generated
    // one.
    title = trim_ws(title);
    if (title.isEmpty())
        title = p.unlimited ? t("plan_unl_month") : fill(t("plan_gb"), {{QStringLiteral("n"), fa_digits(p.gb)}});
    p.title = title;
    p.server = trim_ws(given_text(item, "server"));
    if (p.server.isEmpty()) p.server = t("plan_server");
    // May stay empty; _coins then refuses to pay with coins for this plan.
    p.quote = given_text(item, "quote");
    p.subtitle = given_text(item, "subtitle");
    return p;
}

void _collect(const Json* rows, bool unlimited, ShopPlans& out, bool agent) {
    if (!rows || !rows->is_array()) return;
    for (const Json& row : *rows)
        if (row.is_object()) out.append(_plan(row, unlimited, agent));
}

ShopPlans plans_from_shop(const Json* res) {
    ShopPlans out;
    if (!res || !res->is_object()) return out;
    _collect(member(*res, "packs"), false, out, false);
    _collect(member(*res, "unlimited"), true, out, false);
    // The test is on the records gathered, not on the keys: "packs" present but holding no object
    // still lets "plans" be read.
    if (out.isEmpty()) _collect(member(*res, "plans"), false, out, false);
    return out;
}

ShopPlans plans_from_shop(const Json& res) { return plans_from_shop(&res); }

ShopPlans plans_from_agent(const Json& res) {
    ShopPlans out;
    if (!res.is_object()) return out;
    _collect(member(res, "plans"), false, out, true);
    return out;
}

bool is_none_word(const QString& text) { return trim_ws(text) == QString::fromUtf8(u8"نیست"); }

// A known status ignores the fallback. For another status, such as "held", the trimmed fallback is
// shown unless it is blank or the none word.
QString order_label(const QString& status, const QString& fallback) {
    if (status == QLatin1String("approved")) return t("shop_approved");
    if (status == QLatin1String("rejected")) return t("shop_rejected");
    if (status == QLatin1String("pending") || status == QLatin1String("processing") ||
        status == QLatin1String("awaiting_payment"))
        return t("shop_waiting");
    const QString text = trim_ws(fallback);
    if (text.isEmpty() || is_none_word(text)) return t("shop_waiting");
    return text;
}

// Equal quotes within one window give equal keys: seconds 1200 to 1799 all give window 2, and 1800
// starts window 3.
QString coin_idem(const QString& quote, std::int64_t unix_seconds) {
    const QByteArray digest = QCryptographicHash::hash(quote.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("coin-") + QString::fromLatin1(digest.left(12)) + QLatin1Char('-') +
           QString::number(floor_div(unix_seconds, 600));
}

QString coin_idem(const QString& quote) { return coin_idem(quote, QDateTime::currentSecsSinceEpoch()); }

// Words match exactly, case included. An empty result tells _coins_ok to go on and judge the reply
// by its "ok" member.
QString coin_reason_key(const QString& reason) {
    static const std::map<QString, QString> reasons = {
        {QStringLiteral("unlimited_active"), QStringLiteral("coin_unlimited")},
        {QStringLiteral("activation_failed"), QStringLiteral("coin_activation")},
        {QStringLiteral("insufficient"), QStringLiteral("coin_insufficient")},
        {QStringLiteral("plan_active"), QStringLiteral("coin_plan_active")},
    };
    const auto it = reasons.find(reason);
    return it == reasons.end() ? QString() : it->second;
}

}  // namespace daza

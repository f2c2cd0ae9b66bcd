#include "shop/shop_page_parts.h"

#include "base/text.h"
#include "base/values.h"
#include "lang/i18n.h"
#include "window/helpers.h"

namespace daza::shop_parts {

const QString DOT = QStringLiteral(" \u00B7 ");

QString text_of_json(const Json* v) { return v ? qs(text_form(*v)) : QString(); }

// The member's text when it is truthy, else the empty text.
QString truthy_text(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    return truthy(v) ? text_of_json(v) : QString();
}

QString volume_text(const ShopPlan& p) {
    return p.unlimited ? t("shop_unlimited") : ltr_value(fill(t("plan_gb"), {{QStringLiteral("n"), fa_digits(p.gb)}}));
}

QString term_text(const ShopPlan& p) {
    return p.days != 0 ? fill(t("plan_days"), {{QStringLiteral("n"), fa_digits(p.days)}}) : t("plan_days_server");
}

// The plan's prices; a price the service sent as no amount is left out, and with neither
// the line is empty.
QString price_line(const ShopPlan& p) {
    QStringList parts;
    if (p.toman >= 0) parts << fa_digits(p.toman) + QLatin1Char(' ') + t("toman_word");
    if (p.coins >= 0) parts << fa_digits(p.coins) + QLatin1Char(' ') + t("coin_word");
    return parts.join(DOT);
}

}  // namespace daza::shop_parts

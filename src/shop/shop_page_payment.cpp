#include "shop/shop_page.h"

#include "base/text.h"
#include "base/values.h"
#include "pages_base/page_helpers.h"
#include "service/daza_api.h"
#include "service/ops_shop.h"
#include "shop/shop_page_parts.h"
#include "lang/i18n.h"
#include "transport/reply.h"
#include "window/helpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace daza {

using shop_parts::text_of_json;
using shop_parts::truthy_text;

namespace {

// The "final price" line of an amount the service sent; empty when it is no amount.
QString final_line(const Json* amount) {
    const QString n = amount_text(amount);
    return n.isEmpty() ? QString() : fill(t("shop_final"), {{QStringLiteral("n"), n}});
}

QString reason_of(const Reply& pair) {
    if (!pair.payload || !pair.payload->is_object()) return QString();
    return truthy_text(*pair.payload, "reason");
}

}  // namespace

// ---- paying ------------------------------------------------------------------------------

void ShopPage::_buy(const QString& pay) {
    if (money_out_) return;
    if (!_selected || _selected->id.isEmpty()) {
        status->setText(t("shop_pick_first"));
        return;
    }
    const QString plan_id = _selected->id;
    const QString discount = trim_ws(code->text());
    status->setText(t("shop_ordering"));
    start_money([plan_id, pay, discount](DazaApi& api) { return shop_buy(api, plan_id, pay, discount); },
                [this, pay](const Reply& pair) { _bought(pay, pair); });
}

void ShopPage::_bought(const QString& pay, const Reply& pair) {
    const QString reason = reason_of(pair);
    if (pay == QLatin1String("card") && (pair.status == 409 || reason == QLatin1String("card_offline"))) {
        status->setText(t("shop_card_offline"));
        open_http(BOT_URL());
        return;
    }
    if (pair.status == 401) {
        status->setText(t("session_ended"));
        return;
    }
    if (pair.status == 402 || reason == QLatin1String("low_balance")) {
        _low_gold();
        return;
    }
    if (!pair.payload || !pair.payload->is_object() || !pair.ok()) {
        const QString why = detail_of(pair.payload);
        status->setText(why.isEmpty() ? t("shop_order_fail") : why);
        return;
    }
    const Json& res = *pair.payload;
    // A reply that says the order failed, whatever its status, is a refusal with its reason.
    if (const Json* ok = member(res, "ok"); ok && !ok->is_null() && !truthy(ok)) {
        const QString why = detail_of(pair.payload);
        status->setText(why.isEmpty() ? t("shop_order_fail") : ltr_value(why));
        return;
    }
    const Json* payable = member(res, "payable");
    if (!payable) payable = member(res, "final_toman");
    if (const QString line = final_line(payable); !line.isEmpty() && !summary->text().isEmpty())
        summary->setText(summary->text() + QLatin1Char('\n') + line);

    const Json* id = member(res, "id");
    order_id = truthy(id) ? trim_ws(text_of_json(id)).toUpper() : QString();
    if (!order_id.isEmpty()) {
        daza->api().session_set("shop_order", Json(ss(order_id)));
        try {
            daza->api().save();
        } catch (const std::exception&) {
            // The key stays in the session held in memory; the next save writes it.
        }
    }
    _show_order(res);
    if (pay == QLatin1String("card")) {
        status->setText(t("shop_receipt"));
    } else if (pay == QLatin1String("zarinpal")) {
        const Json* url = member(res, "zarinpal_url");
        open_http(url ? text_of_json(url) : QString());
    }
    _poll->start();
}

void ShopPage::_coins() {
    if (money_out_) return;
    const QString quote = _selected ? _selected->quote : QString();
    if (quote.isEmpty()) {
        status->setText(t("shop_coins_need_quote"));
        return;
    }
    const QString idem = coin_idem(quote);
    status->setText(t("shop_ordering"));
    start_money([quote, idem](DazaApi& api) { return agent_buy(api, quote, idem); },
                [this](const Reply& pair) { _coins_ok(pair); });
}

void ShopPage::_coins_ok(const Reply& pair) {
    if (pair.status == 401) {
        status->setText(t("session_ended"));
        return;
    }
    const QString reason = reason_of(pair);
    if (pair.status == 402 || reason == QLatin1String("low_balance")) {
        _low_gold();
        return;
    }
    const QString key = coin_reason_key(reason);
    if (!key.isEmpty()) {
        status->setText(t(key));
        return;
    }
    if (pair.payload && pair.payload->is_object() && pair.ok()) {
        const Json* ok = member(*pair.payload, "ok");
        if (ok && is_true(*ok)) {
            status->setText(t("shop_coins_ok"));
            _sync();
            _paint_renew();
            return;
        }
    }
    const QString why = detail_of(pair.payload);
    status->setText(why.isEmpty() ? t("shop_coins_fail") : why);
}

}  // namespace daza

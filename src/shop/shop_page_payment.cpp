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
#include <QMetaType>
#include <QTimer>

#include <optional>

namespace {
// The reload after a lost order: the page's load and the followed order's state.
struct LostCheckBox {
    daza::ShopPack pack;
    std::optional<daza::Reply> order;
};
}  // namespace

Q_DECLARE_METATYPE(LostCheckBox)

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

bool ShopPage::_payment_held() {
    if (money_out_ || check_out_) return true;
    if (!must_check_) return false;
    _order_lost();
    return true;
}

void ShopPage::_buy(const QString& pay) {
    if (_payment_held()) return;
    if (!_selected || _selected->id.isEmpty()) {
        status->setText(t("shop_pick_first"));
        return;
    }
    const QString plan_id = _selected->id;
    const QString discount = trim_ws(code->text());
    status->setText(t("shop_ordering"));
    // The service takes a balance order without a key, so an order whose reply is lost may
    // have been paid: the page finds out before it lets another one go.
    std::function<void()> lost;
    if (pay == QLatin1String("balance")) lost = [this] { _order_lost(); };
    start_money([plan_id, pay, discount](DazaApi& api) { return shop_buy(api, plan_id, pay, discount); },
                [this, pay](const Reply& pair) { _bought(pay, pair); }, std::move(lost));
}

void ShopPage::_order_lost() {
    must_check_ = true;
    if (check_out_) return;
    check_out_ = true;
    status->setText(t("shop_buy_unknown"));
    // The order this press made is not known by its id: an earlier order is no answer to it.
    for (QLabel* l : {order_title, order_status, order_note}) l->clear();
    const QString order = order_id;
    DazaApi* api = &daza->api();
    start_in_era(
        [api, order](const Job::Emit&) {
            LostCheckBox box{_fetch(*api), std::nullopt};
            if (!order.isEmpty()) box.order = shop_order(*api, order);
            return QVariant::fromValue(box);
        },
        [this, order](const QVariant& v) {
            check_out_ = false;
            const LostCheckBox box = v.value<LostCheckBox>();
            _paint_money(box.pack.wcode, box.pack.wallet, box.pack.agent);
            // An earlier order still waiting (for its receipt or its payment) is shown again;
            // a decided one would read as the outcome of this press.
            if (box.order && order == order_id && box.order->ok() && box.order->payload &&
                box.order->payload->is_object()) {
                const QString st = truthy_text(*box.order->payload, "status");
                if (st != QLatin1String("approved") && st != QLatin1String("rejected")) _show_order(*box.order->payload);
            }
            // A plan paid from the balance is active at once: the account shows it, and the
            // renewal card follows that sync (on_synced), not the one before it.
            _sync();
            const bool balance_read = box.pack.wcode >= 200 && box.pack.wcode <= 299;
            if (balance_read) {
                must_check_ = false;
                status->setText(t("shop_buy_checked"));
            } else {
                // Still unknown: the next press reloads again before anything is paid.
                status->setText(result_line(box.pack.wcode, box.pack.wallet));
            }
        },
        [this](const QString& text) {
            check_out_ = false;
            status->setText(text);
        });
}

void ShopPage::_set_price_line(const QString& line) {
    QStringList lines = summary->text().split(QLatin1Char('\n'));
    if (!price_line_.isEmpty())
        if (const int at = lines.lastIndexOf(price_line_); at >= 0) lines.removeAt(at);
    lines << line;
    price_line_ = line;
    summary->setText(lines.join(QLatin1Char('\n')));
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
    // One price line: a later order's price takes the place of the one shown.
    if (const QString line = final_line(payable); !line.isEmpty() && !summary->text().isEmpty()) _set_price_line(line);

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
    const QString state = truthy_text(res, "status");
    const bool decided = state == QLatin1String("approved") || state == QLatin1String("rejected");
    if (pay == QLatin1String("card")) {
        // A decided order needs no receipt: its outcome stays on the status line.
        if (!decided) status->setText(t("shop_receipt"));
    } else if (pay == QLatin1String("zarinpal")) {
        const Json* url = member(res, "zarinpal_url");
        open_http(url ? text_of_json(url) : QString());
    } else if (pay == QLatin1String("balance")) {
        // The balance just paid for it: the card shows what is left.
        _refresh_money();
    }
    _poll->start();
}

void ShopPage::_coins() {
    if (_payment_held()) return;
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
            // The renewal card follows the sync (on_synced).
            _sync();
            return;
        }
    }
    const QString why = detail_of(pair.payload);
    status->setText(why.isEmpty() ? t("shop_coins_fail") : why);
}

}  // namespace daza

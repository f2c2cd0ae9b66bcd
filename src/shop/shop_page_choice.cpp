/*
 * Covers the steps between seeing the offer and paying: choosing a plan and pricing it with a
 * discount code. Choosing sets _selected and writes the summary; applying a code asks the service
 * about that plan's id, and an accepted answer overwrites the plan's toman. If the service answers
 * 404 or 501, the whole plan list is fetched again with the code, and the chosen plan is looked up
 * in it by size and duration. The status line carries the progress and every refusal.
 */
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

namespace daza {

using shop_parts::DOT;
using shop_parts::price_line;
using shop_parts::term_text;
using shop_parts::truthy_text;
using shop_parts::volume_text;

// ---- choosing and discount codes -----------------------------------------------------------

void ShopPage::_choose(const PlanRef& plan) {
    // Set before _fill_plans, which reads it to highlight the chosen button.
    _selected = plan;
    // The code is only quoted in the summary; choosing a plan does not check it.
    const QString typed = trim_ws(code->text());
    const QString code_line =
        typed.isEmpty() ? t("shop_no_code") : fill(t("shop_code_sent"), {{QStringLiteral("code"), ltr_value(typed)}});
    QStringList lines{fill(t("shop_summary"), {{QStringLiteral("title"), ltr_value(plan->title)}}),
                      volume_text(*plan) + DOT + term_text(*plan) + DOT + ltr_value(plan->server)};
    if (const QString price = price_line(*plan); !price.isEmpty()) lines << price;
    lines << code_line;
    summary->setText(lines.join(QLatin1Char('\n')));
    _fill_plans();
    restyle();
}

void ShopPage::_apply_code() {
    const QString typed = trim_ws(code->text());
    if (typed.isEmpty()) {
        status->setText(t("shop_code_need"));
        return;
    }
    if (!_selected || _selected->id.isEmpty()) {
        status->setText(t("shop_pick_first"));
        return;
    }
    // This reference keeps the plan alive while the check is out, and lets _code_ok tell by
    // pointer whether it is still the chosen one.
    const PlanRef asked = _selected;
    const QString plan_id = asked->id;
    status->setText(t("shop_checking"));
    ++checks_out_;
    run_reply([plan_id, typed](DazaApi& api) { return discount_check(api, plan_id, typed); },
              [this, asked](const Reply& pair) {
                  // Counted down first, so that _code_ok sees only the checks still waiting for an
                  // answer.
                  --checks_out_;
                  _code_ok(asked, pair);
              });
}

void ShopPage::_code_ok(const PlanRef& asked, const Reply& pair) {
    // Either status is taken to mean the service lacks this check, so the agent plan request is
    // tried with the code instead.
    if (pair.status == 404 || pair.status == 501) {
        _apply_legacy(trim_ws(code->text()));
        return;
    }
    if (pair.status == 401) {
        status->setText(t("session_ended"));
        return;
    }
    // The answer belongs to the plan it was asked about: when another plan has been chosen
    // since, only that plan's record takes the price, and nothing on screen changes but the
    // "asking" line, which is over once no check is out.
    const bool current = _selected == asked;
    // If plan A's answer arrives after B was chosen, the line is kept while B's own check is out
    // and cleared if none is. Any other text is left alone.
    if (!current && checks_out_ <= 0 && status->text() == t("shop_checking")) status->clear();
    if (!pair.payload || !pair.payload->is_object() || !pair.ok()) {
        if (current) status->setText(result_line(pair));
        return;
    }
    const Json& res = *pair.payload;
    const QString reason = truthy_text(res, "reason");
    const Json* ok = member(res, "ok");
    // A successful status is not enough: a reply whose ok is absent or not true counts as a
    // refusal.
    if (!ok || !is_true(*ok) || reason == QLatin1String("invalid") || reason == QLatin1String("expired")) {
        if (current) status->setText(reason == QLatin1String("expired") ? t("shop_code_expired") : t("shop_code_bad"));
        return;
    }
    const Json* given = member(res, "final_toman");
    if (!given) given = member(res, "payable");
    const std::optional<std::int64_t> final_price = received_amount(given);
    if (!final_price) {
        if (current) status->setText(t("shop_price_missing"));
        return;
    }
    // Read before toman is overwritten, since the plan's present price stands in when old_toman is
    // missing. From 100000, a final price of 80000 shows both; a later reply of 70000 without
    // old_toman then shows 80000 as the old price.
    const std::int64_t old_price = received_amount(member(res, "old_toman")).value_or(asked->toman);
    asked->toman = *final_price;
    if (!current) return;
    const QString final_text = fill(t("shop_final"), {{QStringLiteral("n"), fa_digits(*final_price)}});
    QStringList lines;
    // A negative price means none is known, so the line is left out.
    if (old_price >= 0) lines << fill(t("shop_old"), {{QStringLiteral("n"), fa_digits(old_price)}});
    lines << final_text;
    summary->setText(lines.join(QLatin1Char('\n')));
    status->setText(final_text);
}

void ShopPage::_apply_legacy(const QString& code_text) {
    status->setText(t("shop_checking"));
    run_reply([code_text](DazaApi& api) { return agent_plans(api, code_text); },
              [this](const Reply& pair) { _legacy_ok(pair); });
}

void ShopPage::_legacy_ok(const Reply& pair) {
    ShopPlans plans;
    if (pair.ok() && pair.payload) plans = plans_from_agent(*pair.payload);
    // Returns before _plans is touched, so a refused code leaves the offer on screen.
    if (plans.isEmpty()) {
        const QString why = detail_of(pair.payload);
        status->setText(why.isEmpty() ? t("shop_code_bad") : why);
        return;
    }
    const bool had = static_cast<bool>(_selected);
    const std::int64_t gb = had ? _selected->gb : 0;
    const std::int64_t days = had ? _selected->days : 0;
    _plans.clear();
    for (const ShopPlan& p : plans) _plans.append(std::make_shared<ShopPlan>(p));
    _fill_plans();
    PlanRef match;
    // A selection with zero days is not looked up. Otherwise the first plan equal in both gb and
    // days wins.
    if (had && days != 0)
        for (const PlanRef& p : _plans)
            if (p->gb == gb && p->days == days) {
                match = p;
                break;
            }
    if (match) {
        // Makes the new record the selection and redraws the buttons; the summary it writes is
        // then replaced by the title and the final price.
        _choose(match);
        QStringList lines{fill(t("shop_summary"), {{QStringLiteral("title"), ltr_value(match->title)}})};
        if (match->toman >= 0) lines << fill(t("shop_final"), {{QStringLiteral("n"), fa_digits(match->toman)}});
        summary->setText(lines.join(QLatin1Char('\n')));
    } else {
        status->setText(t("shop_pick"));
    }
    restyle();
}

}  // namespace daza

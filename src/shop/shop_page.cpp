#include "shop/shop_page.h"

#include "base/text.h"
#include "base/values.h"
#include "pages_base/page_helpers.h"
#include "service/daza_api.h"
#include "service/ops_shop.h"
#include "lang/i18n.h"
#include "transport/reply.h"
#include "window/helpers.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaType>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Results of the page's jobs, carried through QVariant.
struct ShopPackBox {
    daza::ShopPack pack;
};
struct ReplyBox {
    daza::Reply reply;
};
}  // namespace

Q_DECLARE_METATYPE(ShopPackBox)
Q_DECLARE_METATYPE(ReplyBox)

namespace daza {

namespace {

const QString DOT = QStringLiteral(" \u00B7 ");

ShopPage::FilePicker& picker_slot() {
    static ShopPage::FilePicker picker;
    return picker;
}

QLabel* plain(const QString& role, bool wrap = true) {
    auto* l = new QLabel;
    l->setTextFormat(Qt::PlainText);
    if (!role.isEmpty()) l->setObjectName(role);
    l->setWordWrap(wrap);
    return l;
}

// Missing, null or the empty text.
bool blank(const Json* v) { return !v || v->is_null() || (v->is_string() && v->get_ref<const std::string&>().empty()); }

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

// The "final price" line of an amount the service sent; empty when it is no amount.
QString final_line(const Json* amount) {
    const QString n = amount_text(amount);
    return n.isEmpty() ? QString() : fill(t("shop_final"), {{QStringLiteral("n"), n}});
}

Json object_or_empty(const std::optional<Json>& payload) {
    return payload && payload->is_object() ? *payload : Json::object();
}

QString reason_of(const Reply& pair) {
    if (!pair.payload || !pair.payload->is_object()) return QString();
    return truthy_text(*pair.payload, "reason");
}

bool is_minus_one(const Json* v) {
    if (!v) return false;
    if (v->is_number()) return v->get<double>() == -1.0;
    if (v->is_string()) return trim_ws(qs(v->get<std::string>())) == QLatin1String("-1");
    return false;
}

}  // namespace

QString BOT_URL() {
    const QString over = QString::fromUtf8(qgetenv("DAZA_BOT_URL_OVERRIDE"));
    for (const char* origin : {"http://127.0.0.1:", "https://127.0.0.1:", "http://localhost:", "https://localhost:"})
        if (over.startsWith(QLatin1String(origin))) return over;
    return QStringLiteral("https://t.me/VelkVBot");
}

void ShopPage::set_file_picker(FilePicker picker) { picker_slot() = std::move(picker); }

QString ShopPage::pick_file(QWidget* parent, const QString& caption, const QString& filter) {
    if (picker_slot()) return picker_slot()(parent, caption, filter);
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

ShopPage::ShopPage(WindowOps* desk) : DazaPage(desk, QStringLiteral("SHOP"), t("shop"), t("shop_sub")) {
    const Json stored = desk->api().session_get("shop_order");
    if (stored.is_string())
        order_id = qs(stored.get<std::string>());
    else if (!stored.is_null())
        order_id = qs(text_form(stored));

    _poll = new QTimer(this);
    _poll->setInterval(8000);
    connect(_poll, &QTimer::timeout, this, [this] { _poll_order(); });

    money = plain(QStringLiteral("card"));
    renew_lbl = plain(QStringLiteral("muted"));
    renew_btn = _go(t("shop_renew_now"));
    gb_host = new QWidget;
    gb_lay = new QVBoxLayout(gb_host);
    gb_lay->setContentsMargins(0, 0, 0, 0);
    unl_host = new QWidget;
    unl_lay = new QVBoxLayout(unl_host);
    unl_lay->setContentsMargins(0, 0, 0, 0);
    summary = plain(QStringLiteral("card"));
    code = new QLineEdit;
    code->setPlaceholderText(t("shop_code"));
    apply_btn = _ghost(t("shop_apply"));
    pay_card = _go(t("shop_pay_card"));
    pay_online = _go(t("shop_pay_online"));
    pay_balance = _ghost(t("shop_pay_balance"));
    pay_coins = _ghost(t("shop_pay_coins"));
    card_lbl = plain(QStringLiteral("card"));
    card_lbl->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A line in Latin letters (a bank's name) would otherwise sit on the far side in Persian.
    card_lbl->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                           (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    copy_card = _ghost(t("shop_card_copy"));
    receipt_btn = _go(t("shop_receipt"));
    order_title = plain(QStringLiteral("section"), false);
    order_status = plain(QStringLiteral("card"));
    order_note = plain(QStringLiteral("muted"));

    connect(renew_btn, &QPushButton::clicked, this, [this] { _renew(); });
    connect(apply_btn, &QPushButton::clicked, this, [this] { _apply_code(); });
    connect(pay_card, &QPushButton::clicked, this, [this] { _buy(QStringLiteral("card")); });
    connect(pay_online, &QPushButton::clicked, this, [this] { _buy(QStringLiteral("zarinpal")); });
    connect(pay_balance, &QPushButton::clicked, this, [this] { _buy(QStringLiteral("balance")); });
    connect(pay_coins, &QPushButton::clicked, this, [this] { _coins(); });
    connect(copy_card, &QPushButton::clicked, this, [this] { _copy_card(); });
    connect(receipt_btn, &QPushButton::clicked, this, [this] { _receipt(); });

    body->addWidget(money);
    auto* renew_row = new QHBoxLayout;
    renew_row->addWidget(renew_lbl, 1);
    renew_row->addWidget(renew_btn);
    body->addLayout(renew_row);
    QLabel* gb_head = _section(t("shop_gb"));
    gb_head->setTextFormat(Qt::PlainText);
    body->addWidget(gb_head);
    body->addWidget(gb_host);
    QLabel* unl_head = _section(t("shop_unl"));
    unl_head->setTextFormat(Qt::PlainText);
    body->addWidget(unl_head);
    body->addWidget(unl_host);
    body->addWidget(summary);
    auto* code_row = new QHBoxLayout;
    code_row->addWidget(code, 1);
    code_row->addWidget(apply_btn);
    body->addLayout(code_row);
    auto* pay = new QHBoxLayout;
    pay->addWidget(pay_card);
    pay->addWidget(pay_online);
    pay->addWidget(pay_balance);
    pay->addWidget(pay_coins);
    pay->addStretch(1);
    body->addLayout(pay);
    body->addWidget(card_lbl);
    auto* card_row = new QHBoxLayout;
    card_row->addWidget(copy_card);
    card_row->addWidget(receipt_btn);
    card_row->addStretch(1);
    body->addLayout(card_row);
    body->addWidget(order_title);
    body->addWidget(order_status);
    body->addWidget(order_note);

    pay_online->hide();
    card_lbl->hide();
    copy_card->hide();
    restyle();
}

ShopPage::~ShopPage() = default;

// ---- jobs ------------------------------------------------------------------------------

void ShopPage::run_reply(std::function<Reply(DazaApi&)> work, std::function<void(const Reply&)> done) {
    DazaApi* api = &daza->api();
    run([work = std::move(work), api] { return QVariant::fromValue(ReplyBox{work(*api)}); },
        [done = std::move(done)](const QVariant& v) { done(v.value<ReplyBox>().reply); });
}

bool ShopPage::start_money(std::function<Reply(DazaApi&)> work, std::function<void(const Reply&)> done) {
    if (money_out_) return false;
    money_out_ = true;
    DazaApi* api = &daza->api();
    const int started = era();
    daza->_start([work = std::move(work), api](const Job::Emit&) { return QVariant::fromValue(ReplyBox{work(*api)}); },
                 [this, started, done = std::move(done)](const QVariant& v) {
                     money_out_ = false;
                     if (started == era()) done(v.value<ReplyBox>().reply);
                 },
                 [this, started](const QString& text) {
                     money_out_ = false;
                     if (started == era()) status->setText(text);
                 },
                 this);
    return true;
}

// ---- showing and loading -----------------------------------------------------------------

void ShopPage::on_show() {
    if (!signed_()) return;
    _load();
    if (!order_id.isEmpty()) _poll->start();
}

void ShopPage::on_hide() { _poll->stop(); }

void ShopPage::on_signed_out() {
    DazaPage::on_signed_out();
    _poll->stop();
    order_id.clear();
    _selected.reset();
    _plans.clear();
    _card_number.clear();
    code->clear();
    for (QLabel* l : {money, renew_lbl, summary, card_lbl, order_title, order_status, order_note}) l->clear();
    card_lbl->hide();
    copy_card->hide();
    _fill_plans();
    restyle();
}

void ShopPage::_load() {
    status->setText(t("shop_loading"));
    DazaApi* api = &daza->api();
    run([api] { return QVariant::fromValue(ShopPackBox{_fetch(*api)}); },
        [this](const QVariant& v) { _loaded(v.value<ShopPackBox>().pack); });
}

ShopPack ShopPage::_fetch(DazaApi& api) {
    ShopPack pack;
    const Reply shop = shop_plans(api);
    const Reply wallet = phone_wallet(api, 0, true);
    pack.code = shop.status;
    pack.res = object_or_empty(shop.payload);
    pack.wcode = wallet.status;
    pack.wallet = object_or_empty(wallet.payload);
    if (shop.ok()) pack.plans = plans_from_shop(pack.res);
    if (pack.plans.isEmpty()) {
        const Reply agent = agent_plans(api, QString());
        if (agent.payload && agent.payload->is_object() && agent.ok()) {
            pack.agent = *agent.payload;
            pack.plans = plans_from_agent(*agent.payload);
        }
    }
    return pack;
}

// ---- painting the offer ------------------------------------------------------------------

void ShopPage::_loaded(const ShopPack& pack) {
    const Json& res = pack.res;
    if ((pack.code == 401 || pack.code == 403) && pack.plans.isEmpty()) {
        status->setText(t("session_ended"));
        daza->show_gate();
        return;
    }
    _plans.clear();
    for (const ShopPlan& p : pack.plans) _plans.append(std::make_shared<ShopPlan>(p));
    _paint_money(pack.wcode, pack.wallet, pack.agent);
    _paint_renew();

    _zarin = truthy(member(res, "zarinpal_enabled"));
    pay_online->setVisible(_zarin);

    const Json* card = member(res, "card");
    if (card && card->is_object() && !card->empty()) {
        _card_number = truthy_text(*card, "number");
        QString shown = truthy_text(*card, "number_fmt");
        if (shown.isEmpty()) shown = _card_number;
        const QString holder = truthy_text(*card, "holder");
        const QString bank = truthy_text(*card, "bank");
        QStringList lines{fill(t("wallet_card"), {{QStringLiteral("n"), ltr_value(shown)}})};
        if (!holder.isEmpty()) lines << fill(t("wallet_holder"), {{QStringLiteral("n"), ltr_value(holder)}});
        if (!bank.isEmpty()) lines << ltr_value(bank);
        card_lbl->setText(lines.join(QLatin1Char('\n')));
        card_lbl->show();
        copy_card->setVisible(!_card_number.isEmpty());
    } else {
        _card_number.clear();
        card_lbl->hide();
        copy_card->hide();
    }

    _fill_plans();

    if (!_plans.isEmpty()) {
        status->setText(t("shop_pick"));
    } else if (pack.code == 0) {
        status->setText(t("shop_offline"));
    } else {
        const QString why = detail_of(res);
        status->setText(why.isEmpty() ? t("shop_empty") : why);
    }
    if (!order_id.isEmpty()) _poll_order();
    restyle();
}

void ShopPage::_paint_money(int code, const Json& wallet, const std::optional<Json>& agent) {
    const Json* coins = nullptr;
    if (agent && agent->is_object() && !blank(member(*agent, "gold"))) coins = member(*agent, "gold");
    if (!coins && wallet.is_object() && !blank(member(wallet, "gold"))) coins = member(wallet, "gold");
    const Json* toman = wallet.is_object() ? member(wallet, "toman") : nullptr;
    if (blank(toman)) toman = wallet.is_object() ? member(wallet, "balance_toman") : nullptr;
    QString coins_text = coins ? amount_text(coins) : QString();
    if (coins_text.isEmpty()) coins_text = t("shop_unknown");
    const bool good = code >= 200 && code <= 299;
    QString toman_text = good && !blank(toman) && !is_minus_one(toman) ? amount_text(toman) : QString();
    if (toman_text.isEmpty()) toman_text = t("shop_unknown");
    money->setText(fill(t("shop_balance_line"), {{QStringLiteral("g"), coins_text}, {QStringLiteral("t"), toman_text}}));
}

void ShopPage::_paint_renew() {
    const Json sync = daza->api().session_get("sync");
    const Json empty = Json::object();
    const Json* pulse = sync.is_object() ? member(sync, "pulse") : nullptr;
    const Json* header = sync.is_object() ? member(sync, "header") : nullptr;
    if (!pulse || !pulse->is_object()) pulse = &empty;
    if (!header || !header->is_object()) header = &empty;

    const Json* until = member(*pulse, "v2ray_until");
    const std::int64_t left = days_left(until ? *until : Json());
    const QString date_line =
        left >= 0 ? fill(t("shop_renew_days"), {{QStringLiteral("n"), fa_digits(left)}}) : t("shop_renew_none");

    const Json* quota = header->contains("quota_bytes") ? member(*header, "quota_bytes") : member(*pulse, "quota_bytes");
    const Json* used = header->contains("used_bytes") ? member(*header, "used_bytes") : member(*pulse, "used_bytes");
    QString vol_line;
    if (blank(quota)) {
        vol_line = t("shop_renew_vol_miss");
    } else {
        const std::int64_t q = num_of(quota);
        if (q <= 0) {
            vol_line = t("quota_unl");
        } else {
            const std::int64_t rest = std::max<std::int64_t>(0, q - num_of(used));
            const QString gb = QString::number(static_cast<double>(rest) / 1e9, 'f', 1);
            vol_line = fill(t("shop_renew_vol"), {{QStringLiteral("n"), ltr_value(fa_digits(gb))}});
        }
    }
    renew_lbl->setText(t("shop_renew_title") + QLatin1Char('\n') + date_line + QLatin1Char('\n') + vol_line);
}

void ShopPage::_fill_plans() {
    _clear(gb_lay);
    _clear(unl_lay);
    QList<PlanRef> volume;
    QList<PlanRef> unl;
    for (const PlanRef& p : _plans) (p->unlimited ? unl : volume).append(p);
    _fill_column(gb_lay, volume, t("shop_none_gb"));
    _fill_column(unl_lay, unl, t("shop_none_unl"));
}

void ShopPage::_fill_column(QVBoxLayout* layout, const QList<PlanRef>& rows, const QString& empty) {
    if (rows.isEmpty()) {
        QLabel* none = plain(QStringLiteral("muted"));
        none->setText(empty);
        layout->addWidget(none);
        return;
    }
    for (const PlanRef& p : rows) {
        // A caption is shown as typed: "&" would otherwise mark a shortcut.
        auto* b = new QPushButton(QString(_plan_text(*p)).replace(QLatin1Char('&'), QStringLiteral("&&")));
        b->setObjectName(_selected && _selected->id == p->id ? QStringLiteral("go") : QStringLiteral("ghost"));
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(88);
        connect(b, &QPushButton::clicked, this, [this, p] { _choose(p); });
        layout->addWidget(b);
    }
}

QString ShopPage::_plan_text(const ShopPlan& p) {
    QString first = ltr_value(p.title);
    if (p.popular) first += QStringLiteral("  \u00B7 ") + t("shop_popular");
    QStringList lines{first, volume_text(p) + DOT + term_text(p)};
    if (const QString price = price_line(p); !price.isEmpty()) lines << price;
    lines << t("plan_server_label") + QLatin1Char(' ') + ltr_value(p.server);
    if (!p.subtitle.isEmpty()) lines << ltr_value(p.subtitle);
    return lines.join(QLatin1Char('\n'));
}

// ---- choosing and discount codes -----------------------------------------------------------

void ShopPage::_choose(const PlanRef& plan) {
    _selected = plan;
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
    const PlanRef asked = _selected;
    const QString plan_id = asked->id;
    status->setText(t("shop_checking"));
    ++checks_out_;
    run_reply([plan_id, typed](DazaApi& api) { return discount_check(api, plan_id, typed); },
              [this, asked](const Reply& pair) {
                  --checks_out_;
                  _code_ok(asked, pair);
              });
}

void ShopPage::_code_ok(const PlanRef& asked, const Reply& pair) {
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
    if (!current && checks_out_ <= 0 && status->text() == t("shop_checking")) status->clear();
    if (!pair.payload || !pair.payload->is_object() || !pair.ok()) {
        if (current) status->setText(result_line(pair));
        return;
    }
    const Json& res = *pair.payload;
    const QString reason = truthy_text(res, "reason");
    const Json* ok = member(res, "ok");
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
    const std::int64_t old_price = received_amount(member(res, "old_toman")).value_or(asked->toman);
    asked->toman = *final_price;
    if (!current) return;
    const QString final_text = fill(t("shop_final"), {{QStringLiteral("n"), fa_digits(*final_price)}});
    QStringList lines;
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
    if (had && days != 0)
        for (const PlanRef& p : _plans)
            if (p->gb == gb && p->days == days) {
                match = p;
                break;
            }
    if (match) {
        _choose(match);
        QStringList lines{fill(t("shop_summary"), {{QStringLiteral("title"), ltr_value(match->title)}})};
        if (match->toman >= 0) lines << fill(t("shop_final"), {{QStringLiteral("n"), fa_digits(match->toman)}});
        summary->setText(lines.join(QLatin1Char('\n')));
    } else {
        status->setText(t("shop_pick"));
    }
    restyle();
}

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

// ---- card transfer and receipt -------------------------------------------------------------

void ShopPage::_copy_card() {
    if (_card_number.isEmpty()) return;
    copy_text(_card_number);
    status->setText(t("copied"));
}

void ShopPage::_receipt() {
    if (order_id.isEmpty()) {
        status->setText(t("shop_receipt_need"));
        return;
    }
    const QString caption = t("shop_receipt");
    const QString filter = QStringLiteral("Images (*.png *.jpg *.jpeg *.webp)");
    const QString path = pick_file(this, caption, filter);
    if (path.isEmpty()) return;
    status->setText(t("shop_ordering"));
    const QString order = order_id;
    run_reply([order, path](DazaApi& api) { return _upload(api, order, path); },
              [this, order](const Reply& pair) { _receipt_ok(order, pair); });
}

Reply ShopPage::_upload(DazaApi& api, const QString& order, const QString& path) {
    const ImageUpload photo = read_image(path, SHOP_IMAGE_MAX);
    return shop_receipt(api, order, photo.base64, photo.mime);
}

void ShopPage::_receipt_ok(const QString& order, const Reply& pair) {
    // Another order is followed now (or none, after a sign-out): this answer is not about it.
    if (order != order_id) return;
    if (!pair.payload || !pair.payload->is_object() || !pair.ok()) {
        const QString why = detail_of(pair.payload);
        status->setText(why.isEmpty() ? t("shop_order_fail") : why);
        return;
    }
    _show_order(*pair.payload);
    status->setText(t("shop_receipt_sent"));
    _poll->start();
}

// ---- following the order, and renewal ------------------------------------------------------

void ShopPage::_poll_order() {
    if (order_id.isEmpty() || !daza->api().signed_in()) return;
    // One poll at a time: an older answer must never land after a newer one.
    if (poll_out_) return;
    poll_out_ = true;
    const QString order = order_id;
    DazaApi* api = &daza->api();
    daza->_start(
        [order, api](const Job::Emit&) { return QVariant::fromValue(ReplyBox{shop_order(*api, order)}); },
        [this, order](const QVariant& v) {
            poll_out_ = false;
            _order_ok(order, v.value<ReplyBox>().reply);
        },
        [this](const QString& text) {
            poll_out_ = false;
            status->setText(text);
        },
        this);
}

void ShopPage::_order_ok(const QString& asked, const Reply& pair) {
    // An answer about an order that is no longer followed (a newer order replaced it while
    // the poll was out, or the account signed out) changes nothing: the poll carries the id
    // it asked about, and only the followed order's answer is painted.
    if (asked != order_id) {
        if (!order_id.isEmpty() && _poll->isActive()) QTimer::singleShot(0, this, [this] { _poll_order(); });
        return;
    }
    if (!pair.ok()) {
        const QString why = detail_of(pair.payload);
        order_note->setText(why.isEmpty() ? t("server_silent") : why);
        return;
    }
    if (pair.payload && pair.payload->is_object()) _show_order(*pair.payload);
}

void ShopPage::_show_order(const Json& res) {
    const QString st = truthy_text(res, "status");
    const QString fa = truthy_text(res, "status_fa");
    order_title->setText(fill(t("shop_order"), {{QStringLiteral("n"), fa_digits(order_id)}}));
    const QString label = order_label(st, fa);
    order_status->setText(label);
    const QString reason = trim_ws(truthy_text(res, "reject_reason"));
    const bool decided = st == QLatin1String("approved") || st == QLatin1String("rejected");
    // "Placing the order…" is over once the order is decided.
    if (decided && status->text() == t("shop_ordering")) status->setText(label);
    if (st == QLatin1String("approved")) {
        order_note->setText(t("shop_note_ok"));
        _poll->stop();
        _sync();
    } else if (st == QLatin1String("rejected")) {
        order_note->setText(fill(t("shop_reject"), {{QStringLiteral("why"), reason.isEmpty() ? t("shop_rejected") : ltr_value(reason)}}));
        _poll->stop();
    } else if (st == QLatin1String("pending") || st == QLatin1String("processing")) {
        order_note->setText(t("shop_note_wait"));
    } else if (st == QLatin1String("awaiting_payment")) {
        order_note->setText(t("shop_note_pay"));
    } else {
        order_note->setText(label);
    }
    order_title->show();
    restyle();
}

void ShopPage::_renew() {
    if (money_out_) return;
    status->setText(t("shop_ordering"));
    start_money([](DazaApi& api) { return shop_renew(api); }, [this](const Reply& pair) { _renew_ok(pair); });
}

void ShopPage::_renew_ok(const Reply& pair) {
    status->setText(result_line(pair));
    if (pair.ok()) _sync();
}

}  // namespace daza

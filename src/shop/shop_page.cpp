/*
 * Builds the shop page, loads its offer and paints it, and holds the guard that keeps payments one
 * at a time. A load runs _fetch on a job, which gathers the replies into one ShopPack; _loaded
 * then turns the pack into plans, balance, card details and a status text on the UI thread. Plans
 * are shared pointers, held by the list, by the selection and by the buttons, so a record outlives
 * a reload while something still refers to it. Signing out resets both the guards and what is
 * shown, so the next account starts from an empty page.
 */
#include "shop/shop_page.h"

#include "base/text.h"
#include "base/values.h"
#include "pages_base/page_helpers.h"
#include "service/daza_api.h"
#include "service/ops_shop.h"
#include "shop/shop_page_parts.h"
#include "lang/i18n.h"
#include "transport/errors.h"
#include "transport/reply.h"
#include "window/helpers.h"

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
}  // namespace

Q_DECLARE_METATYPE(ShopPackBox)

namespace daza {

using shop_parts::DOT;
using shop_parts::ReplyBox;
using shop_parts::price_line;
using shop_parts::term_text;
using shop_parts::truthy_text;
using shop_parts::volume_text;

namespace {

QLabel* plain(const QString& role, bool wrap = true) {
    auto* l = new QLabel;
    l->setTextFormat(Qt::PlainText);
    if (!role.isEmpty()) l->setObjectName(role);
    l->setWordWrap(wrap);
    return l;
}

// Missing, null or the empty text.
bool blank(const Json* v) { return !v || v->is_null() || (v->is_string() && v->get_ref<const std::string&>().empty()); }

Json object_or_empty(const std::optional<Json>& payload) {
    return payload && payload->is_object() ? *payload : Json::object();
}

// The wallet may carry -1 as a number or as text, so -1, -1.0 and " -1 " all count. _paint_money
// then shows the balance as unknown instead of as a negative amount.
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

ShopPage::ShopPage(WindowOps* desk) : DazaPage(desk, QStringLiteral("SHOP"), t("shop"), t("shop_sub")) {
    // A followed order is picked up again from the session. The id can be stored as something
    // other than a string, and is then kept in its text form; null leaves order_id empty, which
    // means no order is followed.
    const Json stored = desk->api().session_get("shop_order");
    if (stored.is_string())
        order_id = qs(stored.get<std::string>());
    else if (!stored.is_null())
        order_id = qs(text_form(stored));

    _poll = new QTimer(this);
    // Every 8 seconds, but only between on_show and on_hide; creating the timer does not start it.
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

    // These stay hidden until a load shows they apply: online payment needs the service's flag,
    // the card lines need card details in the reply.
    pay_online->hide();
    card_lbl->hide();
    copy_card->hide();
    restyle();
}

ShopPage::~ShopPage() = default;

// ---- jobs ------------------------------------------------------------------------------

void ShopPage::run_reply(std::function<Reply(DazaApi&)> work, std::function<void(const Reply&)> done) {
    // The api pointer is taken here, on the UI thread, so the job itself never reads the page's
    // members. The reply is boxed because a job's result travels as a QVariant.
    DazaApi* api = &daza->api();
    run([work = std::move(work), api] { return QVariant::fromValue(ReplyBox{work(*api)}); },
        [done = std::move(done)](const QVariant& v) { done(v.value<ReplyBox>().reply); });
}

bool ShopPage::start_money(std::function<Reply(DazaApi&)> work, std::function<void(const Reply&)> done,
                           std::function<void()> lost) {
    // A second press is turned away before anything is sent. The caller learns from the false
    // result that neither of its callbacks will run.
    if (money_out_) return false;
    money_out_ = true;
    DazaApi* api = &daza->api();
    // The callback itself moves to the UI side below; the job only needs to know whether there is
    // one. Without it, an unclear outcome is handled as an ordinary reply or failure.
    const bool tell_lost = static_cast<bool>(lost);
    // The guard is the era's: a sign-out resets it, and the answer of a request of an
    // earlier era neither paints nor frees the guard of a payment the next account made.
    start_in_era(
        [work = std::move(work), api, tell_lost](const Job::Emit&) {
            try {
                const Reply reply = work(*api);
                // A gateway's own error page: the service may have carried the payment out.
                if (tell_lost && outcome_unknown(reply)) return QVariant::fromValue(ReplyBox{reply, true});
                return QVariant::fromValue(ReplyBox{reply});
            } catch (const std::exception& e) {
                // The service may have carried the payment out: that is no failure to retry.
                if (tell_lost && outcome_unknown(e)) return QVariant::fromValue(ReplyBox{Reply{}, true});
                throw;
            }
        },
        [this, done = std::move(done), lost = std::move(lost)](const QVariant& v) {
            // Freed before the callbacks run, so that done or lost sees paying() as false and can
            // start another payment job; start_money would refuse it otherwise.
            money_out_ = false;
            const ReplyBox box = v.value<ReplyBox>();
            if (box.lost && lost)
                lost();
            else
                done(box.reply);
        },
        [this](const QString& text) {
            // A failure has to free the guard too, or no payment could start again until sign-out.
            money_out_ = false;
            status->setText(text);
        });
    return true;
}

// ---- showing and loading -----------------------------------------------------------------

void ShopPage::on_show() {
    if (!signed_()) return;
    _load();
    // Polling is tied to the page being visible. An order id restored by the constructor is
    // therefore first asked about here or at the end of _loaded.
    if (!order_id.isEmpty()) _poll->start();
}

void ShopPage::on_hide() { _poll->stop(); }

void ShopPage::on_signed_out() {
    DazaPage::on_signed_out();
    _poll->stop();
    // What is out belongs to the account that left: its answers are dropped, and the next
    // account's presses are not held back by them.
    money_out_ = false;
    check_out_ = false;
    poll_out_ = false;
    checks_out_ = 0;
    must_check_ = false;
    price_line_.clear();
    order_id.clear();
    _selected.reset();
    _plans.clear();
    _card_number.clear();
    code->clear();
    for (QLabel* l : {money, renew_lbl, summary, card_lbl, order_title, order_status, order_note}) l->clear();
    card_lbl->hide();
    copy_card->hide();
    // Runs after _plans and _selected are emptied, so both columns fall back to their "none" texts
    // and no button of the old account stays behind.
    _fill_plans();
    restyle();
}

void ShopPage::_load() {
    status->setText(t("shop_loading"));
    DazaApi* api = &daza->api();
    // The job calls only the static _fetch, so no widget is touched off the UI thread; painting
    // waits for _loaded.
    run([api] { return QVariant::fromValue(ShopPackBox{_fetch(*api)}); },
        [this](const QVariant& v) { _loaded(v.value<ShopPackBox>().pack); });
}

// Makes the same requests as a full load but uses only the wallet and agent parts. The plans in
// the pack are dropped, so the list, the selection and the summary stay as they are.
void ShopPage::_refresh_money() {
    DazaApi* api = &daza->api();
    start_in_era([api](const Job::Emit&) { return QVariant::fromValue(ShopPackBox{_fetch(*api)}); },
                 // The renewal card follows the account sync the purchase starts (on_synced).
                 [this](const QVariant& v) {
                     const ShopPack& pack = v.value<ShopPackBox>().pack;
                     _paint_money(pack.wcode, pack.wallet, pack.agent);
                 },
                 // The cards keep what they showed; the status line keeps the order's outcome.
                 [](const QString&) {});
}

void ShopPage::on_synced() {
    if (daza->api().signed_in()) _paint_renew();
}

// The plan and wallet requests always go out, one after the other; the agent request follows only
// when the first gave no plans. Nothing is judged here: the statuses travel in the pack for
// _loaded and _paint_money to read.
ShopPack ShopPage::_fetch(DazaApi& api) {
    ShopPack pack;
    const Reply shop = shop_plans(api);
    const Reply wallet = phone_wallet(api, 0, true);
    pack.code = shop.status;
    // Kept for a refused request as well, since _loaded takes the service's explanation from it.
    pack.res = object_or_empty(shop.payload);
    pack.wcode = wallet.status;
    pack.wallet = object_or_empty(wallet.payload);
    if (shop.ok()) pack.plans = plans_from_shop(pack.res);
    if (pack.plans.isEmpty()) {
        const Reply agent = agent_plans(api, QString());
        // Only a successful object reply is stored, so pack.agent stays empty both when the
        // fallback was not needed and when it failed.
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
    // A refusal counts as an ended session only if the agent fallback brought no plans either.
    // With plans in hand the page is still usable and is painted.
    if ((pack.code == 401 || pack.code == 403) && pack.plans.isEmpty()) {
        status->setText(t("session_ended"));
        daza->show_gate();
        return;
    }
    _plans.clear();
    // Each load makes new records, while _selected goes on pointing at the old one. That is why
    // _fill_column compares ids, and why a discount check still out can finish on the record it
    // was asked about.
    for (const ShopPlan& p : pack.plans) _plans.append(std::make_shared<ShopPlan>(p));
    _paint_money(pack.wcode, pack.wallet, pack.agent);
    _paint_renew();

    _zarin = truthy(member(res, "zarinpal_enabled"));
    pay_online->setVisible(_zarin);

    const Json* card = member(res, "card");
    if (card && card->is_object() && !card->empty()) {
        _card_number = truthy_text(*card, "number");
        QString shown = truthy_text(*card, "number_fmt");
        // The formatted number is for display only; _card_number keeps the plain one, which also
        // stands in when no formatted number came.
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
        // Clears what an earlier load left, so a card the service has withdrawn is neither shown
        // nor kept.
        _card_number.clear();
        card_lbl->hide();
        copy_card->hide();
    }

    _fill_plans();

    // With no plans the status code picks the text: 0 gives the offline line, any other code gives
    // the service's own detail if it sent one, else the general "empty" line.
    if (!_plans.isEmpty()) {
        status->setText(t("shop_pick"));
    } else if (pack.code == 0) {
        status->setText(t("shop_offline"));
    } else {
        const QString why = detail_of(res);
        status->setText(why.isEmpty() ? t("shop_empty") : why);
    }
    // Asks at once instead of waiting up to 8 seconds for the timer. It comes after the status
    // text is set, so the order's answer has the last word.
    if (!order_id.isEmpty()) _poll_order();
    restyle();
}

void ShopPage::_paint_money(int code, const Json& wallet, const std::optional<Json>& agent) {
    const Json* coins = nullptr;
    // The agent reply's coins win over the wallet's, and a blank value in the first falls through
    // to the second. The wallet's status code plays no part in choosing coins, unlike the toman
    // amount below.
    if (agent && agent->is_object() && !blank(member(*agent, "gold"))) coins = member(*agent, "gold");
    if (!coins && wallet.is_object() && !blank(member(wallet, "gold"))) coins = member(wallet, "gold");
    const Json* toman = wallet.is_object() ? member(wallet, "toman") : nullptr;
    if (blank(toman)) toman = wallet.is_object() ? member(wallet, "balance_toman") : nullptr;
    QString coins_text = coins ? amount_text(coins) : QString();
    if (coins_text.isEmpty()) coins_text = t("shop_unknown");
    const bool good = code >= 200 && code <= 299;
    // The amount is shown only for a 2xx reply. Status 200 with toman 5000 prints it; 200 with -1,
    // or 500 with 5000, prints the "unknown" text.
    QString toman_text = good && !blank(toman) && !is_minus_one(toman) ? amount_text(toman) : QString();
    if (toman_text.isEmpty()) toman_text = t("shop_unknown");
    money->setText(fill(t("shop_balance_line"), {{QStringLiteral("g"), coins_text}, {QStringLiteral("t"), toman_text}}));
}

void ShopPage::_paint_renew() {
    // Reads the last sync kept in the session and sends no request, so it is cheap to call after
    // every load and sync.
    const Json sync = daza->api().session_get("sync");
    const Json empty = Json::object();
    const Json* pulse = sync.is_object() ? member(sync, "pulse") : nullptr;
    const Json* header = sync.is_object() ? member(sync, "header") : nullptr;
    // A missing or malformed part is replaced by an empty object, so the lookups below find
    // nothing and the card shows its "none" and "missing" lines.
    if (!pulse || !pulse->is_object()) pulse = &empty;
    if (!header || !header->is_object()) header = &empty;

    const Json* until = member(*pulse, "v2ray_until");
    const std::int64_t left = days_left(until ? *until : Json());
    // Zero days left still counts as a running plan; only a negative result gives the "none" text.
    const QString date_line =
        left >= 0 ? fill(t("shop_renew_days"), {{QStringLiteral("n"), fa_digits(left)}}) : t("shop_renew_none");

    // The key's presence decides, not its value: a null quota_bytes in the header hides the one in
    // the pulse, and the line then reads as missing.
    const Json* quota = header->contains("quota_bytes") ? member(*header, "quota_bytes") : member(*pulse, "quota_bytes");
    const Json* used = header->contains("used_bytes") ? member(*header, "used_bytes") : member(*pulse, "used_bytes");
    QString vol_line;
    if (blank(quota)) {
        vol_line = t("shop_renew_vol_miss");
    } else {
        const std::int64_t q = num_of(quota);
        // A quota of zero or less stands for unlimited, which differs from a blank quota, where
        // nothing is known.
        if (q <= 0) {
            vol_line = t("quota_unl");
        } else {
            // Usage above the quota is clamped to zero. With a quota of 50000000000 and
            // 12340000000 used, 37660000000 bytes remain, shown as 37.7 in units of 1e9 bytes.
            const std::int64_t rest = std::max<std::int64_t>(0, q - num_of(used));
            const QString gb = QString::number(static_cast<double>(rest) / 1e9, 'f', 1);
            vol_line = fill(t("shop_renew_vol"), {{QStringLiteral("n"), ltr_value(fa_digits(gb))}});
        }
    }
    renew_lbl->setText(t("shop_renew_title") + QLatin1Char('\n') + date_line + QLatin1Char('\n') + vol_line);
}

void ShopPage::_fill_plans() {
    // Both columns are rebuilt from nothing on each call. That is also how the highlight moves:
    // _choose sets the selection, then calls this.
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
        // Compared by id because a reload replaces the records, so the chosen plan may be a
        // different object with the same id.
        b->setObjectName(_selected && _selected->id == p->id ? QStringLiteral("go") : QStringLiteral("ghost"));
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(88);
        // The button holds its own reference to the plan, so a press stays valid even after _plans
        // has been refilled.
        connect(b, &QPushButton::clicked, this, [this, p] { _choose(p); });
        layout->addWidget(b);
    }
}

// Gives three to five lines: title, volume with term, and server are always there, while the price
// and the subtitle are left out when empty. The caller escapes "&" for the button, so the text
// here stays as typed.
QString ShopPage::_plan_text(const ShopPlan& p) {
    QString first = ltr_value(p.title);
    if (p.popular) first += QStringLiteral("  \u00B7 ") + t("shop_popular");
    QStringList lines{first, volume_text(p) + DOT + term_text(p)};
    if (const QString price = price_line(p); !price.isEmpty()) lines << price;
    lines << t("plan_server_label") + QLatin1Char(' ') + ltr_value(p.server);
    if (!p.subtitle.isEmpty()) lines << ltr_value(p.subtitle);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace daza

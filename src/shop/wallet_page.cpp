/*
 * Shows the account's balances, card details, plan and gold history, and runs the conversions,
 * receipt uploads and gifts started from the page. A load makes two requests in one job, and
 * _loaded paints each answer by its own status, so one can fail while the other is shown. The
 * operations go through run_reply: the request is made in the job, and a handler on the page
 * reports the outcome and reloads after a success. _paint_wallet sets the card number and the
 * purchase limits that _copy and _receipt later rely on, and a sign-out resets them.
 */
#include "shop/wallet_page.h"

#include "base/rows.h"
#include "base/text.h"
#include "base/values.h"
#include "pages_base/idem.h"
#include "pages_base/list_helpers.h"
#include "pages_base/page_helpers.h"
#include "service/daza_api.h"
#include "service/ops_shop.h"
#include "lang/amounts.h"
#include "lang/i18n.h"
#include "transport/errors.h"
#include "transport/reply.h"
#include "window/helpers.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaType>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Carries both answers of a load through QVariant, from the job to _loaded.
struct WalletPackBox {
    daza::WalletPack pack;
};
struct WalletReplyBox {
    daza::Reply reply;
};
}  // namespace

// The macro specializes a Qt template, so it has to stand outside every namespace and ahead of the
// first QVariant::fromValue of these types.
Q_DECLARE_METATYPE(WalletPackBox)
Q_DECLARE_METATYPE(WalletReplyBox)

namespace daza {

namespace {

// What the wallet asks for as "since": every movement the service still keeps.
constexpr std::int64_t SINCE_ALL = 4611686018427387903;

// The most balance movements and history entries read from one reply; the rest are counted.
constexpr std::size_t WALLET_EVENTS_MAX = 40;
constexpr std::size_t WALLET_HISTORY_MAX = 30;

// Plain text format matters because these labels show text from the service: a "<b>" in it appears
// as typed instead of being rendered.
QLabel* plain(const QString& role) {
    auto* l = new QLabel;
    l->setTextFormat(Qt::PlainText);
    l->setObjectName(role);
    l->setWordWrap(true);
    return l;
}

// Unlike a truthy test, 0 and false are not blank, so a balance of 0 still gets its line.
bool blank(const Json* v) { return !v || v->is_null() || (v->is_string() && v->get_ref<const std::string&>().empty()); }

// The member's text when it is truthy, else the empty text.
QString truthy_text(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    return truthy(v) ? qs(text_form(*v)) : QString();
}

// The member as a whole amount in the page's digits: "0" when it is missing or false, the
// "unknown" word when it holds something that is no amount.
QString digits_or_zero(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    if (!truthy(v)) return fa_digits(std::int64_t{0});
    const QString n = amount_text(v);
    return n.isEmpty() ? t("shop_unknown") : n;
}

// Lets the painters look up members without testing for a payload: a missing body, a list and a
// bare value all become an object with no members.
Json object_or_empty(const std::optional<Json>& payload) {
    return payload && payload->is_object() ? *payload : Json::object();
}

// Stricter than pair.ok(): the status must be exactly 200 and "ok" must be true. A true result
// also proves that the payload is an object, which _gift_ok relies on when it dereferences it.
bool exact_ok(const Reply& pair) {
    if (pair.status != 200 || !pair.payload || !pair.payload->is_object()) return false;
    const Json* ok = member(*pair.payload, "ok");
    return ok && is_true(*ok);
}

// Counts decimal gigabytes of 1,000,000,000 bytes: 2,340,000,000 bytes reads 2.3.
QString gb_one_place(std::int64_t bytes) { return fa_digits(QString::number(static_cast<double>(bytes) / 1e9, 'f', 1)); }

}  // namespace

// Words one history entry by its kind. A kind not handled here is shown as the service sent it,
// and an entry without a kind reads as the empty history text.
QString gold_line(const Json& item) {
    const QString kind = truthy_text(item, "kind");
    const QString g = digits_or_zero(item, "gold");
    const QString st = truthy_text(item, "status");
    if (kind == QLatin1String("buy_gold")) {
        // A status outside the three known words stays as received.
        QString label = st;
        if (st == QLatin1String("pending"))
            label = t("hist_pending");
        else if (st == QLatin1String("approved"))
            label = t("hist_approved");
        else if (st == QLatin1String("rejected"))
            label = t("hist_rejected");
        const QString reason = trim_ws(truthy_text(item, "reason"));
        // The reason is added only to a rejected purchase; with any other status it is left out
        // even when the service sent one.
        if (st == QLatin1String("rejected") && !reason.isEmpty()) label += QStringLiteral(" (") + reason + QLatin1Char(')');
        return fill(t("hist_buy"), {{QStringLiteral("g"), g},
                                    {QStringLiteral("t"), digits_or_zero(item, "toman")},
                                    {QStringLiteral("st"), label}});
    }
    const QString who = truthy_text(item, "peer");
    // The "@" goes with the name, both kept left to right inside a Persian line.
    auto gift = [&](const char* key) {
        // The "@{who}" replacement has to come before fill, which would use up the {who} inside it
        // and leave no "@{who}" to find. fill still gets the name for a template that writes {who}
        // without the "@".
        QString line = t(key);
        line.replace(QStringLiteral("@{who}"), ltr_value(QStringLiteral("@") + who));
        return fill(line, {{QStringLiteral("who"), who}, {QStringLiteral("g"), g}});
    };
    if (kind == QLatin1String("gift_out")) return gift("hist_gift_out");
    if (kind == QLatin1String("gift_in")) return gift("hist_gift_in");
    if (kind == QLatin1String("plan")) {
        // As with purchases, an unknown status is shown in the service's own word.
        QString word = st;
        if (st == QLatin1String("activated"))
            word = t("st_activated");
        else if (st == QLatin1String("refunded"))
            word = t("st_refunded");
        else if (st == QLatin1String("charged"))
            word = t("st_charged");
        return fill(t("hist_plan"), {{QStringLiteral("gb"), digits_or_zero(item, "gb")},
                                     {QStringLiteral("g"), g},
                                     {QStringLiteral("st"), word}});
    }
    return kind.isEmpty() ? t("wallet_empty") : kind;
}

// Creates the widgets first, then connects the buttons, then lays everything out. The connections
// and the layout use the pointers set in the first part, so that part has to stay ahead of them.
WalletPage::WalletPage(WindowOps* desk) : DazaPage(desk, QStringLiteral("WALLET"), t("wallet"), t("wallet_sub")) {
    balance = plain(QStringLiteral("card"));
    gold = plain(QStringLiteral("card"));
    events = plain(QStringLiteral("muted"));
    convert_btn = _go(t("wallet_convert"));
    silver = new QLineEdit;
    silver->setPlaceholderText(t("wallet_silver"));
    silver->setText(QStringLiteral("1"));
    volume_btn = _ghost(t("wallet_volume"));
    plan = plain(QStringLiteral("muted"));
    card_lbl = plain(QStringLiteral("card"));
    // Lets the user select part of the card details by hand, besides the copy button that takes
    // the number alone.
    card_lbl->setTextInteractionFlags(Qt::TextSelectableByMouse);
    align_reading(card_lbl);
    align_reading(plan);
    amount = new QLineEdit;
    amount->setPlaceholderText(t("wallet_amount"));
    receipt_btn = _go(t("wallet_send_receipt"));
    copy_btn = _ghost(t("shop_card_copy"));
    history = plain(QStringLiteral("muted"));
    shop_btn = _ghost(t("open_shop"));
    gift_to = new QLineEdit;
    gift_to->setPlaceholderText(t("wallet_gift_to"));
    gift_n = new QLineEdit;
    gift_n->setPlaceholderText(t("wallet_gift_n"));
    gift_btn = _go(t("wallet_gift_send"));
    refresh_btn = _ghost(t("refresh"));

    // Each connection names the page as its context, so Qt drops it with the page and no lambda
    // runs on a destroyed one.
    connect(convert_btn, &QPushButton::clicked, this, [this] { _convert(); });
    connect(volume_btn, &QPushButton::clicked, this, [this] { _volume(); });
    connect(receipt_btn, &QPushButton::clicked, this, [this] { _receipt(); });
    connect(copy_btn, &QPushButton::clicked, this, [this] { _copy(); });
    connect(shop_btn, &QPushButton::clicked, this, [this] { _open(QStringLiteral("shop")); });
    connect(gift_btn, &QPushButton::clicked, this, [this] { _gift(); });
    connect(refresh_btn, &QPushButton::clicked, this, [this] { _load(); });

    // The order of these calls is the order on the page, from top to bottom.
    body->addWidget(balance);
    body->addWidget(events);
    body->addWidget(gold);
    body->addWidget(plan);
    body->addWidget(convert_btn);
    auto* silver_row = new QHBoxLayout;
    silver_row->addWidget(silver, 1);
    silver_row->addWidget(volume_btn);
    body->addLayout(silver_row);
    // Adds a heading at the current end of the page, so each call must come just before the
    // widgets it introduces.
    auto section = [this](const char* key) {
        QLabel* l = _section(t(key));
        l->setTextFormat(Qt::PlainText);
        body->addWidget(l);
    };
    section("buy_gold");
    body->addWidget(card_lbl);
    body->addWidget(amount);
    auto* buy_row = new QHBoxLayout;
    buy_row->addWidget(copy_btn);
    buy_row->addWidget(receipt_btn);
    buy_row->addStretch(1);
    body->addLayout(buy_row);
    section("wallet_gift_title");
    body->addWidget(gift_to);
    body->addWidget(gift_n);
    body->addWidget(gift_btn);
    section("wallet_history");
    body->addWidget(history);
    body->addWidget(shop_btn);
    body->addWidget(refresh_btn);
    restyle();
}

WalletPage::~WalletPage() = default;

// Runs work in a job and hands its reply to done. The work functions passed in here capture plain
// values and not the page, so what the user types after the press does not change a request;
// touching widgets is left to done.
void WalletPage::run_reply(std::function<Reply(DazaApi&)> work, std::function<void(const Reply&)> done) {
    DazaApi* api = &daza->api();
    run([work = std::move(work), api] { return QVariant::fromValue(WalletReplyBox{work(*api)}); },
        [done = std::move(done)](const QVariant& v) { done(v.value<WalletReplyBox>().reply); });
}

// ---- loading and painting ------------------------------------------------------------------

void WalletPage::on_show() {
    if (signed_()) _load();
}

void WalletPage::_open(const QString& key) { daza->open_page(key); }

void WalletPage::_load() {
    // Signed out, a load ends before the loading text is put up, so no status is left waiting for
    // an answer.
    if (!daza->api().signed_in()) return;
    _load_status(t("wallet_loading"));
    DazaApi* api = &daza->api();
    run([api] { return QVariant::fromValue(WalletPackBox{_fetch(*api)}); },
        [this](const QVariant& v) { _loaded(v.value<WalletPackBox>().pack); });
}

// Makes the two requests one after the other. A failing status from the first does not stop the
// second: each code is stored beside its body for _loaded to judge.
WalletPack WalletPage::_fetch(DazaApi& api) {
    WalletPack pack;
    const Reply bal = wallet_balance(api);
    pack.bcode = bal.status;
    pack.bal = object_or_empty(bal.payload);
    const Reply wallet = phone_wallet(api, SINCE_ALL, true);
    pack.wcode = wallet.status;
    pack.wallet = object_or_empty(wallet.payload);
    return pack;
}

void WalletPage::_loaded(const WalletPack& pack) {
    const Json& bal = pack.bal;
    // Any 2xx status will do for the balance, while the wallet answer below needs exactly 200 and
    // a true "ok".
    if (pack.bcode < 200 || pack.bcode > 299) {
        balance->setText(t("wallet_miss"));
        events->clear();
    } else {
        QStringList lines{fill(t("wallet_balance"), {{QStringLiteral("n"), digits_or_zero(bal, "balance")}})};
        // The gold and silver lines appear only when the service sent those members; a sent 0 is
        // shown as zero.
        if (const Json* g = member(bal, "gold"); !blank(g))
            lines << fill(t("wallet_gold"), {{QStringLiteral("n"), digits_or_zero(bal, "gold")}});
        if (const Json* s = member(bal, "silver"); !blank(s))
            lines << t("wallet_silver") + QStringLiteral(": ") + digits_or_zero(bal, "silver");
        balance->setText(lines.join(QLatin1Char('\n')));
        const Json* list = member(bal, "events");
        if (!list || !list->is_array() || list->empty()) {
            events->setText(t("wallet_events_empty"));
        } else {
            QStringList rows;
            const LimitedRows limited = limited_rows(list, WALLET_EVENTS_MAX);
            for (const Json* e : limited.rows) {
                // Entries that are not objects are passed over. They still count towards the
                // limit, because limited_rows has already cut the list.
                if (!e->is_object()) continue;
                rows << trim_ws(truthy_text(*e, "kind") + QLatin1Char(' ') + digits_or_zero(*e, "amount"));
            }
            if (limited.more) rows << rows_more_text(limited.more);
            events->setText(rows.join(QLatin1Char('\n')));
        }
    }
    const Json& wallet = pack.wallet;
    const Json* ok = member(wallet, "ok");
    // On a failed answer _paint_wallet does not run, so the card details, the plan line and the
    // purchase limits keep their earlier values.
    if (pack.wcode != 200 || !ok || !is_true(*ok)) {
        const QString why = detail_of(wallet);
        gold->setText(why.isEmpty() ? t("server_silent") : why);
        history->clear();
    } else {
        _paint_wallet(wallet);
    }
    _load_done();
    restyle();
}

void WalletPage::_paint_wallet(const Json& res) {
    gold->setText(fill(t("wallet_gold"), {{QStringLiteral("n"), digits_or_zero(res, "gold")}}));
    const Json* card_v = member(res, "card");
    // Without a card object the lookups below find nothing, so the limits become 1 and 500 and the
    // card text stays empty.
    const Json card = card_v && card_v->is_object() ? *card_v : Json::object();
    _min = num_of(member(card, "min"), 1);
    // A minimum sent as 0 is raised to 1; otherwise a text that is no amount, which reads 0, would
    // pass the range test in _receipt.
    if (_min == 0) _min = 1;
    _max = num_of(member(card, "max"), 500);
    // A maximum sent as 0 is taken as not given; kept as it is, it would refuse every purchase.
    if (_max == 0) _max = 500;
    // Kept as received, spaces or dashes included; _copy picks out the digits when they are
    // needed.
    _card_number = truthy_text(card, "card_number");
    QStringList lines;
    if (!_card_number.isEmpty()) lines << fill(t("wallet_card"), {{QStringLiteral("n"), ltr_value(_card_number)}});
    if (truthy(member(card, "card_holder")))
        lines << fill(t("wallet_holder"), {{QStringLiteral("n"), ltr_value(truthy_text(card, "card_holder"))}});
    if (truthy(member(card, "card_bank"))) lines << ltr_value(truthy_text(card, "card_bank"));
    // The price line is left out when the value is no amount.
    if (const QString each = amount_text(member(card, "gold_toman")); !each.isEmpty())
        lines << fill(t("wallet_each"), {{QStringLiteral("n"), each}});
    card_lbl->setText(lines.join(QLatin1Char('\n')));
    copy_btn->setVisible(!_card_number.isEmpty());

    const Json* v2 = member(res, "v2ray");
    // Three outcomes: no plan data clears the line, an active plan is described, and data without
    // a true "active" reads as off.
    if (!v2 || !v2->is_object() || v2->empty()) {
        plan->clear();
    } else if (truthy(member(*v2, "active"))) {
        const std::int64_t limit = num_of(member(*v2, "limit_bytes"));
        // Use below zero counts as none and use beyond the limit leaves 0, so the line never shows
        // a negative volume.
        const std::int64_t used = num_of(member(*v2, "used_bytes"));
        // What is left of the volume, out of the whole of it.
        const std::int64_t left = std::max<std::int64_t>(0, limit - std::max<std::int64_t>(0, used));
        // A limit of zero or less means no quota. With a limit of 50,000,000,000 bytes and
        // 12,300,000,000 used, the line reads 37.7 / 50.0.
        const QString vol =
            limit <= 0 ? t("quota_unl")
                       : fill(t("quota_line"),
                              {{QStringLiteral("n"), ltr_value(gb_one_place(left) + QStringLiteral(" / ") + gb_one_place(limit))}});
        const Json* until = member(*v2, "until");
        // A plan whose end has passed shows 0 days rather than a negative count.
        const std::int64_t days = std::max<std::int64_t>(0, days_left(until ? *until : Json()));
        // The Latin name is kept apart from the days that follow it.
        QString tmpl = t("wallet_v2_on");
        // Done on the template before fill, so only the template's own word is wrapped and not
        // text that comes in with the values.
        tmpl.replace(QStringLiteral("V2Ray"), ltr_value(QStringLiteral("V2Ray")));
        QString line = fill(tmpl, {{QStringLiteral("d"), fa_digits(days)}, {QStringLiteral("vol"), vol}});
        // The line opens with a Latin word; in Persian it still reads right to left.
        if (plan->layoutDirection() == Qt::RightToLeft) line.prepend(QChar(0x200F));
        plan->setText(line);
    } else {
        plan->setText(t("wallet_v2_off"));
    }

    const Json* items = member(res, "history");
    if (!items || !items->is_array() || items->empty()) {
        history->setText(t("wallet_empty"));
        return;
    }
    QStringList rows;
    const LimitedRows limited = limited_rows(items, WALLET_HISTORY_MAX);
    for (const Json* entry : limited.rows) {
        const Json& item = *entry;
        if (!item.is_object()) continue;
        rows << gold_line(item);
        // A purchase still pending gets a second line below its own. These extra lines come after
        // the cut, so the history can show more lines than WALLET_HISTORY_MAX.
        if (truthy_text(item, "kind") == QLatin1String("buy_gold") && truthy_text(item, "status") == QLatin1String("pending"))
            rows << t("wallet_pending");
    }
    if (limited.more) rows << rows_more_text(limited.more);
    history->setText(rows.join(QLatin1Char('\n')));
}

// ---- operations --------------------------------------------------------------------------

void WalletPage::_convert() {
    // The amount is the constant 10; no field of the page is read.
    run_reply([](DazaApi& api) { return wallet_convert(api, QStringLiteral("silver"), QStringLiteral("gold"), 10); },
              [this](const Reply& pair) { _money_ok(pair); });
}

void WalletPage::_volume() {
    QString text = silver->text();
    // A field left empty counts as 1, the value the page starts with.
    if (text.isEmpty()) text = QStringLiteral("1");
    const std::optional<std::int64_t> typed = amount_or_one(text);
    if (!typed) {
        // The silver field's own refusal (the gold message would name the wrong coin).
        status->setText(t("daily_silver_need"));
        return;
    }
    // The job gets a copy of the number, so editing the field meanwhile has no effect on the
    // request.
    const std::int64_t n = *typed;
    run_reply([n](DazaApi& api) { return silver_to_volume(api, n); }, [this](const Reply& pair) { _money_ok(pair); });
}

// Shared by both conversions. The result is kept before _load runs, because _load puts up its own
// loading text. A failure only sets the status line and leaves the painted figures alone.
void WalletPage::_money_ok(const Reply& pair) {
    if (pair.ok()) {
        _keep_result(result_line(pair));
        _sync();
        _load();
        return;
    }
    status->setText(result_line(pair));
}

// Copies the digits without their separators: "12-34 56" gives "123456". It walks whole code
// points, since a digit outside the basic plane takes two QChar units.
void WalletPage::_copy() {
    QString digits;
    for (uint c : _card_number.toUcs4()) {
        // Accepts decimal digits of any script, and other number signs that have a digit value,
        // such as a superscript two. Each is copied as written, not converted.
        const QChar::Category cat = QChar::category(c);
        if (cat == QChar::Number_DecimalDigit || (cat == QChar::Number_Other && QChar::digitValue(c) >= 0))
            digits += QString::fromUcs4(&c, 1);
    }
    if (digits.isEmpty()) return;
    copy_text(digits);
    status->setText(t("copied"));
}

void WalletPage::_receipt() {
    // Both limits are allowed values: with 1 and 500, the amounts 1 and 500 pass and 501 is
    // refused. The test comes before the file dialog, so no picture is asked for in vain.
    const std::int64_t n = count_gold(amount->text());
    // A text that is no amount reads 0, below every minimum.
    if (n < _min || n > _max) {
        status->setText(fill(t("wallet_range"), {{QStringLiteral("a"), fa_digits(_min)}, {QStringLiteral("b"), fa_digits(_max)}}));
        return;
    }
    const QString caption = t("wallet_send_receipt");
    const QString filter = QStringLiteral("Images (*.png *.jpg *.jpeg *.webp)");
    // Going through ShopPage means that a picker installed with set_file_picker serves this page
    // too.
    const QString path = ShopPage::pick_file(this, caption, filter);
    // Cancelling the dialog gives an empty path and ends here without a message.
    if (path.isEmpty()) return;
    run_reply([path, n](DazaApi& api) { return _upload(api, path, n); }, [this](const Reply& pair) { _buy_ok(pair); });
}

// Called inside the job, so the file is read there and not in the click handler.
Reply WalletPage::_upload(DazaApi& api, const QString& path, std::int64_t amount) {
    const ImageUpload photo = read_image(path, GOLD_IMAGE_MAX);
    // The picker's filter also offers other picture types. One that is not read as JPEG leaves
    // here by the exception, before gold_buy sends anything.
    if (photo.mime != QLatin1String("image/jpeg")) throw DazaError(t("gold_jpeg"));
    return gold_buy(api, amount, photo.base64, QStringLiteral("image/jpeg"));
}

// A 2xx status alone is not success here: without a true "ok" the service's detail is shown, or
// the silent-server text when there is none.
void WalletPage::_buy_ok(const Reply& pair) {
    if (exact_ok(pair)) {
        _keep_result(t("wallet_buy_ok"));
        _load();
        return;
    }
    const QString why = detail_of(pair.payload);
    status->setText(why.isEmpty() ? t("server_silent") : why);
}

void WalletPage::_gift() {
    const QString who = clean_id(gift_to->text());
    const std::int64_t n = count_gold(gift_n->text());
    // The recipient is checked before the amount, so with both wrong the message is about the id.
    if (!looks_valid(who)) {
        status->setText(t("wallet_bad_id"));
        return;
    }
    // Zero covers both a typed 0 and, as in _receipt, a text that is no amount.
    if (n == 0) {
        status->setText(t("wallet_need_n"));
        return;
    }
    // The slot stands for one recipient and one amount: "Ali" and "ali" with 5 both give
    // "gift_ali_5". Changing either part leads to another slot, so a different gift does not reuse
    // a key held for this one.
    const QString slot = QStringLiteral("gift_") + who.toLower() + QLatin1Char('_') + QString::number(n);
    // The key is named by the account that presses; the answer drops it whatever happened
    // meanwhile, while only its painting belongs to the page's era.
    const IdemKey held = _idem_take(daza->api(), slot);
    run_reply(
        [who, n, held](DazaApi& api) {
            // The held key goes with the request, which is what lets the service recognise a
            // repeat of the same gift.
            const Reply pair = gold_gift(api, who, n, held.key);
            // The service answered this key (done or refused): the next gift is a new one. A
            // gateway's error page tells nothing, like a lost reply: the key is kept for the
            // same gift again, which the service then does at most once.
            if (pair.status != 0 && !outcome_unknown(pair)) _idem_forget(api, held.name);
            return pair;
        },
        [this, n](const Reply& pair) { _gift_ok(n, pair); });
}

void WalletPage::_gift_ok(std::int64_t n, const Reply& pair) {
    if (exact_ok(pair)) {
        // The gold left is read from the reply itself, so the message need not wait for the reload
        // started below.
        _keep_result(fill(t("wallet_gift_ok"), {{QStringLiteral("n"), fa_digits(n)},
                                                {QStringLiteral("g"), digits_or_zero(*pair.payload, "gold")}}));
        _sync();
        _load();
        return;
    }
    const QString why = detail_of(pair.payload);
    // A shortage is recognised by any one sign: Persian wording about the balance, about being
    // enough or about being low in the detail text, or the reason "low_balance". A change in the
    // service's wording can therefore change which branch is taken.
    const bool low = why.contains(QString::fromUtf8(u8"موجودی")) || why.contains(QString::fromUtf8(u8"کافی")) ||
                     why.contains(QString::fromUtf8(u8"کم است")) ||
                     (pair.payload && pair.payload->is_object() && truthy_text(*pair.payload, "reason") == QLatin1String("low_balance"));
    if (low) {
        _low_gold();
        return;
    }
    status->setText(why.isEmpty() ? t("server_silent") : why);
}

// Removes what belonged to the account, after the base page has done its own part. The limits
// return to 1 and 500, the values _paint_wallet also falls back to, so a range from the old
// account does not carry over to the next one.
void WalletPage::on_signed_out() {
    DazaPage::on_signed_out();
    _card_number.clear();
    _min = 1;
    _max = 500;
    for (QLabel* l : {balance, gold, events, plan, card_lbl, history}) l->clear();
    for (QLineEdit* e : {amount, gift_to, gift_n}) e->clear();
    // Set to 1 rather than cleared, as in the constructor.
    silver->setText(QStringLiteral("1"));
    // With the card number gone there is nothing to copy; _paint_wallet shows the button again
    // when a number arrives.
    copy_btn->hide();
}

}  // namespace daza

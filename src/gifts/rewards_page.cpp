/*
 * Shows the user's invite link with buttons to copy it or show it as a QR code, and below it the
 * counts of invited people. _load starts a job in which _fetch makes both requests and packs them
 * into one JSON object, and _loaded paints the link and the counts from it separately, so an error
 * status on one does not spoil the other. _href is the shared state: it holds a link only after a
 * good answer, the two buttons are enabled along with it, and _copy and _qr do nothing while it is
 * empty.
 */
#include "gifts/rewards_page.h"

#include "base/text.h"
#include "pages_base/page_helpers.h"
#include "pages_base/qr.h"
#include "service/daza_api.h"
#include "service/ops_gifts.h"
#include "lang/i18n.h"
#include "transport/reply.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace daza {

namespace {

bool ok_status(int code) { return code >= 200 && code <= 299; }

// A count as the service gave it; empty values read 0.
QString count_text(const Json& stats, const char* key) {
    const Json* v = member(stats, key);
    // A missing key, null and an empty text all read as 0, so the line of counts has no gaps.
    if (!truthy(v)) return fa_digits(QStringLiteral("0"));
    return fa_digits(qs(text_form(*v)));
}

}  // namespace

// _qr goes through this member, so it can be replaced; a false result makes _qr copy the link
// instead.
std::function<bool(QWidget*, const QString&)> RewardsPage::show_qr = show_invite_qr;

RewardsPage::RewardsPage(WindowOps* daza) : DazaPage(daza, QStringLiteral("REWARDS"), t("rewards"), t("rewards_sub")) {
    invite_card = new QLabel(t("invite_link"), this);
    invite_card->setObjectName(QStringLiteral("section"));
    help = new QLabel(t("invite_help"), this);
    help->setObjectName(QStringLiteral("muted"));
    help->setWordWrap(true);
    link = new QLabel(t("invite_loading"), this);
    link->setObjectName(QStringLiteral("card"));
    link->setWordWrap(true);
    // The label also shows error texts from the service, and markup in either is shown as plain
    // characters.
    link->setTextFormat(Qt::PlainText);
    link->setTextInteractionFlags(Qt::TextSelectableByMouse);
    link->setLayoutDirection(Qt::LeftToRight);
    // In a right-to-left layout Qt mirrors AlignLeft; AlignAbsolute keeps the link at the real
    // left edge.
    link->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    link->setMinimumHeight(64);
    copy_btn = _go(t("invite_copy"));
    // Both link buttons start disabled, and _loaded enables them once there is a link.
    copy_btn->setEnabled(false);
    connect(copy_btn, &QPushButton::clicked, this, [this] { _copy(); });
    qr_btn = _ghost(t("qr_show"));
    qr_btn->setEnabled(false);
    connect(qr_btn, &QPushButton::clicked, this, [this] { _qr(); });
    stats_title = new QLabel(t("invite_stats"), this);
    stats_title->setObjectName(QStringLiteral("section"));
    stats = new QLabel(t("invite_stats_loading"), this);
    stats->setObjectName(QStringLiteral("card"));
    stats->setWordWrap(true);
    stats->setTextFormat(Qt::PlainText);
    daily_btn = _ghost(t("open_daily"));
    connect(daily_btn, &QPushButton::clicked, this, [this] { _open(QStringLiteral("daily")); });
    for (QWidget* w : std::initializer_list<QWidget*>{invite_card, help, link, copy_btn, qr_btn, stats_title, stats,
                                                      daily_btn})
        body->addWidget(w);
    _href.clear();
    restyle();
}

void RewardsPage::on_show() {
    if (signed_()) _load();
}

void RewardsPage::_open(const QString& key) { daza->open_page(key); }

// Only the two texts go back to loading. _href and the buttons stay as they are, so a link from an
// earlier load can still be copied until the new answer comes.
void RewardsPage::_load() {
    link->setText(t("invite_loading"));
    stats->setText(t("invite_stats_loading"));
    run([this] { return QVariant::fromValue(_fetch()); }, [this](const QVariant& v) { _loaded(v.value<Json>()); });
}

// The requests run one after the other with no catch here, so an exception from either ends the
// job without a pack. A payload that is no object becomes an empty one, and its status is kept
// beside it to tell why.
Json RewardsPage::_fetch() {
    const Reply inv = phone_invite(daza->api());
    const Reply st = referral_stats(daza->api());
    Json pack = Json::object();
    pack["icode"] = inv.status;
    pack["invite"] = (inv.payload && inv.payload->is_object()) ? *inv.payload : Json::object();
    pack["scode"] = st.status;
    pack["stats"] = (st.payload && st.payload->is_object()) ? *st.payload : Json::object();
    return pack;
}

void RewardsPage::_loaded(const Json& pack) {
    const Json* iv = member(pack, "invite");
    const Json invite = truthy(iv) ? *iv : Json::object();
    const QString href = trim_ws(qs(str_of(invite, "link")));
    // Needs a good status and a link that is more than blanks; 200 with an empty link takes the
    // failure branch.
    if (ok_status(pack.value("icode", 0)) && !href.isEmpty()) {
        _href = href;
        link->setText(href);
        copy_btn->setEnabled(true);
        qr_btn->setEnabled(true);
        status->setText(QString());
    } else {
        _href.clear();
        copy_btn->setEnabled(false);
        qr_btn->setEnabled(false);
        // The reason is looked for in the same object that would have held the link, with a fixed
        // text when it has none.
        const QString why = detail_of(invite);
        link->setText(why.isEmpty() ? t("invite_fail") : why);
    }
    const Json* sv = member(pack, "stats");
    const Json st = truthy(sv) ? *sv : Json::object();
    const int scode = pack.value("scode", 0);
    if (ok_status(scode)) {
        stats->setText(fill(t("invite_line"), {{QStringLiteral("i"), count_text(st, "invited")},
                                               {QStringLiteral("b"), count_text(st, "bought")},
                                               {QStringLiteral("p"), count_text(st, "pending")}}));
    } else {
        // The whole card becomes one line made from the status and the payload, in place of counts
        // that would all read 0.
        stats->setText(result_line(scode, std::optional<Json>(st)));
    }
    restyle();
}

void RewardsPage::_copy() {
    if (_href.isEmpty()) return;
    copy_text(_href);
    status->setText(t("copied"));
}

void RewardsPage::_qr() {
    if (_href.isEmpty()) return;
    // A copy, so that the link shown and the one copied as a fallback are the same even if _href
    // changes while show_qr runs.
    const QString href = _href;
    if (show_qr(this, href)) {
        status->setText(t("qr_show"));
        return;
    }
    copy_text(href);
    status->setText(t("qr_missing"));
}

void RewardsPage::on_signed_out() {
    DazaPage::on_signed_out();
    // The link belongs to the account: it is dropped along with its text and both buttons, leaving
    // the page as it was built until the next load.
    _href.clear();
    link->setText(t("invite_loading"));
    stats->setText(t("invite_stats_loading"));
    copy_btn->setEnabled(false);
    qr_btn->setEnabled(false);
}

}  // namespace daza

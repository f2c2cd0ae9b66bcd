#include "vpn_page/vpn_page.h"

#include "base/text.h"
#include "pages_base/page_helpers.h"
#include "service/daza_api.h"
#include "base/values.h"
#include "transport/reply.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "vpn/core_file.h"
#include "vpn_page/link_order.h"
#include "vpn_page/plan_card.h"
#include "vpn_page/vpn_engine.h"
#include "window/quiet_rows.h"
#include "window/row_pool.h"
#include "window/helpers.h"
#include "window/palette.h"
#include "window/style_sheet.h"

#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace daza {

namespace {

// The page's push buttons: pointing hand, 34 pixels high, no sheet of their own.
QPushButton* make_btn(const QString& text) {
    auto* b = new QPushButton(text);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(34);
    return b;
}

SharedJson initial_plan() {
    return std::make_shared<const Json>(
        Json{{"links", Json::array()}, {"rows", Json::array()}, {"active", false}, {"note", ""}});
}

// A session value as text: "" when missing, null or not truthy.
QString session_text(DazaApi& api, const char* key) {
    const Json v = api.session_get(key);
    return truthy(v) ? qs(text_form(v)) : QString();
}

// The session's "sync" record, or an empty object when it is missing or empty.
Json stored_sync(DazaApi& api) {
    Json s = api.session_get("sync");
    return truthy(s) ? s : Json::object();
}

const QString kFilledBtn = QStringLiteral("QPushButton { background:%1; color:%2; border:none; font-weight:600; padding:0 12px; }");

// A row's scheme in lower case ("" when it is not truthy). The texts are kept: a plan of
// thousands of rows has a handful of schemes, and each is turned into text once.
class SchemeReader {
public:
    QString operator()(const Json& row) {
        const Json* v = member(row, "scheme");
        if (!truthy(v)) return QString();
        if (!v->is_string()) return qs(text_form(*v)).toLower();
        const std::string& raw = v->get_ref<const std::string&>();
        for (const auto& [text, lower] : _seen)
            if (text == raw) return lower;
        QString lower = qs(raw).toLower();
        if (_seen.size() < 16) _seen.emplace_back(raw, lower);
        return lower;
    }

private:
    std::vector<std::pair<std::string, QString>> _seen;
};

// One link line: the lane (else the scheme), a middle dot, and the remark.
QString link_line(const Json& row) {
    const Json* lane = member(row, "lane");
    const Json* scheme = member(row, "scheme");
    const Json* remark = member(row, "remark");
    const QString left = truthy(lane) ? qs(text_form(*lane)) : (scheme ? qs(text_form(*scheme)) : QString());
    const QString right = remark ? qs(text_form(*remark)) : QString();
    return left + QStringLiteral("  \u00B7  ") + right;
}

// Two plans show the same link lines when their rows are the same (the same plan is not read).
bool same_rows(const Json& a, const Json& b) {
    if (&a == &b) return true;
    const Json* ra = member(a, "rows");
    const Json* rb = member(b, "rows");
    if (!ra || !rb) return ra == rb;
    return *ra == *rb;
}

}  // namespace

VpnPageSeams default_vpn_page_seams() {
    VpnPageSeams s;
    s.open_file = [](QWidget* parent, const QString& title, const QString& dir, const QString& filter) {
        return QFileDialog::getOpenFileName(parent, title, dir, filter);
    };
    s.save_file = [](QWidget* parent, const QString& title, const QString& name, const QString& filter) {
        return QFileDialog::getSaveFileName(parent, title, name, filter);
    };
    s.awg = default_awg_seams();
    return s;
}

VpnPage::VpnPage(WindowOps* desk, VpnEngine* eng)
    : QWidget(nullptr), daza(desk), engine(eng ? eng : &real_engine()), plan(initial_plan()) {
    // The content scrolls when the window is smaller than it, rather than being squeezed
    // until its lines overlap.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The page paints its own ground; the scroll area over it is see-through.
    setAttribute(Qt::WA_StyledBackground, true);
    auto* scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background:transparent; border:none; }"
                                         "QScrollArea > #qt_scrollarea_viewport { background:transparent; }"));
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget();
    scroll->setWidget(inner);
    outer->addWidget(scroll);
    auto* root = new QVBoxLayout(inner);
    root->setContentsMargins(28, 18, 28, 12);

    kicker = plain_label(QStringLiteral("CORE"));
    align_reading(kicker);
    title = plain_label(t("vpn"));
    card = plain_label(t("same_account"));
    card->setWordWrap(true);
    // The account lines begin with the Latin "@name" above lines in the interface's language.
    align_reading(card);
    root->addWidget(kicker);
    root->addWidget(title);
    root->addWidget(card);

    pull = make_btn(t("sync"));
    connect_btn = make_btn(t("connect"));
    cancel = make_btn(t("cancel"));
    disconnect_btn = make_btn(t("disconnect"));
    proxy = make_btn(t("proxy"));
    wallet_btn = make_btn(t("open_wallet"));
    cancel->setEnabled(false);
    QObject::connect(pull, &QPushButton::clicked, this, [this] { daza->sync_now(); });
    QObject::connect(connect_btn, &QPushButton::clicked, this, [this] { _connect(); });
    QObject::connect(cancel, &QPushButton::clicked, this, [this] { _cancel(); });
    QObject::connect(disconnect_btn, &QPushButton::clicked, this, [this] { _stop(); });
    QObject::connect(proxy, &QPushButton::clicked, this, [this] { _proxy(); });
    QObject::connect(wallet_btn, &QPushButton::clicked, this, [this] { daza->open_page(QStringLiteral("wallet")); });
    auto* row1 = new QHBoxLayout();
    for (QPushButton* b : {pull, connect_btn, cancel, disconnect_btn, proxy, wallet_btn}) row1->addWidget(b);
    row1->addStretch(1);
    root->addLayout(row1);

    status_btn = make_btn(t("vpn_status"));
    awg_btn = make_btn(t("vpn_awg"));
    awg_tr = make_btn(QStringLiteral("TR"));
    awg_save = make_btn(t("vpn_awg_save"));
    saved_btn = make_btn(t("vpn_saved"));
    test_btn = make_btn(t("vpn_test"));
    awg_open = make_btn(t("awg_open"));
    QObject::connect(status_btn, &QPushButton::clicked, this, [this] { _server_status(); });
    QObject::connect(awg_btn, &QPushButton::clicked, this, [this] { _awg(QStringLiteral("de")); });
    QObject::connect(awg_tr, &QPushButton::clicked, this, [this] { _awg(QStringLiteral("tr")); });
    QObject::connect(awg_save, &QPushButton::clicked, this, [this] { _save_awg(); });
    QObject::connect(awg_open, &QPushButton::clicked, this, [this] { _open_awg(); });
    QObject::connect(saved_btn, &QPushButton::clicked, this, [this] { _connect_saved(); });
    QObject::connect(test_btn, &QPushButton::clicked, this, [this] { _pretest(); });
    _extra = {status_btn, awg_btn, awg_tr, awg_save, awg_open, saved_btn, test_btn};
    auto* row2 = new QHBoxLayout();
    for (QPushButton* b : _extra) row2->addWidget(b);
    row2->addStretch(1);
    root->addLayout(row2);

    import_box = new QLineEdit();
    import_box->setEchoMode(QLineEdit::Password);
    import_box->setPlaceholderText(t("vpn_import_hint"));
    import_btn = make_btn(t("vpn_import"));
    qr_btn = make_btn(t("qr_decode"));
    QObject::connect(import_btn, &QPushButton::clicked, this, [this] { _import(); });
    QObject::connect(qr_btn, &QPushButton::clicked, this, [this] { _read_qr(); });
    auto* row3 = new QHBoxLayout();
    row3->addWidget(import_box, 1);
    row3->addWidget(qr_btn);
    row3->addWidget(import_btn);
    root->addLayout(row3);

    more = plain_label();
    more->setWordWrap(true);
    // Service notes and test results: on the reading side of the page in either language.
    align_reading(more);
    root->addWidget(more);

    // The link area has a widget of its own, so that its rows can be built while it is hidden.
    links_host = new QWidget();
    links = new QVBoxLayout(links_host);
    links->setContentsMargins(0, 0, 0, 0);
    root->addWidget(links_host);

    _awg_conf = QString();

    log = plain_label();
    log->setWordWrap(true);
    root->addWidget(log);

    report_box = new QLineEdit();
    report_box->setPlaceholderText(t("report_hint"));
    send = make_btn(t("report_send"));
    QObject::connect(send, &QPushButton::clicked, this, [this] { _report(); });
    auto* row4 = new QHBoxLayout();
    row4->addWidget(report_box, 1);
    row4->addWidget(send);
    root->addLayout(row4);

    root->addStretch(1);

    _tick = new QTimer(this);
    _tick->setInterval(1500);
    QObject::connect(_tick, &QTimer::timeout, this, [this] { _paint_log(); });

    _rearm = new QTimer(this);
    _rearm->setInterval(200);
    QObject::connect(_rearm, &QTimer::timeout, this, [this] { _rearm_cancel(); });

    restyle();
}

VpnPage::~VpnPage() = default;

void VpnPage::restyle() {
    const DazaTheme& th = themes::current();
    // Named, so that the page's file and QR dialogs keep their own look.
    setStyleSheet(ground_sheet(this, th.bg));
    kicker->setStyleSheet(QStringLiteral("color:") + seen_on(th.primary, th.bg) +
                          QStringLiteral("; font-size:11px; letter-spacing:0px; background:transparent;"));
    title->setStyleSheet(QStringLiteral("color:") + th.text +
                         QStringLiteral("; font-family:Georgia; font-size:32px; background:transparent;"));
    card->setStyleSheet(QStringLiteral("color:") + th.muted + QStringLiteral("; font-size:14px; background:transparent;"));
    log->setStyleSheet(QStringLiteral("color:") + th.muted + QStringLiteral("; font-size:12px; background:") + th.card +
                       QStringLiteral("; padding:10px;"));
    const QString box = QStringLiteral("QLineEdit { background:") + th.card + QStringLiteral("; color:") + th.text +
                        QStringLiteral("; border:none; padding:8px; font-size:13px; }");
    report_box->setStyleSheet(box);
    for (QPushButton* b : {pull, connect_btn, disconnect_btn, proxy, wallet_btn, send, import_btn, qr_btn})
        b->setStyleSheet(kFilledBtn.arg(th.primary, th.ink) + disabled_look(th, true));
    for (QPushButton* b : _extra)
        b->setStyleSheet(QStringLiteral("QPushButton { background:transparent; color:") + th.text +
                         QStringLiteral("; border:1px solid ") + th.line + QStringLiteral("; padding:0 8px; }") +
                         disabled_look(th, false));
    import_box->setStyleSheet(box);
    more->setStyleSheet(QStringLiteral("color:") + th.muted + QStringLiteral("; font-size:12px; background:transparent;"));
}

void VpnPage::on_show() {
    _tick->start();
    show_plan(plan, stored_sync(daza->api()));
    _paint_log();
}

void VpnPage::on_signed_out() {
    // Back to the card of a fresh page: the account's plan, rows and numbers are gone.
    plan = initial_plan();
    card->setText(t("same_account"));
    card->setStyleSheet(QStringLiteral("color:") + themes::current().muted +
                        QStringLiteral("; font-size:14px; background:transparent;"));
    // No row of the old account is made after this, and the next plan is painted whatever it holds.
    _clear(links);
    link_pool = nullptr;
    _links_built = false;
    _links_rows.reset();
}

void VpnPage::on_hide() {
    _tick->stop();
    _awg_conf = QString();
}

// ---- plan card and link area ----

void VpnPage::show_plan(const Json& given, const Json& sync) { show_plan(std::make_shared<const Json>(given), sync); }

void VpnPage::show_plan(const SharedJson& given, const Json& sync) {
    // The page keeps the plan it is handed, shared with the sync that made it: a plan of
    // thousands of links is never copied here. An empty plan keeps the one the page has.
    if (given && given != plan && given->is_object() && !given->empty()) plan = given;
    const DazaTheme& th = themes::current();

    const QStringList lines =
        card_lines(*plan, sync, daza->api().signed_in() ? daza->api().username() : QString(),
                   QDateTime::currentSecsSinceEpoch(), cached_label());
    // Laid out in the page's direction, not in that of the Latin "@name" it begins with.
    card->setText(reading_lines(lines));
    // Restyled only when its colour changes: a sync shows the plan each time.
    set_sheet(card, QStringLiteral("color:") + th.text + QStringLiteral("; font-size:14px; background:transparent;"));

    const QString preferred = session_text(daza->api(), "prefer_scheme");
    // The same rows in the same colours and texts as the last time: the link area stays as it
    // is (a sync that brought the same links rebuilds nothing, and reads no row when it
    // brought the very plan on show).
    QString look;
    for (const QString& part : {preferred, th.text, th.primary, th.line, th.muted, t("vpn_proto"), t("proto_use")})
        look += part + QLatin1Char('\x1f');
    if (_links_built && look == _links_look && _links_rows && same_rows(*_links_rows->plan, *plan)) {
        // The lines go on reading the plan the page keeps, so the one it replaced can go.
        _links_rows->plan = plan;
        return;
    }

    auto shown = std::make_shared<LinkRows>();
    shown->plan = plan;
    const Json* given_rows = member(*plan, "rows");
    if (truthy(given_rows) && given_rows->is_array()) {
        shown->order.reserve(static_cast<int>(given_rows->size()));
        for (int k = 0; k < static_cast<int>(given_rows->size()); ++k) shown->order << k;
    }
    SchemeReader scheme_of;
    if (!preferred.isEmpty())
        std::stable_partition(shown->order.begin(), shown->order.end(),
                              [&](int k) { return scheme_of((*given_rows)[k]) == preferred; });

    QStringList offered;
    for (int k : shown->order) {
        const QString scheme = scheme_of((*given_rows)[k]);
        if (_SCHEMES().contains(scheme) && !offered.contains(scheme)) offered << scheme;
    }

    _links_look = look;
    _links_rows = shown;
    _links_built = true;

    QuietRows quiet(links_host);
    take_rows(links);
    link_pool = nullptr;

    const QString head_sheet =
        QStringLiteral("color:") + seen_on(th.primary, th.bg) + QStringLiteral("; font-size:12px; background:transparent;");
    const QString button_sheet = QStringLiteral("QPushButton { background:transparent; color:") + th.text +
                                 QStringLiteral("; border:1px solid ") + th.line +
                                 QStringLiteral("; padding:6px 10px; text-align:left; }");
    const QString row_sheet = QStringLiteral("color:") + th.muted + QStringLiteral("; font-size:12px; background:transparent;");
    // The heading and the scheme buttons come first when there are any, then one line per link.
    if (!offered.isEmpty()) {
        auto* head = new QLabel(t("vpn_proto"), links_host);
        head->setTextFormat(Qt::PlainText);
        head->setStyleSheet(head_sheet);
        links->addWidget(head);
        for (const QString& scheme : offered) {
            auto* b = new QPushButton(fill(t("proto_use"), {{QStringLiteral("n"), scheme}}), links_host);
            b->setCursor(Qt::PointingHandCursor);
            b->setStyleSheet(button_sheet);
            QObject::connect(b, &QPushButton::clicked, this, [this, scheme] { _prefer(scheme); });
            links->addWidget(b);
        }
    }
    if (shown->order.isEmpty()) return;
    // The lines keep the area's spacing below each of them, so they stand as a laid-out column would.
    const int gap = std::max(0, links->spacing());
    link_pool = new RowPool(
        [row_sheet, gap](QWidget* parent) -> QWidget* {
            // Made inside the area, so each line shares the page's style instead of getting one of its own.
            auto* l = new QLabel(parent);
            l->setTextFormat(Qt::PlainText);
            l->setWordWrap(false);
            l->setStyleSheet(row_sheet);
            l->setContentsMargins(0, 0, 0, gap);
            // A link's scheme and name are Latin as a rule: the line still stands on the page's side.
            align_reading(l);
            l->ensurePolished();
            return l;
        },
        // Each line's text is worked out as its row comes into view, from the plan these rows
        // were made of (kept with them, so a plan handed later does not change them).
        [shown](QWidget* w, int k) {
            static_cast<QLabel*>(w)->setText(link_line(member(*shown->plan, "rows")->at(shown->order[k])));
        },
        links_host);
    links->addWidget(link_pool);
    link_pool->set_count(shown->order.size());
}

void VpnPage::_prefer(const QString& scheme) {
    DazaApi& api = daza->api();
    api.session_set("prefer_scheme", ss(scheme));
    // A failed save is told by the client; the choice holds in memory all the same.
    api.save_told();
    daza->_set_status(fill(t("proto_use"), {{QStringLiteral("n"), scheme}}));
    show_plan(plan, stored_sync(api));
}

// ---- link order and lane memory ----

QStringList VpnPage::_ordered(const QStringList& given) const {
    DazaApi& api = daza->api();
    const QStringList by_scheme = prefer_links(given, session_text(api, "prefer_scheme"));
    return order_by_class(by_scheme, session_text(api, "prefer_cls"));
}

void VpnPage::_remember_lane(const QString& scheme, const QString& cls) {
    DazaApi& api = daza->api();
    if (_SCHEMES().contains(scheme)) api.session_set("prefer_scheme", ss(scheme));
    if (!cls.isEmpty()) api.session_set("prefer_cls", ss(cls));
    if (!scheme.isEmpty() || !cls.isEmpty()) api.save_told();
}

}  // namespace daza

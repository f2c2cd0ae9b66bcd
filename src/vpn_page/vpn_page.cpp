#include "vpn_page/vpn_page.h"

#include "base/text.h"
#include "pages_base/page_helpers.h"
#include "service/daza_api.h"
#include "service/ops_assistant.h"
#include "service/ops_vpn.h"
#include "base/values.h"
#include "platform/private_file.h"
#include "transport/reply.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "vpn/core_file.h"
#include "vpn_page/link_facts.h"
#include "vpn_page/link_import.h"
#include "vpn_page/link_order.h"
#include "vpn_page/plan_card.h"
#include "vpn_page/vpn_engine.h"
#include "window/quiet_rows.h"
#include "window/row_feed.h"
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

namespace daza {

namespace {

// The page's push buttons: pointing hand, 34 pixels high, no sheet of their own.
QPushButton* make_btn(const QString& text) {
    auto* b = new QPushButton(text);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(34);
    return b;
}

Json initial_plan() {
    return Json{{"links", Json::array()}, {"rows", Json::array()}, {"active", false}, {"note", ""}};
}

// A session value as text: "" when missing, null or not truthy.
QString session_text(DazaApi& api, const char* key) {
    const Json v = api.session_get(key);
    return truthy(v) ? qs(text_form(v)) : QString();
}

// The texts of a JSON list (other entries are passed over).
QStringList texts_of(const Json* list) {
    QStringList out;
    if (!list || !list->is_array()) return out;
    for (const Json& v : *list)
        if (v.is_string()) out << qs(v.get<std::string>());
    return out;
}

// The session's "sync" record, or an empty object when it is missing or empty.
Json stored_sync(DazaApi& api) {
    Json s = api.session_get("sync");
    return truthy(s) ? s : Json::object();
}

// A row's field as lower-case text; "" when it is not truthy.
QString lower_field(const Json& row, const char* key) {
    const Json* v = member(row, key);
    return truthy(v) ? qs(text_form(*v)).toLower() : QString();
}

const QString kFilledBtn = QStringLiteral("QPushButton { background:%1; color:%2; border:none; font-weight:600; padding:0 12px; }");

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
    link_feed = new RowFeed(links_host);
    link_blocks = RowBlocks(links, 0, link_feed);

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
    link_feed->stop();
    _clear(links);
    link_blocks.clear();
    _links_built = false;
}

void VpnPage::on_hide() {
    _tick->stop();
    _awg_conf = QString();
}

// ---- plan card and link area ----

void VpnPage::show_plan(const Json& given, const Json& sync) {
    // The page's own plan shown again is not copied onto itself.
    if (&given != &plan && given.is_object() && !given.empty()) plan = given;
    const DazaTheme& th = themes::current();

    const QStringList lines =
        card_lines(plan, sync, daza->api().signed_in() ? daza->api().username() : QString(),
                   QDateTime::currentSecsSinceEpoch(), cached_label());
    // Laid out in the page's direction, not in that of the Latin "@name" it begins with.
    card->setText(reading_lines(lines));
    card->setStyleSheet(QStringLiteral("color:") + th.text + QStringLiteral("; font-size:14px; background:transparent;"));

    const QString preferred = session_text(daza->api(), "prefer_scheme");
    const Json* given_rows = member(plan, "rows");
    const bool have_rows = truthy(given_rows) && given_rows->is_array();

    // The same rows, order and colours as the last time: the link area stays as it is (a sync
    // that brought the same links rebuilds nothing).
    static const Json no_rows;
    const Json& rows_now = have_rows ? *given_rows : no_rows;
    QString look;
    for (const QString& part : {preferred, th.text, th.primary, th.line, th.muted, t("vpn_proto"), t("proto_use")})
        look += part + QLatin1Char('\x1f');
    if (_links_built && look == _links_look && rows_now == _links_rows) return;
    _links_look = look;
    _links_rows = rows_now;
    _links_built = true;

    QList<const Json*> rows;
    if (have_rows) {
        rows.reserve(static_cast<int>(given_rows->size()));
        for (const Json& row : *given_rows) rows << &row;
    }
    if (!preferred.isEmpty())
        std::stable_partition(rows.begin(), rows.end(),
                              [&](const Json* row) { return lower_field(*row, "scheme") == preferred; });

    QStringList offered;
    for (const Json* row : rows) {
        const QString scheme = lower_field(*row, "scheme");
        if (_SCHEMES().contains(scheme) && !offered.contains(scheme)) offered << scheme;
    }
    // What each line says, worked out now: the plan may be replaced before the last row is made.
    QStringList link_lines;
    link_lines.reserve(rows.size());
    for (const Json* row : rows) {
        const Json* lane = member(*row, "lane");
        const Json* scheme = member(*row, "scheme");
        const Json* remark = member(*row, "remark");
        const QString left = truthy(lane) ? qs(text_form(*lane)) : (scheme ? qs(text_form(*scheme)) : QString());
        const QString right = remark ? qs(text_form(*remark)) : QString();
        link_lines << left + QStringLiteral("  \u00B7  ") + right;
    }

    QuietRows quiet(links_host);
    link_feed->stop();
    take_rows(links);
    link_blocks.clear();

    const QString head_sheet =
        QStringLiteral("color:") + seen_on(th.primary, th.bg) + QStringLiteral("; font-size:12px; background:transparent;");
    const QString button_sheet = QStringLiteral("QPushButton { background:transparent; color:") + th.text +
                                 QStringLiteral("; border:1px solid ") + th.line +
                                 QStringLiteral("; padding:6px 10px; text-align:left; }");
    const QString row_sheet = QStringLiteral("color:") + th.muted + QStringLiteral("; font-size:12px; background:transparent;");
    // The heading and the scheme buttons come first when there are any, then one line per link.
    const int heads = offered.isEmpty() ? 0 : 1 + offered.size();
    link_feed->start(heads + link_lines.size(), [this, heads, offered, link_lines, head_sheet, button_sheet, row_sheet](int k) -> QWidget* {
        QWidget* parent = link_blocks.next_parent();
        QWidget* w = nullptr;
        if (k == 0 && heads > 0) {
            auto* head = new QLabel(t("vpn_proto"), parent);
            head->setTextFormat(Qt::PlainText);
            head->setStyleSheet(head_sheet);
            w = head;
        } else if (k < heads) {
            const QString scheme = offered[k - 1];
            auto* b = new QPushButton(fill(t("proto_use"), {{QStringLiteral("n"), scheme}}), parent);
            b->setCursor(Qt::PointingHandCursor);
            b->setStyleSheet(button_sheet);
            QObject::connect(b, &QPushButton::clicked, this, [this, scheme] { _prefer(scheme); });
            w = b;
        } else {
            // Made inside the area, so each row shares the page's style instead of getting one of its own.
            auto* l = new QLabel(link_lines[k - heads], parent);
            l->setTextFormat(Qt::PlainText);
            l->setWordWrap(false);
            l->setStyleSheet(row_sheet);
            w = l;
        }
        link_blocks.add(w);
        return w;
    });
}

void VpnPage::_prefer(const QString& scheme) {
    DazaApi& api = daza->api();
    api.session_set("prefer_scheme", ss(scheme));
    api.save();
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
    if (!scheme.isEmpty() || !cls.isEmpty()) api.save();
}

// ---- connect, cancel, disconnect, proxy ----

void VpnPage::_connect() {
    // One attempt at a time, whoever asks: a second one would undo what the first put up.
    if (_job_out) return;
    const QStringList ordered = _ordered(texts_of(member(plan, "links")));
    if (ordered.isEmpty()) {
        daza->_set_status(t("no_plan"), true);
        return;
    }
    engine->set_links(ordered);
    connect_btn->setEnabled(false);
    cancel->setEnabled(true);
    daza->_set_status(t("connecting"));

    _job_out = true;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    _cancelled = cancelled;
    VpnEngine* e = engine;
    const QString gave_up = t("none_worked");
    daza->_start(
        [e, cancelled, gave_up](const Job::Emit&) {
            // A cancel that came before the attempt began is kept: the attempt is not made.
            const QString text = cancelled->load() ? gave_up : e->start(0);
            const CoreView v = e->view();
            QString proxy_note;
            if (text.isEmpty() && !v.using_proxy) {
                // The engine notes why the proxy was not switched right after the tunnel line.
                int at = -1;
                for (int i = v.lines.size() - 1; i >= 0 && at < 0; --i)
                    if (v.lines[i].startsWith(QStringLiteral("Tunnel up \u00B7 "))) at = i;
                if (at >= 0 && at + 1 < v.lines.size())
                    proxy_note = v.lines[at + 1];
                else if (at < 0 && !v.lines.isEmpty())
                    proxy_note = v.lines.last();
            }
            return json_value(Json{{"text", ss(text)},
                                   {"lane", ss(v.active_lane)},
                                   {"scheme", ss(v.picked_scheme)},
                                   {"cls", ss(v.picked_cls)},
                                   {"proxy_note", ss(proxy_note)}});
        },
        [this](const QVariant& v) { _connect_done(json_of(v)); },
        [this](const QString& message) { _connect_failed(message); }, this);
}

void VpnPage::_connect_done(const Json& result) {
    _job_out = false;
    _cancelled.reset();
    _rearm->stop();
    connect_btn->setEnabled(true);
    cancel->setEnabled(false);

    const QString text = qs(str_of(result, "text"));
    if (!text.isEmpty()) {
        daza->_set_status(text, true);
    } else {
        const QString lane = qs(str_of(result, "lane"));
        _remember_lane(qs(str_of(result, "scheme")), qs(str_of(result, "cls")));
        QString line = t("connected");
        if (!lane.isEmpty()) line += QStringLiteral(" \u00B7 ") + lane;
        const QString proxy_note = qs(str_of(result, "proxy_note"));
        // Up, but the system proxy does not point at it: say so rather than plain success.
        if (!proxy_note.isEmpty())
            daza->_set_status(line + QStringLiteral(" \u00B7 ") + proxy_note, true);
        else
            daza->_set_status(line);
        daza->_note(QStringLiteral("vpn"), t("connected"));
    }
    _paint_log();
}

void VpnPage::_connect_failed(const QString& message) {
    _job_out = false;
    _cancelled.reset();
    _rearm->stop();
    connect_btn->setEnabled(true);
    cancel->setEnabled(false);
    daza->_set_status(message, true);
}

void VpnPage::_connect_saved() {
    const Json imports = daza->api().session_get("imports");
    const QStringList saved = _ordered(texts_of(&imports));
    if (saved.isEmpty()) {
        daza->_set_status(t("vpn_import_bad"), true);
        return;
    }
    Json copy = plan.is_object() ? plan : Json::object();
    Json list = Json::array();
    for (const QString& link : saved) list.push_back(ss(link));
    copy["links"] = list;
    plan = copy;
    _connect();
}

void VpnPage::_cancel() {
    if (_job_out && _cancelled) {
        // Armed before the engine is told, so an attempt that has not begun yet sees it.
        _cancelled->store(true);
        _rearm->start();
    }
    engine->cancel();
    cancel->setEnabled(false);
    // Connect comes back only when the cancelled job has reported.
    connect_btn->setEnabled(!_job_out);
    daza->_set_status(t("cancel"));
}

void VpnPage::_rearm_cancel() {
    if (!_job_out || !_cancelled || !_cancelled->load()) {
        _rearm->stop();
        return;
    }
    engine->cancel();
}

void VpnPage::_stop() {
    VpnEngine* e = engine;
    daza->_start(
        [e](const Job::Emit&) {
            e->stop();
            return QVariant(QString());
        },
        [this](const QVariant&) {
            daza->_set_status(t("stopped"));
            daza->_note(QStringLiteral("vpn"), t("stopped"));
            _paint_log();
        },
        [this](const QString& message) { daza->_set_status(message, true); }, this);
}

void VpnPage::_proxy() {
    const QString result = engine->set_system_proxy(!engine->view().using_proxy);
    if (!result.isEmpty())
        daza->_set_status(result, true);
    else
        daza->_set_status(QStringLiteral("Windows proxy ") +
                          (engine->view().using_proxy ? QStringLiteral("on") : QStringLiteral("off")));
    _paint_log();
}

// ---- live log and problem report ----

void VpnPage::_paint_log() { log->setText(log_text(engine->view())); }

void VpnPage::_report() {
    const QString typed = trim_ws(report_box->text());
    if (typed.isEmpty()) return;
    DazaApi& api = daza->api();
    if (!api.signed_in()) {
        daza->show_gate();
        return;
    }
    const QString body = report_body(typed, engine->view().last_error);
    DazaApi* client = &api;
    daza->_start([client, body](const Job::Emit&) { return QVariant(report(*client, body, QStringLiteral("vpn"))); },
                 [this](const QVariant& v) {
                     report_box->clear();
                     daza->_set_status(v.toString());
                 },
                 [this](const QString& message) { daza->_set_status(message, true); }, this);
}

// ---- link import ----

void VpnPage::_import() {
    const QString raw = import_box->text();
    import_box->clear();
    if (trim_ws(raw).isEmpty()) return;
    daza->_start(
        [raw](const Job::Emit&) {
            QString why;
            const QStringList got = import_lines(raw, &why);
            Json list = Json::array();
            for (const QString& link : got) list.push_back(ss(link));
            return json_value(Json{{"links", list}, {"why", ss(why)}});
        },
        [this](const QVariant& v) {
            const Json result = json_of(v);
            const int count = remember_imports(daza->api(), texts_of(member(result, "links")));
            const QString why = qs(str_of(result, "why"));
            if (count > 0) {
                more->setText(fill(t("vpn_import_ok"), {{QStringLiteral("n"), fa_digits(count)}}));
                // Links left out of a good import are named too.
                if (!why.isEmpty()) daza->_set_status(why, true);
                return;
            }
            // Nothing came in: the links saved before stay, and the reason goes to the status line.
            more->setText(t("vpn_import_bad"));
            if (!why.isEmpty()) daza->_set_status(why, true);
        },
        [this](const QString& message) { daza->_set_status(message, true); }, this);
}

void VpnPage::_read_qr() {
    const QString path = seams.open_file(this, t("qr_decode"), QString(),
                                         QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp)"));
    if (path.isEmpty()) return;
    // Asked without a file, the reader only tells whether it is there at all.
    if (read_qr_file(QString()).state == QLatin1String("missing")) {
        daza->_set_status(t("qr_decode_missing"));
        return;
    }
    // Decoding and scanning a large picture takes a while: it runs on a job.
    daza->_start(
        [path](const Job::Emit&) {
            const QrRead read = read_qr_file(path);
            Json out = Json::object();
            out["state"] = ss(read.state);
            if (read.text) out["text"] = ss(*read.text);
            return json_value(out);
        },
        [this](const QVariant& v) {
            const Json read = json_of(v);
            const QString state = qs(str_of(read, "state"));
            const QString text = qs(str_of(read, "text"));
            if (state == QLatin1String("missing")) {
                daza->_set_status(t("qr_decode_missing"));
                return;
            }
            if (state != QLatin1String("ok") || text.isEmpty()) {
                daza->_set_status(t("qr_decode_empty"));
                return;
            }
            import_box->setText(text);
            daza->_set_status(t("qr_decode_ok"));
        },
        [this](const QString&) { daza->_set_status(t("qr_decode_empty")); }, this);
}

// ---- public server status ----

namespace {

// A reply as a job result: {"code": status, "body": payload or null}.
QVariant reply_value(const Reply& r) { return json_value(Json{{"code", r.status}, {"body", r.payload.value_or(Json())}}); }

}  // namespace

void VpnPage::_server_status() {
    DazaApi* client = &daza->api();
    daza->_start([client](const Job::Emit&) { return reply_value(server_status(*client)); },
                 [this](const QVariant& v) {
                     const Json r = json_of(v);
                     const int code = static_cast<int>(num_of(member(r, "code")));
                     const Json* b = member(r, "body");
                     const Json body = b && b->is_object() ? *b : Json::object();
                     const QString text = public_status(body);
                     if (!text.isEmpty())
                         more->setText(text);
                     else if (code >= 200 && code <= 299)
                         more->setText(t("vpn_status_empty"));
                     else
                         more->setText(detail_of(b ? *b : Json()));
                 },
                 [this](const QString& message) { daza->_set_status(message, true); }, this);
}

// ---- lane pretest ----

void VpnPage::_pretest() {
    const QStringList links = texts_of(member(plan, "links")).mid(0, PRETEST_LINKS);
    if (links.isEmpty()) {
        daza->_set_status(t("no_plan"), true);
        return;
    }
    const int timeout = pretest_timeout_ms;
    daza->_start(
        [links, timeout](const Job::Emit&) {
            Json rows = Json::array();
            for (const PretestRow& row : pretest_lanes(links, timeout))
                rows.push_back(Json{{"label", ss(row.label)}, {"cls", ss(row.cls)}, {"ms", row.ms}});
            return json_value(rows);
        },
        [this](const QVariant& v) {
            const Json got = json_of(v);
            QList<PretestRow> rows;
            if (got.is_array())
                for (const Json& r : got)
                    rows << PretestRow{qs(str_of(r, "label")), qs(str_of(r, "cls")), static_cast<int>(num_of(member(r, "ms"), -1))};
            more->setText(pretest_text(rows));
            const int best = fastest(rows);
            if (best < 0) return;
            DazaApi& api = daza->api();
            api.session_set("prefer_cls", ss(rows[best].cls));
            api.save();
            daza->_set_status(fill(t("proto_use"), {{QStringLiteral("n"), rows[best].label}}));
        },
        [this](const QString& message) { daza->_set_status(message, true); }, this);
}

// ---- WireGuard / AmneziaWG ----

void VpnPage::_awg(const QString& node) {
    DazaApi& api = daza->api();
    if (!api.signed_in()) {
        daza->show_gate();
        return;
    }
    DazaApi* client = &api;
    daza->_start([client, node](const Job::Emit&) { return reply_value(phone_awg(*client, node)); },
                 [this](const QVariant& v) {
                     const Json r = json_of(v);
                     const int code = static_cast<int>(num_of(member(r, "code")));
                     const Json* b = member(r, "body");
                     const Json body = b && b->is_object() ? *b : Json::object();
                     const auto [summary, conf] = awg_view(body);
                     if (code >= 200 && code <= 299) {
                         _awg_conf = conf;
                         more->setText(summary.isEmpty() ? t("vpn_awg_none") : summary);
                     } else {
                         _awg_conf = QString();
                         const QString why = detail_of(b ? *b : Json());
                         more->setText(why.isEmpty() ? t("server_silent") : why);
                     }
                 },
                 [this](const QString& message) { daza->_set_status(message, true); }, this);
}

void VpnPage::_save_awg() {
    if (!is_wg_conf(_awg_conf)) {
        daza->_set_status(t("vpn_awg_none"), true);
        return;
    }
    const QString path = seams.save_file(this, t("vpn_awg_save"), QStringLiteral("amnezia.conf"),
                                         QStringLiteral("Conf (*.conf)"));
    if (path.isEmpty()) return;
    // It holds the account's private key: readable by the user alone.
    const QByteArray bytes = conf_bytes(_awg_conf);
    if (!write_private_file(path.toStdString(), std::string(bytes.constData(), size_t(bytes.size()))).empty()) {
        daza->_set_status(t("vpn_awg_none"), true);
        return;
    }
    daza->_set_status(t("vpn_awg_saved"));
}

void VpnPage::_open_awg() {
    if (!is_wg_conf(_awg_conf)) {
        daza->_set_status(t("vpn_awg_none"), true);
        return;
    }
    const AwgHandoff done = handoff_awg(_awg_conf, seams.awg);
    if (!done.error.isEmpty()) {
        // Nothing was started, so the VPN stays as it is.
        daza->_set_status(done.error, true);
        return;
    }
    if (done.client.isEmpty()) {
        daza->_set_status(t("awg_need_app"), true);
        return;
    }
    engine->stop();
    daza->_set_status(t("awg_opened"));
}

}  // namespace daza

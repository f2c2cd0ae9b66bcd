#include "vpn_page/vpn_page.h"

#include "base/text.h"
#include "service/daza_api.h"
#include "service/ops_assistant.h"
#include "base/values.h"
#include "lang/i18n.h"
#include "vpn_page/plan_card.h"
#include "vpn_page/vpn_engine.h"
#include "vpn_page/vpn_page_parts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <exception>
#include <memory>
#include <utility>

namespace daza {

using vpn_page_parts::texts_of;

// ---- connect, cancel, disconnect, proxy ----

void VpnPage::_connect() {
    // One attempt at a time, whoever asks: a second one would undo what the first put up.
    if (_job_out) return;
    const QStringList ordered = _ordered(texts_of(member(*plan, "links")));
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
            // Why the proxy does not point at the tunnel, as this run's proxy step said it
            // (never a core line from the shared log). A switch that was refused is told
            // even when the engine still counts the proxy as its own (what went in could
            // not be taken out again).
            const QString proxy_note = text.isEmpty() ? v.proxy_note : QString();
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
    Json copy = plan->is_object() ? *plan : Json::object();
    Json list = Json::array();
    for (const QString& link : saved) list.push_back(ss(link));
    copy["links"] = list;
    plan = std::make_shared<const Json>(std::move(copy));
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
    QString result;
    try {
        result = engine->set_system_proxy(!engine->view().using_proxy);
    } catch (const std::exception& e) {
        // A registry that refuses is told on the status line like every proxy failure,
        // never left to end the click.
        result = QString::fromUtf8(e.what());
    }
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

}  // namespace daza

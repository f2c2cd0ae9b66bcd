/*
 * Fetches a WireGuard configuration for a node, then saves it to a file or hands it to another
 * client. _awg runs first and leaves the text in `_awg_conf`, the state all three actions share;
 * _save_awg and _open_awg check it with is_wg_conf before using it. Only the fetch runs as a job,
 * while saving and opening work directly in the call. A successful hand-off ends by stopping this
 * page's own engine.
 */
#include "vpn_page/vpn_page.h"

#include "service/daza_api.h"
#include "service/ops_vpn.h"
#include "base/values.h"
#include "platform/private_file.h"
#include "transport/reply.h"
#include "lang/i18n.h"
#include "vpn_page/link_facts.h"
#include "vpn_page/vpn_engine.h"
#include "vpn_page/vpn_page_parts.h"

#include <QLabel>

#include <exception>

namespace daza {

using vpn_page_parts::reply_value;

// ---- WireGuard / AmneziaWG ----

void VpnPage::_awg(const QString& node) {
    DazaApi& api = daza->api();
    // Signed out, the request is dropped after the gate is shown; nothing here repeats it after
    // sign-in.
    if (!api.signed_in()) {
        daza->show_gate();
        return;
    }
    DazaApi* client = &api;
    daza->_start_for_account([client, node](const Job::Emit&) { return reply_value(phone_awg(*client, node)); },
                 [this](const QVariant& v) {
                     const Json r = json_of(v);
                     const int code = static_cast<int>(num_of(member(r, "code")));
                     const Json* b = member(r, "body");
                     const Json body = b && b->is_object() ? *b : Json::object();
                     const auto [summary, conf] = awg_view(body);
                     if (code >= 200 && code <= 299) {
                         // Stored as it came, even if empty, so a later fetch always replaces the
                         // earlier node's configuration.
                         _awg_conf = conf;
                         more->setText(summary.isEmpty() ? t("vpn_awg_none") : summary);
                     } else {
                         // A refusal also clears the earlier configuration: after a 200 and then a
                         // 403, there is nothing left to save or open. A job that fails outright
                         // goes to the callback below and leaves it in place.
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
    // An empty path means the dialog was cancelled, which is not reported as an error.
    if (path.isEmpty()) return;
    // It holds the account's private key: readable by the user alone.
    const QByteArray bytes = conf_bytes(_awg_conf);
    // A non-empty return value means the write failed. The explicit size carries the bytes over
    // whole, without relying on a terminator.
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
    // No error but no client either: the user is told an app is needed, and the engine keeps
    // running.
    if (done.client.isEmpty()) {
        daza->_set_status(t("awg_need_app"), true);
        return;
    }
    // Stopped only once a client has taken the configuration. Unlike _stop, this runs outside a
    // job, so an exception has to be caught here.
    try {
        engine->stop();
    } catch (const std::exception& e) {
        // The other client is open; the proxy that could not be given back is told.
        daza->_set_status(QString::fromUtf8(e.what()), true);
        return;
    }
    daza->_set_status(t("awg_opened"));
}

}  // namespace daza

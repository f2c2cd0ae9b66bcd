// Sign-in and sign-out, the account button, and the account sync that paints the header
// meter and hands the chat book and the VPN plan to their pages.
#include "window/daza_window.h"

#include "base/rows.h"
#include "service/daza_api.h"
#include "lang/i18n.h"
#include "transport/errors.h"
#include "window/account_meter.h"
#include "window/bundle_takers.h"
#include "window/gate.h"
#include "window/helpers.h"

#include <QCheckBox>
#include <QMetaType>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace daza {

}  // namespace daza

Q_DECLARE_METATYPE(daza::SharedParts)

namespace daza {

// ---- account header and sync ------------------------------------------------------------

void DazaWindow::_refresh_account() {
    const QString name = _api->username();
    if (_api->signed_in()) {
        // A caption takes "&" as a shortcut mark; the name must show as it is.
        account->setText(keep_ltr(QStringLiteral("@") + QString(name).replace(QLatin1Char('&'), QStringLiteral("&&"))));
        gate->set_inside(true, name);
    } else {
        account->setText(t("enter"));
        gate->set_inside(false, QString());
    }
    // Fills the ID field with the last known name and leaves the card's message line empty.
    gate->set_known(name);
}

void DazaWindow::sync_now() {
    if (!_api->signed_in()) {
        show_gate();
        return;
    }
    _set_status(t("syncing"));
    DazaApi* client = _api.get();
    _start(
        [client, last = _last_plan, done = std::move(_last_sync)](const Job::Emit&) mutable {
            // What the last sync left (its bundle and record) is let go here, off the UI thread.
            done.reset();
            const std::uint64_t ended = client->automatic_sign_outs();
            Json bundle = client->sync_bundle(true);
            // A session that ended on the way leaves a bundle of signed-out answers (no
            // friends, no book, no plan): that is a failed sync, not fresh news for the pages.
            if (client->automatic_sign_outs() != ended) throw DazaError(t("session_ended"));
            // Taken apart here: a large account's plan (thousands of links) is moved out of the
            // bundle and compared with the last one off the UI thread, and reaches the pages shared.
            return QVariant::fromValue(SharedParts(std::make_shared<SyncParts>(sync_parts(std::move(bundle), last))));
        },
        // A bundle that comes back after a sign-out belongs to the account that left (the
        // session era, as _start_for_account reads it); a failure is still told.
        [this, client, era = client->sign_outs()](const QVariant& v) {
            const SharedParts parts = v.value<SharedParts>();
            if (!parts || era != client->sign_outs()) return;
            _sync_ok(*parts);
            _last_sync = parts;
        },
        [this](const QString& text) {
            // A reply too large to take is held against the lines that follow (a radio
            // starting, the shelf), so the user reads why the sync failed.
            if (text == t("reply_too_big"))
                _hold_status(text);
            else
                _set_status(text, true);
        });
}

void DazaWindow::_sync_ok(const Json& bundle) { _sync_ok(sync_parts(bundle, _last_plan)); }

void DazaWindow::_sync_ok(const SyncParts& parts) {
    const Json& bundle = parts.bundle;
    // The chat and VPN pages may not be built yet: they are needed now.
    _need(chat);
    _need(vpn);
    _last_plan = parts.plan;
    if (auto* page = dynamic_cast<BookTaker*>(chat))
        page->take_shared_book(parts.book ? parts.book : std::make_shared<const Json>(Json::object()));
    if (auto* page = dynamic_cast<PlanTaker*>(vpn)) page->show_plan(parts.plan, parts.record);

    _paint_meter(bundle);

    // A list cut at the sync's reader counts the friends it left out too.
    const Json* friends = member(bundle, "friends");
    const std::size_t n = friends && friends->is_object() ? friends->size() : rows_total(bundle, "friends");
    // A fixed English line in either language, with ASCII digits.
    _set_status(QStringLiteral("Synced \u00B7 ") + QString::number(n) + QStringLiteral(" friends"));
    // Pages that show a part of the account beside the header follow the same sync.
    for (QWidget* page : {tonight, search, vuzor, radio, chat, ai, vpn, themes_page, shop, wallet, gifts, rewards,
                          daily, assistant, support, profile, charts, library, settings_page}) {
        if (auto* p = dynamic_cast<PageProtocol*>(page)) p->on_synced();
    }
}

void DazaWindow::_paint_meter(const Json& bundle) {
    const Json header = header_of(bundle);
    meter->setText(meter_text(header));
    _quota_note(header);
}

void DazaWindow::_quota_note(const Json& header) {
    // _note drops a repeat of its last text, so this comes once per run.
    if (volume_nearly_used(header)) _note(QStringLiteral("quota"), t("quota_low"));
}

// ---- sign-in and sign-out ---------------------------------------------------------------

void DazaWindow::_login(const QString& who, const QString& password) {
    gate->set_busy(true);
    gate->show_error(QString());
    // Widgets are read here, on the UI thread; the job gets copies.
    const bool remember = gate->remember->isChecked();
    DazaApi* client = _api.get();
    _start([client, who, password,
            remember](const Job::Emit&) { return QVariant(client->login(who, password, remember)); },
           [this](const QVariant& v) { _login_ok(v.toString()); }, [this](const QString& text) { _login_bad(text); });
}

void DazaWindow::_login_ok(const QString& name) {
    gate->set_busy(false);
    gate->secret->clear();
    _refresh_account();
    QString line = t("logged_in");
    line.replace(QStringLiteral("@{name}"), keep_ltr(QStringLiteral("@") + name));
    line.replace(QStringLiteral("{name}"), keep_ltr(name));
    _set_status(line);
    hide_gate();
    sync_now();
}

void DazaWindow::_login_bad(const QString& text) {
    gate->set_busy(false);
    gate->show_error(text);
    _set_status(text, true);
}

void DazaWindow::_logout() {
    DazaApi* client = _api.get();
    _start(
        [client](const Job::Emit&) {
            client->logout();
            return QVariant(true);
        },
        [this](const QVariant&) { _after_logout(); },
        // The client only logs a refused sign-out; the key is gone either way.
        [this](const QString&) { _after_logout(); });
}

void DazaWindow::_after_logout() {
    _refresh_account();
    _set_status(t("logged_out"));
    hide_gate();
}

void DazaWindow::_signed_out() {
    const std::uint64_t forced = _api->automatic_sign_outs();
    const bool automatic = forced != _forced_seen;
    _forced_seen = forced;
    meter->clear();
    _last_plan.reset();
    _last_sync.reset();
    for (QWidget* page : {tonight, search, vuzor, radio, chat, ai, vpn, themes_page, shop, wallet, gifts, rewards,
                          daily, assistant, support, profile, charts, library, settings_page}) {
        if (auto* p = dynamic_cast<PageProtocol*>(page)) p->on_signed_out();
    }
    if (automatic)
        _session_ended();
    else
        _refresh_account();
}

void DazaWindow::_session_ended() {
    // Runs on the UI thread: the client's hook (installed at construction) only queues it.
    _refresh_account();
    show_gate();
    gate->err->setText(t("session_ended"));
}

}  // namespace daza

// Theme, density and motion: carrying the appearance settings into the window.
#include "window/daza_window.h"
#include "window/media_port.h"
#include "window/player_widgets.h"
#include "window/style_sheet.h"
#include "window/frame_sheets.h"
#include "window/app_look.h"

#include "base/text.h"
#include "service/daza_api.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "transport/data_dir.h"
#include "transport/errors.h"
#include "window/flower_mark.h"
#include "window/gate.h"
#include "window/motion.h"
#include "window/nav_row.h"
#include "window/palette.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>

#include <exception>

namespace daza {

QString small_muted(const DazaTheme& th) {
    return QStringLiteral("color:") + th.muted +
           QStringLiteral("; font-family:'Segoe UI'; font-size:11px; background:transparent;");
}

QString step_sheet(const DazaTheme& th) {
    return QStringLiteral("QPushButton { background:transparent; color:") + readable(MIST, th.ink) +
           QStringLiteral("; border:none; font-size:12px; }QPushButton:hover { color:") + th.text +
           QStringLiteral("; }") + disabled_look(th, false);
}

QString mast_sheet(const DazaTheme& th) {
    return QStringLiteral("background:") + th.bg + QStringLiteral("; border-bottom:1px solid ") + th.line +
           QStringLiteral(";");
}

QString account_sheet(const DazaTheme& th) {
    return QStringLiteral("QPushButton#account { background:transparent; color:") + seen_on(th.primary, th.bg) +
           QStringLiteral("; border:1px solid ") + seen_on(th.accent, th.bg) +
           QStringLiteral("; border-radius:14px; padding:5px 14px; font-size:12px; }"
                          "QPushButton#account:hover { background:") +
           th.card + QStringLiteral("; }");
}

QString meter_sheet(const DazaTheme& th) {
    return QStringLiteral("color:") + seen_on(th.primary, th.bg) +
           QStringLiteral("; font-family:'Segoe UI'; font-size:12px; background:transparent;");
}

QString spine_sheet(const DazaTheme& th) { return QStringLiteral("background:") + th.ink + QStringLiteral(";"); }

QString nav_scroll_sheet(const DazaTheme& th) {
    return QStringLiteral("QScrollArea { background:") + th.ink +
           QStringLiteral("; border:none; border-bottom:1px solid ") + th.line +
           QStringLiteral("; }QScrollBar:vertical { background:transparent; width:8px; }"
                          "QScrollBar::handle:vertical { background:") +
           th.line +
           QStringLiteral("; min-height:24px; border-radius:3px; }"
                          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height:0; }");
}

QString nav_host_sheet(const DazaTheme& th) { return QStringLiteral("background:") + th.ink + QStringLiteral(";"); }

QString site_sheet(const DazaTheme& th) {
    return QStringLiteral("QPushButton { background:transparent; color:") + seen_on(th.primary, th.ink) +
           QStringLiteral("; border:none; font-size:11px; text-align:left; padding:0 8px; }");
}

QString player_sheet(const DazaTheme& th) {
    return QStringLiteral("#player { background:") + th.ink + QStringLiteral("; border-top:1px solid ") + th.line +
           QStringLiteral("; }");
}

QString now_title_sheet(const DazaTheme& th) {
    return QStringLiteral("color:") + th.text +
           QStringLiteral("; font-family:'Segoe UI'; font-size:15px; font-weight:600; background:transparent;");
}

QString DazaWindow::_slider_css() const {
    const DazaTheme& th = themes::current();
    return QStringLiteral("QSlider::groove:horizontal { height:3px; background:") + th.line +
           QStringLiteral("; border:none; }QSlider::sub-page:horizontal { background:") + th.primary +
           QStringLiteral("; }QSlider::handle:horizontal { width:10px; margin:-5px 0; border-radius:5px; background:") +
           th.text + QStringLiteral("; }");
}

void DazaWindow::apply_theme(const QString& theme_id, bool save) {
    // Everything below reads the current theme, so it changes first.
    const DazaTheme& tone = themes::use(theme_id);

    bool unsaved = false;
    if (save) {
        // The id actually applied: an unknown id is stored as the fallback's.
        _api->session_set("theme", ss(tone.id));
        // A failed save is told by the client (status line and log).
        unsaved = !_api->save_told();
        // The theme is in use either way; the window is restyled so that nothing is left
        // half in the old colours, and the status line says it was not kept.
    }

    // The application's palette and tooltips first: the pages' dialogs, the file dialogs and
    // the tooltips are not inside any sheet below.
    follow_theme(tone);

    // Qt passes a new sheet on to the children only of a widget that is polished itself.
    // Before the window is first shown some children (the sidebar's scroll bar) are
    // polished already while their parents are not, and would keep their first look.
    centralWidget()->ensurePolished();

    set_sheet(_mast_bar, mast_sheet(tone));
    set_sheet(_spine_w, spine_sheet(tone));
    if (_player_bar) set_sheet(_player_bar, player_sheet(tone));
    _word->setText(wordmark(tone.text, seen_on(tone.primary, tone.bg), tone.muted));
    set_sheet(account, account_sheet(tone));
    set_sheet(_site, site_sheet(tone));
    set_sheet(_credit, small_muted(tone));
    set_sheet(_ver, small_muted(tone));
    if (time_now) {
        set_sheet(time_now, small_muted(tone));
        set_sheet(time_end, small_muted(tone));
        set_sheet(now_title, now_title_sheet(tone));
        set_sheet(seek, _slider_css());
    }
    if (vol) set_sheet(vol, _slider_css());
    for (QPushButton* b : {prev_btn, next_btn})
        if (b) set_sheet(b, step_sheet(tone));
    gate->restyle();

    for (QWidget* page : {tonight, search, vuzor, radio, chat, ai, vpn, themes_page, shop, wallet, gifts, rewards,
                          daily, assistant, support, profile, charts, library, settings_page}) {
        if (auto* p = dynamic_cast<PageProtocol*>(page)) p->restyle();
    }

    set_sheet(_nav_scroll, nav_scroll_sheet(tone));
    set_sheet(_nav_host, nav_host_sheet(tone));
    set_sheet(meter, meter_sheet(tone));

    _apply_motion();

    // Painted widgets read the current theme when they paint: a repaint is enough.
    if (load_flower) load_flower->update();
    if (disc) disc->update();
    if (play_flower) play_flower->update();
    if (play_btn) play_btn->update();
    for (NavRow* row : std::as_const(_navs)) row->update();

    if (unsaved)
        _set_status(fill(t("theme_unsaved"), {{QStringLiteral("name"), tone.name}}), true);
    else
        _set_status(tone.name);
}

void DazaWindow::apply_density() {
    // Only the exact text "compact" selects the compact layout.
    const Json d = _api->session_get("density");
    const bool compact = d.is_string() && d.get<std::string>() == "compact";
    _spine_w->setFixedWidth(compact ? 168 : 196);
    if (compact)
        setMinimumSize(860, 520);
    else
        setMinimumSize(880, 540);
}

void DazaWindow::_apply_motion() {
    Json session = _api->session_copy();
    if (!session.is_object()) session = Json::object();
    const Json* mode = member(session, "motion");
    const Json* reduced = member(session, "reduced_motion");
    set_motion_prefs(mode ? *mode : Json(), reduced ? *reduced : Json());
    _flowers();
}

void DazaWindow::_flowers() {
    if (play_flower && disc) {
        // The flower beside the record shows only with a cover, and moves while the player
        // plays and the window is shown.
        const bool cover = disc->has_cover();
        play_flower->setVisible(cover);
        play_flower->set_running(cover && isVisible() && player && player->state() == MediaPort::Playing);
        disc->_sync_timer();
        disc->update();
    }
    if (!load_flower) return;
    _busy_turning = _busy > 0 && isVisible();
    load_flower->set_running(_busy_turning);
}

void DazaWindow::_keep_update(const Json& record) { _update = record.is_object() ? record : Json::object(); }

void DazaWindow::_update_quiet(const QVariant& result) { _keep_update(json_of(result)); }

std::function<Json()>& quiet_update_check() {
    static std::function<Json()> check;
    return check;
}

}  // namespace daza

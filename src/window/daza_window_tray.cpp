// The tray icon and its menu, balloon notifications, and what minimising and closing do:
// hide to the tray when the close-to-tray rule says so, otherwise an orderly quit.
#include "window/daza_window.h"
#include "window/media_port.h"

#include "base/json.h"
#include "base/version.h"
#include "service/daza_api.h"
#include "lang/i18n.h"
#include "vpn/vpn_core.h"
#include "window/flower_mark.h"
#include "window/helpers.h"
#include "window/tray_seams.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHideEvent>
#include <QIcon>
#include <QMenu>
#include <QShowEvent>
#include <QThread>
#include <QTimer>

namespace daza {

namespace {

QString app_title() {
    return QString::fromUtf8(APP_NAME);
}

// The flower bitmap, else the round program icon.
QPixmap tray_picture() {
    const QPixmap flower = flower_pixmap();
    if (!flower.isNull()) return flower;
    return app_icon();
}

}  // namespace

void DazaWindow::_note(const QString& kind, const QString& text) {
    const Json flags = _api->session_get("notify");
    if (flags.is_object()) {
        const Json* on = member(flags, kind.toStdString());
        // Only a stored false switches a kind off.
        if (on && on->is_boolean() && !on->get<bool>()) return;
    }
    auto it = _notes.constFind(kind);
    if (it != _notes.constEnd() && *it == text) return;
    _notes.insert(kind, text);
    if (!tray) return;
    if (!tray_seams().available()) return;
    tray_seams().balloon(tray, app_title(), text);
}

void DazaWindow::_arm_tray() {
    // Closing a message box while the window sits in the tray must not end the program:
    // the program ends only through the quit branch of closeEvent.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    if (!tray_seams().available()) {
        tray = nullptr;
        return;
    }
    tray = new QSystemTrayIcon(QIcon(tray_picture()), this);

    _tray_menu = std::shared_ptr<QMenu>(new QMenu);
    auto* show_it = new QAction(t("tray_show"), this);
    auto* connect_it = new QAction(t("connect"), this);
    auto* settings_it = new QAction(t("settings"), this);
    auto* quit_it = new QAction(t("tray_quit"), this);
    connect(show_it, &QAction::triggered, this, [this] { _tray_show(); });
    connect(connect_it, &QAction::triggered, this, [this] { _hot_vpn(); });
    connect(settings_it, &QAction::triggered, this, [this] { _tray_show(QStringLiteral("settings")); });
    connect(quit_it, &QAction::triggered, this, [this] { quit_app(); });
    _tray_menu->addAction(show_it);
    _tray_menu->addAction(connect_it);
    _tray_menu->addAction(settings_it);
    _tray_menu->addAction(quit_it);

    tray->setContextMenu(_tray_menu.get());
    connect(tray, &QSystemTrayIcon::activated, this, &DazaWindow::_tray_click);
    tray->show();
}

void DazaWindow::_tray_click(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) _tray_show();
}

void DazaWindow::_tray_show(const QString& page) {
    showNormal();
    raise();
    activateWindow();
    if (!page.isEmpty()) open_page(page);
}

void DazaWindow::quit_app() {
    _quitting = true;
    close();
}

bool DazaWindow::_hides_to_tray() const {
    const bool tray_ok = tray_seams().available() && tray;
    return close_hides(wants_tray(_api->session_copy()), tray_ok, _quitting);
}

void DazaWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange && isMinimized() && _hides_to_tray()) {
        // Hiding inside the state change itself confuses some window managers.
        QTimer::singleShot(0, this, [this] { hide(); });
    }
    QMainWindow::changeEvent(event);
}

void DazaWindow::closeEvent(QCloseEvent* event) {
    _save_room();

    if (_hides_to_tray()) {
        if (!truthy(_api->session_get("tray_told"))) {
            _api->session_set("tray_told", true);
            try {
                _api->save();
            } catch (...) {
                // The flag stays in memory and reaches the file with the next save.
            }
            tray_seams().hint(this, app_title(), t("tray_hint"));
        }
        event->ignore();
        hide();
        return;
    }

    if (player) player->stop();
    _flowers();
    try {
        core().stop(true);
    } catch (...) {
        // Quitting goes on whatever the engine says.
    }
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) tray_seams().quit();
}

void DazaWindow::hideEvent(QHideEvent* event) {
    _flowers();
    QMainWindow::hideEvent(event);
}

void DazaWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    _flowers();
}

}  // namespace daza

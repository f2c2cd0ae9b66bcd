#include "window/tray_seams.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QThread>

namespace daza {

bool wants_tray(const Json& session) {
    if (!session.is_object()) return true;
    const Json* v = member(session, "close_tray");
    if (!v || v->is_null()) return true;
    return truthy(*v);
}

bool close_hides(bool close_tray, bool tray_ok, bool quitting) {
    return close_tray && tray_ok && !quitting;
}

namespace {

TraySeams real_seams() {
    TraySeams s;
    s.available = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    s.balloon = [](QSystemTrayIcon* icon, const QString& title, const QString& text) {
        icon->showMessage(title, text, QSystemTrayIcon::Information, 3500);
    };
    s.hint = [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox::information(parent, title, text, QMessageBox::Ok);
    };
    // Only a running event loop has anything to end; before exec, and in tests that drive
    // the window by hand, ending would only stop later loops from running.
    s.quit = [] {
        if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::quit();
    };
    return s;
}

}  // namespace

TraySeams& tray_seams() {
    static TraySeams seams = real_seams();
    return seams;
}

void reset_tray_seams() {
    tray_seams() = real_seams();
}

}  // namespace daza

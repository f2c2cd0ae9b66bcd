#include "window/tray_seams.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QThread>

namespace daza {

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

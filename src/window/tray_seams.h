#pragma once
// The few calls of the tray that a test has to replace: the notification area's presence,
// the balloon, the one-time hint box and the end of the event loop (offscreen there is no
// notification area, and a test must not end its loop). The close-to-tray rule itself is
// one of the start-up rules (shell/boot_theme.h).

#include "base/json.h"
#include "lang/boot_theme.h"

#include <QString>

#include <functional>

class QSystemTrayIcon;
class QWidget;

namespace daza {

struct TraySeams {
    // Whether the system has a notification area at this moment.
    std::function<bool()> available;
    // Shows a balloon on the icon.
    std::function<void(QSystemTrayIcon* icon, const QString& title, const QString& text)> balloon;
    // The modal box that says the window went to the tray; returns once it is closed.
    std::function<void(QWidget* parent, const QString& title, const QString& text)> hint;
    // Ends the application's event loop.
    std::function<void()> quit;
};

// The calls in force; the defaults are the real ones.
TraySeams& tray_seams();
// Puts the real calls back.
void reset_tray_seams();

}  // namespace daza

// The window's own keys: Escape for the sign-in card, Ctrl+1..7 for the first pages,
// Space for the player and the user's VPN shortcut.
#include "window/daza_window.h"
#include "window/media_port.h"

#include "base/json.h"
#include "base/text.h"
#include "service/daza_api.h"
#include "vpn/vpn_core.h"
#include "window/dim.h"
#include "window/vpn_control.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace daza {

VpnControl::~VpnControl() = default;

namespace {

const char* const DEFAULT_HOT = "Ctrl+Shift+V";

// The stored VPN shortcut as text: the default when missing or false.
QString hot_text(const Json& stored) {
    if (!truthy(stored)) return QString::fromLatin1(DEFAULT_HOT);
    return qs(text_form(stored));
}

}  // namespace

bool DazaWindow::_typing() const {
    QWidget* w = focusWidget();
    if (!w) return false;
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
           qobject_cast<QKeySequenceEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w);
}

void DazaWindow::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();

    if (key == Qt::Key_Escape && dim && dim->isVisible()) {
        hide_gate();
        return;
    }
    if ((mods & Qt::ControlModifier) && key >= Qt::Key_1 && key <= Qt::Key_7) {
        _page(key - Qt::Key_1);
        return;
    }
    if (key == Qt::Key_Space && !_typing()) {
        _toggle();
        return;
    }

    const QKeySequence wanted =
        QKeySequence::fromString(hot_text(_api->session_get("hot_connect")), QKeySequence::PortableText);
    // A text that names no key reads as the "unknown key" rather than as an empty
    // sequence; either way there is no shortcut.
    const bool names_a_key = !wanted.isEmpty() && (wanted[0] & ~int(Qt::KeyboardModifierMask)) != Qt::Key_unknown;
    if (names_a_key) {
        const int held = int(mods & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier));
        if (QKeySequence(key | held) == wanted && !_typing()) {
            _hot_vpn();
            return;
        }
    }
    QMainWindow::keyPressEvent(event);
}

void DazaWindow::_toggle() {
    // Nothing loaded: nothing to play or pause.
    if (!_current && !_stream) return;
    if (!player) return;
    if (player->state() == MediaPort::Playing)
        player->pause();
    else
        player->play();
}

void DazaWindow::_hot_vpn() {
    VpnControl* page = vpn_control();
    if (!page) return;
    if (core().running()) {
        page->_stop();
        return;
    }
    // A connection attempt between two candidates has no core process; a second attempt
    // now would run after it and undo what it put up.
    if (page->connecting()) return;
    page->_connect();
}

}  // namespace daza

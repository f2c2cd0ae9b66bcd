#pragma once
// One copy per user session: the lock, and how a second copy brings the first forward.

#include <QObject>
#include <QString>

class QLocalServer;
class QWidget;

namespace daza {

// True only when another copy already holds the single-instance lock; false on any
// failure. The lock is kept for the life of the process.
bool _already_running();

// Brings the running copy's window to normal size and to the front: through the
// system where it can find the window by title, else by asking the running copy over
// a per-user local socket. Never throws.
void _raise_existing();

// The running copy's side of the local socket: on "raise", the top-level window titled
// "Velk V Daza" is restored, raised and activated.
class RaiseListener : public QObject {
    Q_OBJECT
public:
    explicit RaiseListener(QObject* parent = nullptr);
    // False when the socket could not be opened (a second copy then raises nothing).
    bool listening() const;

private:
    void take_connection();
    QLocalServer* server_ = nullptr;
};

// The window a second copy asks to bring forward: the visible top-level window titled
// "Velk V Daza" that is not a dialog, else any top-level window with that title.
QWidget* window_to_raise();
void raise_window(QWidget* w);

// Name of the per-user socket (a path inside the per-user state folder).
QString raise_socket_name();

}  // namespace daza

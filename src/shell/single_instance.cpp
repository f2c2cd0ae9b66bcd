/*
 * Brings a running copy's window forward when a second one starts. The second copy tries the
 * platform call first, then sends one line over a local socket; the running copy's server reads
 * that line and restores its window. Both sides work out the socket name from the state folder, so
 * it has to be the same in both. Construct the listener only while holding the single-instance
 * lock, because it removes the socket of that name before it listens.
 */
#include "shell/single_instance.h"

#include "base/paths.h"
#include "base/version.h"
#include "platform/shell_os.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QWidget>

namespace daza {

namespace {
const QByteArray kRaise = QByteArrayLiteral("raise\n");
}

QString raise_socket_name() {
    QString path = user_state_dir() + QStringLiteral("/single-instance.sock");
    // Unix socket paths are short (108 bytes); a deep state folder gets a hashed name in
    // the temporary folder instead, still one per state folder.
    if (path.toLocal8Bit().size() < 100) return path;
    // Sixteen hex digits are the first 8 bytes of the hash, enough to keep the name short whatever
    // the folder's length.
    QByteArray h = QCryptographicHash::hash(user_state_dir().toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("velk-v-daza-") + QString::fromLatin1(h);
}

bool _already_running() {
    try {
        return os::already_running();
    } catch (...) {
        return false;
    }
}

void _raise_existing() {
    try {
        if (os::raise_existing()) return;
        QLocalSocket sock;
        sock.connectToServer(raise_socket_name());
        if (!sock.waitForConnected(1000)) return;
        sock.write(kRaise);
        sock.waitForBytesWritten(1000);
        sock.disconnectFromServer();
    } catch (...) {
    }
}

RaiseListener::RaiseListener(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
    const QString name = raise_socket_name();
    // We hold the single-instance lock, so a socket file left by a crashed copy is stale.
    QLocalServer::removeServer(name);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->listen(name);
    connect(server_, &QLocalServer::newConnection, this, &RaiseListener::take_connection);
}

bool RaiseListener::listening() const { return server_->isListening(); }

void RaiseListener::take_connection() {
    // One signal can stand for several waiting connections, so the queue is drained.
    while (QLocalSocket* s = server_->nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        auto check = [s] {
            // Half a line stays buffered until a later readyRead brings its newline.
            if (!s->canReadLine()) return;
            QByteArray line = s->readLine(64);
            if (line == kRaise) raise_window(window_to_raise());
            s->disconnectFromServer();
        };
        connect(s, &QLocalSocket::readyRead, s, check);
        // Data that arrived before readyRead was connected gives no further signal, so it is
        // looked for once by hand.
        check();
    }
}

QWidget* window_to_raise() {
    const QString title = QString::fromUtf8(APP_NAME);
    QWidget* any = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isWindow() || w->windowTitle() != title) continue;
        if (!qobject_cast<QDialog*>(w) && (w->isVisible() || w->isMinimized())) return w;
        // The first dialog or hidden match is only a fallback; the search goes on for a better
        // one.
        if (!any) any = w;
    }
    return any;
}

void raise_window(QWidget* w) {
    if (!w) return;
    w->showNormal();
    w->raise();
    w->activateWindow();
}

}  // namespace daza

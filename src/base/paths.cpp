/*
 * Resolves two folders from environment variables with fallbacks; nothing is cached, so each call
 * reads the environment again.
 */
#include "base/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace daza {

QString package_dir() {
    const QByteArray over = qgetenv("DAZA_PACKAGE_DIR");
    if (!over.isEmpty()) return QString::fromLocal8Bit(over);
    // applicationDirPath needs a live application object; before one exists the working directory
    // stands in.
    QString base = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir(base).filePath(QStringLiteral("velk_v_windows"));
}

QString user_state_dir() {
    QString dir;
    const QByteArray over = qgetenv("DAZA_USER_DIR");
    if (!over.isEmpty()) {
        dir = QString::fromLocal8Bit(over);
    } else {
        const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
        QString base = xdg.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : QString::fromLocal8Bit(xdg);
        dir = base + QStringLiteral("/velk-v-daza");
    }
    if (!QDir(dir).exists()) {
        QDir().mkpath(dir);
        // mkpath leaves the mode to the umask, so it is narrowed here; a folder that already
        // existed keeps its own.
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return dir;
}

}  // namespace daza

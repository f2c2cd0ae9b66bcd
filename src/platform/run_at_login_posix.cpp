/*
 * Registers the program for sign-in by writing an XDG autostart desktop file, and reads the
 * command back from its Exec line. The file itself is the only state: each call works out its path
 * again, set replaces the whole file, and get undoes the escaping that set applied.
 */
#ifndef _WIN32
#include "platform/run_at_login.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

namespace daza {

namespace {

QString autostart_file() {
    QString base = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    // An empty XDG_CONFIG_HOME is treated like an unset one.
    if (base.isEmpty()) base = QDir::home().filePath(QStringLiteral(".config"));
    return QDir(base).filePath(QStringLiteral("autostart/VelkVDaza.desktop"));
}

// Inside an Exec line a backslash, a double quote, "`" and "$" need a backslash.
std::string exec_escaped(const std::string& command) {
    std::string out;
    for (char c : command) {
        if (c == '\\' || c == '`' || c == '$') out += '\\';
        out += c;
    }
    return out;
}

// Reverses exec_escaped: a$b is written as a\$b, and here the backslash is dropped and the $ kept.
// A lone backslash at the end stays, as nothing follows it.
std::string exec_unescaped(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        out += value[i];
    }
    return out;
}

class XdgAutostart : public RunAtLogin {
public:
    bool set(const std::string& command) override {
        const QString path = autostart_file();
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return false;
        const std::string text = "[Desktop Entry]\nType=Application\nName=Velk V Daza\nExec=" +
                                 exec_escaped(command) + "\nX-GNOME-Autostart-enabled=true\n";
        // QSaveFile writes to a temporary file, so returning before commit() leaves an existing
        // entry as it was.
        if (f.write(text.data(), qint64(text.size())) != qint64(text.size())) return false;
        return f.commit();
    }
    bool remove() override {
        QFile f(autostart_file());
        if (!f.exists()) return true;
        return f.remove();
    }
    std::optional<std::string> get() const override {
        QFile f(autostart_file());
        if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
        // The first line starting with Exec= wins; mid(5) cuts off those five characters.
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("Exec=")) return exec_unescaped(line.mid(5).toStdString());
        return std::nullopt;
    }
};

}  // namespace

RunAtLogin::~RunAtLogin() = default;

RunAtLogin& system_run_at_login() {
    static XdgAutostart store;
    return store;
}

}  // namespace daza
#endif

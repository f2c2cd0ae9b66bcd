/*
 * Writes a WireGuard configuration to a private file and starts an installed client. The client is
 * looked up before anything is written, so a machine without one gets no key on its disk. The text
 * then goes through conf_bytes into a temporary file, which replaces the real one before the
 * client starts. A result with both fields empty means there was no configuration or no client;
 * otherwise exactly one of them is set.
 */
#include "vpn_page/awg_handoff.h"

#include "platform/private_file.h"
#include "lang/i18n.h"
#include "transport/data_dir.h"
#include "vpn_page/link_facts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace daza {

const QStringList& awg_clients() {
    static const QStringList names{QStringLiteral("wireguard"), QStringLiteral("amneziawg"), QStringLiteral("awg")};
    return names;
}

AwgSeams default_awg_seams() {
    AwgSeams s;
    s.find = [](const QString& name) { return QStandardPaths::findExecutable(name); };
    s.start = [](const QString& path) { return QProcess::startDetached(path, QStringList()); };
    return s;
}

QByteArray conf_bytes(const QString& conf) {
    QByteArray bytes = conf.toUtf8();
#ifdef _WIN32
    // Expects bare LF ends: "a\nb" becomes "a\r\nb".
    bytes.replace("\n", "\r\n");
#endif
    return bytes;
}

AwgHandoff handoff_awg(const QString& conf, const AwgSeams& seams) {
    AwgHandoff out;
    if (!is_wg_conf(conf)) return out;
    QString exe;
    // The first name found wins, so "wireguard" is taken even when "amneziawg" is installed too. A
    // missing find function counts as nothing found.
    for (const QString& name : awg_clients()) {
        exe = seams.find ? seams.find(name) : QString();
        if (!exe.isEmpty()) break;
    }
    if (exe.isEmpty()) return out;

    // The file holds the account's private key: the folder and the file are the user's own.
    // The user reads what failed in their language; the system's words and the path go to
    // the log.
    auto failed = [&out](const char* key, const QString& why) {
        log(QStringLiteral("FAILED — WireGuard hand-off: ") + why);
        out.error = t(key);
        return out;
    };
    QString folder;
    try {
        folder = QDir(daza_dir()).filePath(QStringLiteral("awg"));
    } catch (const std::exception& e) {
        return failed("awg_write_failed", QString::fromUtf8(e.what()));
    }
    if (!QDir().mkpath(folder)) return failed("awg_write_failed", QStringLiteral("cannot create ") + folder);
    // Narrowed before the key is written into it; the result is not checked.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString target = QDir(folder).filePath(QStringLiteral("velk.conf"));
    // Kept in the same folder so that the replacement stays within one file system.
    const QString part = target + QStringLiteral(".part");
    const QByteArray bytes = conf_bytes(conf);
    std::string err = write_private_file(part.toStdString(), std::string(bytes.constData(), size_t(bytes.size())));
    if (err.empty()) err = replace_file(part.toStdString(), target.toStdString());
    if (!err.empty()) {
        // A leftover part file would hold a copy of the private key.
        QFile::remove(part);
        return failed("awg_write_failed", QString::fromStdString(err));
    }
    // The client gets no arguments, so it is not told where the file is. When the start fails, the
    // written file stays.
    if (!seams.start || !seams.start(exe)) return failed("awg_start_failed", QStringLiteral("could not start ") + exe);
    out.client = exe;
    return out;
}

}  // namespace daza

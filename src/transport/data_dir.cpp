/*
 * Finds and creates the per-user folders, names the files inside them and writes the log. The
 * cache, log and session paths are all built on daza_dir, so merely asking for one may create the
 * folder or throw. An entry goes to the console first, then through rotation to the file, all
 * under one mutex, so threads neither mix their lines nor rotate at the same time.
 */
#include "transport/data_dir.h"

#include "base/text.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <system_error>

#ifndef _WIN32
#include <langinfo.h>
#endif

namespace daza {

namespace fs = std::filesystem;

namespace {

// Not recursive: code that log runs while holding it, daza_dir included, must not log in turn, or
// the thread would block on itself.
std::mutex g_log_mutex;

fs::path to_path(const QString& s) { return fs::u8path(s.toStdString()); }

bool console_takes_utf8() {
#ifdef _WIN32
    return true;
#else
    const char* cs = nl_langinfo(CODESET);
    if (!cs) return false;
    QByteArray c = QByteArray(cs).toUpper();
    return c == "UTF-8" || c == "UTF8";
#endif
}

bool is_ascii(const QByteArray& b) {
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass
    // as ASCII.
    for (char c : b)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Keeps three older copies, ".1" the newest. Once the file reaches LOG_ROTATE_BYTES, ".3" is
// deleted, ".2" becomes ".3", ".1" becomes ".2" and the current file becomes ".1". Working from
// the oldest down means each rename lands on a free name. A failed step ends the rotation, and log
// then goes on appending to the current file.
void rotate_log(const fs::path& cur) {
    std::error_code ec;
    if (!fs::is_regular_file(cur, ec)) return;
    auto size = fs::file_size(cur, ec);
    if (ec || size < static_cast<std::uintmax_t>(LOG_ROTATE_BYTES)) return;
    // Appended in the native form: a narrow string() could fail on a Windows profile path.
    auto copy = [&](int n) {
        fs::path p = cur;
        p += "." + std::to_string(n);
        return p;
    };
    if (fs::is_regular_file(copy(3), ec)) {
        if (!fs::remove(copy(3), ec) || ec) return;
    }
    if (fs::is_regular_file(copy(2), ec)) {
        fs::rename(copy(2), copy(3), ec);
        if (ec) return;
    }
    if (fs::is_regular_file(copy(1), ec)) {
        fs::rename(copy(1), copy(2), ec);
        if (ec) return;
    }
    fs::rename(cur, copy(1), ec);
}

}  // namespace

QString daza_dir() {
    // qEnvironmentVariable reads the wide environment on Windows, so a profile path with
    // non-ASCII letters survives.
    QString app = qEnvironmentVariable("APPDATA");
    QString base = app.isEmpty() ? QDir::homePath() : app;
    QString dir = QDir(base).filePath(QStringLiteral("VelkVDaza"));
    std::error_code ec;
    fs::path p = to_path(dir);
    if (!fs::is_directory(p, ec)) {
        fs::create_directories(p, ec);
        if (ec || !fs::is_directory(p)) throw std::runtime_error("cannot create the data folder: " + dir.toStdString());
        // Reached only for a folder created just now; an existing one keeps its mode. A failure
        // here is ignored.
        fs::permissions(p, fs::perms::owner_all, ec);
    }
    return QDir::toNativeSeparators(dir);
}

QString cache_dir() {
    QString dir = QDir(daza_dir()).filePath(QStringLiteral("cache"));
    std::error_code ec;
    fs::path p = to_path(dir);
    if (!fs::is_directory(p, ec)) {
        fs::create_directories(p, ec);
        if (ec || !fs::is_directory(p)) throw std::runtime_error("cannot create the cache folder");
    }
    return QDir::toNativeSeparators(dir);
}

QString aside_path(const QString& path) {
    const QString stem = path + QLatin1Char('.') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = stem + QStringLiteral(".bad");
    // exists() follows links and reports a dangling one as absent, so isSymLink() is asked too.
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = stem + QLatin1Char('-') + QString::number(n) + QStringLiteral(".bad");
    return name;
}

QString log_path() { return QDir::toNativeSeparators(QDir(daza_dir()).filePath(QStringLiteral("daza.log"))); }
QString session_path() {
    return QDir::toNativeSeparators(QDir(daza_dir()).filePath(QStringLiteral("session.json")));
}

void log(const QString& whole) {
    QString cut;
    if (whole.size() > LOG_LINE_MAX) {
        int n = LOG_LINE_MAX;
        // Character 4000 may be the first half of a surrogate pair; cutting at 3999 then keeps the
        // pair from being split.
        if (whole.at(n - 1).isHighSurrogate()) n -= 1;
        cut = whole.left(n) + QChar(0x2026);
    }
    const QString& line = cut.isNull() ? whole : cut;
    QByteArray utf8 = line.toUtf8();
    std::lock_guard<std::mutex> lock(g_log_mutex);
    // Only the console copy may be escaped; the file gets UTF-8 either way.
    if (is_ascii(utf8) || console_takes_utf8()) {
        std::fwrite(utf8.constData(), 1, utf8.size(), stdout);
    } else {
        std::string esc = ascii_escape(line);
        std::fwrite(esc.data(), 1, esc.size(), stdout);
    }
    std::fputc('\n', stdout);
    std::fflush(stdout);
    // Covers log_path too, since daza_dir throws when the folder cannot be made.
    try {
        fs::path cur = to_path(log_path());
        rotate_log(cur);
        QByteArray entry = utf8;
        entry.replace("\n", "\r\n");
        entry += "\r\n";
        // Binary mode: the CR LF above is written as is on every platform. A path
        // object opens wide names on Windows.
        std::ofstream f(cur, std::ios::binary | std::ios::app);
        if (!f) return;
        f.write(entry.constData(), entry.size());
    } catch (...) {
        // A line that cannot reach the file still reached the console.
    }
}

void log(const std::string& line) { log(QString::fromStdString(line)); }
void log(const char* line) { log(QString::fromUtf8(line)); }

void banner(const QString& op, const QString& phase) {
    log(QStringLiteral("--- [Velk V Daza] ") + op + QLatin1Char(' ') + phase + QStringLiteral(" ---"));
}

}  // namespace daza

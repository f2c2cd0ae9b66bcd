/*
 * Decides whether the shipped core may run and works out the label shown for it. The bundled path
 * goes through core_problem, which looks for the file first and compares its hash second, and
 * find_xray gives the path out only when no problem was named. core_label passes that gate on each
 * call before it asks for the version, so every label costs a full hash of a core that is present.
 * warm_label stores the result under a mutex, where cached_label reads it without touching the
 * disk.
 */
#include "vpn/core_file.h"

#include "base/json.h"
#include "base/paths.h"
#include "base/text.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <stdexcept>

namespace daza {

namespace {

// Allocated once and never freed, so a thread still running during teardown finds a live mutex.
std::mutex& label_mutex() {
    static std::mutex* const m = new std::mutex;
    return *m;
}

// The one kept label (the label cache's "text"); empty until the first warm-up.
QString& label_text() {
    static QString* const text = new QString;
    return *text;
}

constexpr qint64 HASH_BLOCK = 1048576;

}  // namespace

QString bundled_xray() {
    return QDir::cleanPath(QDir(QFileInfo(package_dir()).absoluteFilePath()).absoluteFilePath(
        QStringLiteral("bin/xray.exe")));
}

bool _manifest_ok(const QString& path) {
    QFile manifest(QFileInfo(path).dir().filePath(QStringLiteral("MANIFEST.json")));
    if (!manifest.open(QIODevice::ReadOnly)) return false;
    const QByteArray raw = manifest.readAll();
    // readAll returns whatever it got before a failure, so only the error state reveals a short
    // read.
    if (manifest.error() != QFileDevice::NoError) return false;
    // parse_strict refuses a byte-order mark and invalid UTF-8, as the manifest rule asks.
    const std::optional<Json> doc = parse_strict(std::string(raw.constData(), static_cast<size_t>(raw.size())));
    if (!doc || !doc->is_object()) return false;
    const Json* sha = member(*doc, "sha256");
    // Lower case matches what toHex produces; a missing or empty value becomes "" and fails the
    // length test.
    const QString expected = truthy(sha) ? trim_ws(qs(text_form(*sha))).toLower() : QString();
    if (char_count(expected) != 64) return false;

    QFile core(path);
    if (!core.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the core: " + core.errorString().toStdString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (;;) {
        const QByteArray block = core.read(HASH_BLOCK);
        if (core.error() != QFileDevice::NoError)
            throw std::runtime_error("cannot read the core: " + core.errorString().toStdString());
        // An empty block also comes back from a failed read, so the error test has to stand before
        // this one.
        if (block.isEmpty()) break;
        hash.addData(block);
    }
    return QString::fromLatin1(hash.result().toHex()) == expected;
}

QString core_problem() {
    const QString path = bundled_xray();
    if (!QFileInfo(path).isFile()) return QStringLiteral("missing");
    if (!_manifest_ok(path)) return QStringLiteral("mismatch");
    return QString();
}

QString find_xray() {
    const QString path = bundled_xray();
    return core_problem().isEmpty() ? path : QString();
}

QString core_label(const VersionQuery& version_of) {
    const QString path = find_xray();
    if (path.isEmpty()) return QStringLiteral("xray missing");
    return QStringLiteral("bundled ") + version_of(path);
}

QString warm_label(const VersionQuery& version_of) {
    const QString label = core_label(version_of);
    // Locked only after core_label has returned, so cached_label never waits for hashing or the
    // version query.
    std::lock_guard<std::mutex> hold(label_mutex());
    label_text() = label;
    return label_text();
}

QString cached_label() {
    std::lock_guard<std::mutex> hold(label_mutex());
    return label_text().isEmpty() ? QStringLiteral("...") : label_text();
}

}  // namespace daza

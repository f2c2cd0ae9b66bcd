#include "base/version_text.h"

#include "base/paths.h"
#include "base/text.h"
#include "base/version.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace daza {

QString daza_version() {
    QString text;
    QFile f(QDir(package_dir()).filePath(QStringLiteral("tools/velk_v_daza_version.txt")));
    if (f.open(QIODevice::ReadOnly)) {
        // Bytes that are not UTF-8 are replaced; the entry is plain ASCII either way.
        text = decode_utf8(f.readAll());
    }
    static const QRegularExpression entry(QStringLiteral("StringStruct\\('FileVersion',\\s*'([^']+)'\\)"));
    const QRegularExpressionMatch m = entry.match(text);
    if (m.hasMatch()) {
        const QString v = trim_ws(m.captured(1));
        if (!v.isEmpty()) return v;
    }
    return QString::fromUtf8(VERSION);
}

}  // namespace daza

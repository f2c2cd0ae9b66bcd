#pragma once
// Reading and writing whole fixture files in tests.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace daza::test {

// The file's bytes, or "<missing>" when it cannot be read.
inline QByteArray file_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Writes exactly these bytes over the file.
inline void put_bytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The copies kept aside beside a file ("<name>.<yyyyMMdd-HHmmss>[-n].bad"), oldest first.
inline QStringList kept_copies(const QString& path) {
    const QFileInfo file(path);
    const QRegularExpression shape(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(file.fileName()) + QStringLiteral("\\.\\d{8}-\\d{6}(-\\d+)?\\.bad")));
    // Sorted by the time stamp, then by the number ("-2" after the plain name of the same
    // second, "-10" after "-9").
    QList<std::pair<QString, QString>> keyed;
    const QDir dir = file.dir();
    for (const QString& n : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        const QRegularExpressionMatch m = shape.match(n);
        if (!m.hasMatch()) continue;
        const QString stamp = n.mid(file.fileName().size() + 1, 15);
        const QString number = m.captured(1).isEmpty() ? QStringLiteral("1") : m.captured(1).mid(1);
        keyed.append({stamp + number.rightJustified(8, QLatin1Char('0')), dir.filePath(n)});
    }
    std::sort(keyed.begin(), keyed.end());
    QStringList out;
    for (const auto& k : keyed) out << k.second;
    return out;
}

}  // namespace daza::test

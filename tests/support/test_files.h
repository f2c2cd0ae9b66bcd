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
    QStringList out;
    const QDir dir = file.dir();
    for (const QString& n : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
        if (shape.match(n).hasMatch()) out << dir.filePath(n);
    // "-2" after the plain name of the same second.
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return out;
}

}  // namespace daza::test

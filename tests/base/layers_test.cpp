// The source folders point one way: a folder includes only folders that docs/architecture.md
// lists before it. The check reads the table of the document and every file under src/.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

QString read_all(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

// The folders in the order of the document's table: the first name in back quotes of each row.
QStringList folder_order(const QString& doc) {
    QStringList order;
    const QRegularExpression row(QStringLiteral("^\\|\\s*`([a-z_]+)`"), QRegularExpression::MultilineOption);
    for (auto it = row.globalMatch(doc); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (!order.contains(name)) order << name;
    }
    return order;
}

struct Upward {
    QString file;
    QString include;
};

// Every include of a folder that stands after the including file's own folder.
QList<Upward> upward_includes(const QString& src, const QStringList& order) {
    QList<Upward> found;
    const QRegularExpression inc(QStringLiteral("^\\s*#\\s*include\\s*\"([a-z_]+)/[^\"]+\""),
                                 QRegularExpression::MultilineOption);
    QDirIterator files(src, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString own = QDir(src).relativeFilePath(path).section(QLatin1Char('/'), 0, 0);
        const int own_at = order.indexOf(own);
        if (own_at < 0) continue;
        const QString text = read_all(path);
        for (auto it = inc.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const int used_at = order.indexOf(m.captured(1));
            if (used_at > own_at) found.push_back({QDir(src).relativeFilePath(path), m.captured(0).trimmed()});
        }
    }
    return found;
}

const QString kSource = QStringLiteral(DAZA_SOURCE_DIR);

TEST(Layers, NoSourceFileIncludesAFolderListedAfterItsOwn) {
    const QStringList order = folder_order(read_all(kSource + QStringLiteral("/docs/architecture.md")));
    // Every folder of src/ has its row.
    const QStringList folders = QDir(kSource + QStringLiteral("/src")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_GE(folders.size(), 20);
    for (const QString& f : folders) EXPECT_TRUE(order.contains(f)) << "no row for src/" << f.toStdString();
    EXPECT_LT(order.indexOf(QStringLiteral("base")), order.indexOf(QStringLiteral("window")));
    EXPECT_LT(order.indexOf(QStringLiteral("window")), order.indexOf(QStringLiteral("shell")));
    for (const Upward& u : upward_includes(kSource + QStringLiteral("/src"), order))
        ADD_FAILURE() << u.file.toStdString() << ": " << u.include.toStdString();
}

// The check itself: a copy of a small tree with one include pointing up is caught, and only it.
TEST(Layers, AnUpwardIncludeAddedByHandIsCaught) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.path();
    QDir().mkpath(root + QStringLiteral("/window"));
    QDir().mkpath(root + QStringLiteral("/shell"));
    auto put = [&](const QString& rel, const QByteArray& text) {
        QFile f(root + QLatin1Char('/') + rel);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    put(QStringLiteral("shell/main.cpp"), "#include \"window/daza_window.h\"\n#include <QApplication>\n");
    put(QStringLiteral("window/look.cpp"), "#include \"window/palette.h\"\n#include \"base/text.h\"\n");
    const QStringList order = folder_order(read_all(kSource + QStringLiteral("/docs/architecture.md")));
    EXPECT_TRUE(upward_includes(root, order).isEmpty());
    put(QStringLiteral("window/look.cpp"), "#include \"window/palette.h\"\n  #include \"shell/app_style.h\"\n");
    const QList<Upward> found = upward_includes(root, order);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].file, QStringLiteral("window/look.cpp"));
    EXPECT_EQ(found[0].include, QStringLiteral("#include \"shell/app_style.h\""));
}

}  // namespace

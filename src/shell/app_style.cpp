/*
 * Chooses the interface font by asking for one family and falling back to the font files in the
 * package folder. interface_font() calls the loader only when that request is not matched, so
 * otherwise the folder is never read. The Qt GUI application must exist first, because the font
 * database depends on it.
 */
#include "shell/app_style.h"

#include "base/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QStringList>

#include <filesystem>

namespace daza {

namespace fs = std::filesystem;

QString _load_vazir() {
    QString dir = QDir(QFileInfo(package_dir()).absoluteFilePath()).filePath(QStringLiteral("assets/fonts"));
    fs::path p = fs::u8path(dir.toStdString());
    std::error_code ec;
    if (!fs::is_directory(p, ec)) return QString();
    QString family;
    // Listing order, not sorted; a listing error is the caller's (start-up ends).
    for (const fs::directory_entry& e : fs::directory_iterator(p)) {
        QString name = QString::fromStdString(e.path().filename().u8string());
        QString lower = name.toLower();
        if (!lower.endsWith(QLatin1String(".ttf")) && !lower.endsWith(QLatin1String(".otf"))) continue;
        // A file that cannot be loaded gives id -1 and an empty family list, so the family found
        // before it is kept.
        int id = QFontDatabase::addApplicationFont(QString::fromStdString(e.path().u8string()));
        QStringList fams = QFontDatabase::applicationFontFamilies(id);
        if (!fams.isEmpty()) family = fams.first();
    }
    return family;
}

QFont interface_font(const std::function<bool(const QFont&)>& installed, const std::function<QString()>& load) {
    QFont f(QStringLiteral("Vazirmatn"), 10);
    bool have = installed ? installed(f) : f.exactMatch();
    if (!have) {
        QString family = load ? load() : QString();
        f = QFont(family.isEmpty() ? QStringLiteral("Segoe UI") : family, 10);
    }
    // Set after the fallback, which replaces the whole QFont and would drop these settings.
    f.setStyleStrategy(QFont::PreferAntialias);
    f.setLetterSpacing(QFont::PercentageSpacing, 100);
    return f;
}

}  // namespace daza

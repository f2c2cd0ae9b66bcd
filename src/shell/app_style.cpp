#include "shell/app_style.h"

#include "base/paths.h"

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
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
    f.setStyleStrategy(QFont::PreferAntialias);
    f.setLetterSpacing(QFont::PercentageSpacing, 100);
    return f;
}

QPalette app_palette(const DazaTheme& th) {
    QPalette pal;
    pal.setColor(QPalette::Window, QColor(th.bg));
    pal.setColor(QPalette::WindowText, QColor(th.text));
    pal.setColor(QPalette::Base, QColor(th.card));
    pal.setColor(QPalette::AlternateBase, QColor(th.ink));
    pal.setColor(QPalette::Text, QColor(th.text));
    pal.setColor(QPalette::Button, QColor(th.card));
    pal.setColor(QPalette::ButtonText, QColor(th.text));
    pal.setColor(QPalette::Highlight, QColor(th.primary));
    pal.setColor(QPalette::HighlightedText, QColor(th.night ? th.ink : QStringLiteral("#FFFFFF")));
    pal.setColor(QPalette::ToolTipBase, QColor(th.card));
    pal.setColor(QPalette::ToolTipText, QColor(th.text));
    pal.setColor(QPalette::PlaceholderText, QColor(th.muted));
    return pal;
}

QString app_style_sheet(const DazaTheme& th) {
    QStringList rules{
        QStringLiteral("QToolTip { background: ") + th.card + QStringLiteral("; color: ") + th.text +
            QStringLiteral("; border: 1px solid ") + th.line + QStringLiteral("; }"),
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 6px 2px 6px 0; }"),
        QStringLiteral("QScrollBar::handle:vertical { background: ") + th.line +
            QStringLiteral("; min-height: 28px; border-radius: 4px; }"),
        QStringLiteral("QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"),
        QStringLiteral("QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"),
    };
    return rules.join(QLatin1Char('\n'));
}

namespace {

class PlaceholderTone : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A style sheet reaches the field's palette on polish and on every change of the sheet.
        if (event->type() != QEvent::PaletteChange && event->type() != QEvent::Polish) return false;
        if (!qobject_cast<QLineEdit*>(watched) && !qobject_cast<QTextEdit*>(watched) &&
            !qobject_cast<QPlainTextEdit*>(watched))
            return false;
        auto* field = static_cast<QWidget*>(watched);
        const QColor muted(themes::current().muted);
        QPalette pal = field->palette();
        bool changed = false;
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            const QColor now = pal.color(g, QPalette::PlaceholderText);
            if (now == pal.color(g, QPalette::Text) && now != muted) {
                pal.setColor(g, QPalette::PlaceholderText, muted);
                changed = true;
            }
        }
        // The palette change this causes comes back here with nothing left to do.
        if (changed) field->setPalette(pal);
        return false;
    }
};

}  // namespace

void mute_placeholders(QApplication& app) {
    app.installEventFilter(new PlaceholderTone(&app));
}

namespace {

QString tip_sheet(const DazaTheme& th) {
    return QStringLiteral("background:") + th.card + QStringLiteral("; color:") + th.text +
           QStringLiteral("; border:1px solid ") + th.line + QStringLiteral(";");
}

// Qt styles a tooltip with the sheets of the widget it belongs to, as if it lay inside it: a
// label's "background:transparent" gave a black box, its text colour the ink. The tooltip
// gets a sheet of its own, which wins over everything it would inherit; Qt resets it each
// time it places the tooltip, and it comes back at once.
class TipTone : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::StyleChange && event->type() != QEvent::Show) return false;
        if (watched->objectName() != QLatin1String("qtooltip_label")) return false;
        auto* tip = qobject_cast<QWidget*>(watched);
        const QString sheet = tip_sheet(themes::current());
        if (tip && tip->styleSheet() != sheet) tip->setStyleSheet(sheet);
        return false;
    }
};

}  // namespace

void follow_theme(const DazaTheme& theme) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return;
    static QPointer<QObject> tips;
    if (!tips) {
        tips = new TipTone(app);
        app->installEventFilter(tips);
    }
    const QPalette pal = app_palette(theme);
    if (QApplication::palette() != pal) QApplication::setPalette(pal);
    const QString sheet = app_style_sheet(theme);
    if (app->styleSheet() != sheet) app->setStyleSheet(sheet);
}

}  // namespace daza

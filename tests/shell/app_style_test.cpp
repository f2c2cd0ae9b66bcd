// The interface font choice, the shipped fonts, and the application palette and style sheet.
#include "shell/app_style.h"
#include "lang/themes.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace daza {
namespace {

// Points the package folder at a temporary one for the length of a test.
class PackageDir {
public:
    PackageDir() {
        qputenv("DAZA_PACKAGE_DIR", dir_.path().toLocal8Bit());
        fonts_ = dir_.path() + QStringLiteral("/assets/fonts");
    }
    ~PackageDir() { qunsetenv("DAZA_PACKAGE_DIR"); }
    QString fonts() const { return fonts_; }
    void make_fonts() const { QDir().mkpath(fonts_); }

private:
    QTemporaryDir dir_;
    QString fonts_;
};

QString shipped_font(const char* name) {
    return QStringLiteral(DAZA_BINARY_DIR "/velk_v_windows/assets/fonts/") + QString::fromLatin1(name);
}

TEST(InterfaceFont, InstalledVazirmatnIsUsedWithoutReadingTheFolder) {
    bool loaded = false;
    QFont f = interface_font([](const QFont& req) { return req.family() == QStringLiteral("Vazirmatn"); },
                             [&] {
                                 loaded = true;
                                 return QString();
                             });
    EXPECT_FALSE(loaded);
    EXPECT_EQ(f.family(), QStringLiteral("Vazirmatn"));
    EXPECT_EQ(f.pointSize(), 10);
    EXPECT_EQ(f.styleStrategy() & QFont::PreferAntialias, QFont::PreferAntialias);
    EXPECT_EQ(f.letterSpacingType(), QFont::PercentageSpacing);
    EXPECT_DOUBLE_EQ(f.letterSpacing(), 100.0);
}

TEST(InterfaceFont, ShippedFamilyElseSegoeUi) {
    auto missing = [](const QFont&) { return false; };
    QFont shipped = interface_font(missing, [] { return QStringLiteral("Vazirmatn"); });
    EXPECT_EQ(shipped.family(), QStringLiteral("Vazirmatn"));
    EXPECT_EQ(shipped.pointSize(), 10);
    QFont fallback = interface_font(missing, [] { return QString(); });
    EXPECT_EQ(fallback.family(), QStringLiteral("Segoe UI"));
    EXPECT_EQ(fallback.pointSize(), 10);
    EXPECT_EQ(fallback.styleStrategy() & QFont::PreferAntialias, QFont::PreferAntialias);
}

TEST(ShippedFonts, MissingOrFontlessFolderGivesNoFamily) {
    {
        PackageDir pkg;
        EXPECT_EQ(_load_vazir(), QString());
    }
    {
        PackageDir pkg;
        pkg.make_fonts();
        QFile notes(pkg.fonts() + QStringLiteral("/readme.txt"));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("not a font");
        notes.close();
        EXPECT_EQ(_load_vazir(), QString());
        // A file named like a font that is none yields no family and breaks nothing.
        QFile fake(pkg.fonts() + QStringLiteral("/broken.otf"));
        ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
        fake.write("this is not an OpenType font");
        fake.close();
        EXPECT_EQ(_load_vazir(), QString());
    }
}

TEST(ShippedFonts, EveryFontFileIsRegisteredWhateverTheCaseOfItsExtension) {
    ASSERT_TRUE(QFile::exists(shipped_font("Vazirmatn-Regular.ttf"))) << "run scripts/setup.sh first";
    PackageDir pkg;
    pkg.make_fonts();
    ASSERT_TRUE(QFile::copy(shipped_font("Vazirmatn-Regular.ttf"), pkg.fonts() + QStringLiteral("/Vazirmatn-Regular.ttf")));
    ASSERT_TRUE(QFile::copy(shipped_font("Vazirmatn-Bold.ttf"), pkg.fonts() + QStringLiteral("/VAZIRMATN-BOLD.TTF")));
    QFile fake(pkg.fonts() + QStringLiteral("/zz-broken.otf"));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("junk");
    fake.close();
    EXPECT_EQ(_load_vazir(), QStringLiteral("Vazirmatn"));
    QStringList styles = QFontDatabase().styles(QStringLiteral("Vazirmatn"));
    EXPECT_TRUE(styles.contains(QStringLiteral("Regular"))) << styles.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(styles.contains(QStringLiteral("Bold"))) << styles.join(QLatin1Char(',')).toStdString();
}

TEST(AppPalette, ElevenRolesFromTheThemeInEveryGroup) {
    struct Case {
        const char* theme;
        const char* highlighted_text;
    } cases[] = {{"snow_sapphire", "#FFFFFF"}, {"day_time", "#FFFFFF"}, {"daza", "#07060A"}, {"sar", "#07060A"}};
    for (const Case& c : cases) {
        const DazaTheme& th = themes::by_id(QString::fromLatin1(c.theme));
        QPalette pal = app_palette(th);
        const std::pair<QPalette::ColorRole, QString> roles[] = {
            {QPalette::Window, th.bg},         {QPalette::WindowText, th.text},
            {QPalette::Base, th.card},         {QPalette::AlternateBase, th.ink},
            {QPalette::Text, th.text},         {QPalette::Button, th.card},
            {QPalette::ButtonText, th.text},   {QPalette::Highlight, th.primary},
            {QPalette::HighlightedText, QString::fromLatin1(c.highlighted_text)},
            {QPalette::ToolTipBase, th.card},  {QPalette::ToolTipText, th.text},
        };
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            for (const auto& r : roles)
                EXPECT_EQ(pal.color(g, r.first), QColor(r.second)) << c.theme << " role " << r.first << " group " << g;
        // Roles the program does not colour keep the default.
        EXPECT_EQ(pal.color(QPalette::Link), QPalette().color(QPalette::Link));
        EXPECT_EQ(pal.color(QPalette::BrightText), QPalette().color(QPalette::BrightText));
    }
}

TEST(AppStyleSheet, TooltipAndScrollBarRulesFromTheTheme) {
    const QString want = QStringLiteral(
        "QToolTip { background: #1A1D26; color: #E7E1D6; border: 1px solid #2A2433; }\n"
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 6px 2px 6px 0; }\n"
        "QScrollBar::handle:vertical { background: #2A2433; min-height: 28px; border-radius: 4px; }\n"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }\n"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }");
    EXPECT_EQ(app_style_sheet(themes::by_id(QStringLiteral("daza"))), want);
    QString light = app_style_sheet(themes::by_id(QStringLiteral("snow_sapphire")));
    EXPECT_TRUE(light.startsWith(
        QStringLiteral("QToolTip { background: #FFFFFF; color: #0B1A30; border: 1px solid #D5D8DE; }\n")));
    EXPECT_TRUE(light.contains(QStringLiteral("QScrollBar::handle:vertical { background: #D5D8DE;")));
}

}  // namespace
}  // namespace daza

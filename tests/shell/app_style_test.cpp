// The interface font choice and the shipped fonts.
#include "shell/app_style.h"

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
    // Sets the variable for the whole process, which is how _load_vazir, called without arguments,
    // is led to this folder. The fonts path is only worked out here and not created, so a test can
    // try the missing folder first and call make_fonts when it wants a real one.
    PackageDir() {
        qputenv("DAZA_PACKAGE_DIR", dir_.path().toLocal8Bit());
        fonts_ = dir_.path() + QStringLiteral("/assets/fonts");
    }
    // The destructor body runs before the members are destroyed, so the variable is cleared before
    // dir_ removes the folder it named.
    ~PackageDir() { qunsetenv("DAZA_PACKAGE_DIR"); }
    QString fonts() const { return fonts_; }
    // mkpath also creates the missing assets folder above it; a plain mkdir would fail without
    // that parent.
    void make_fonts() const { QDir().mkpath(fonts_); }

private:
    QTemporaryDir dir_;
    QString fonts_;
};

// The path is joined from adjacent literals at compile time, so DAZA_BINARY_DIR has to be a string
// literal.
QString shipped_font(const char* name) {
    return QStringLiteral(DAZA_BINARY_DIR "/velk_v_windows/assets/fonts/") + QString::fromLatin1(name);
}

TEST(InterfaceFont, InstalledVazirmatnIsUsedWithoutReadingTheFolder) {
    bool loaded = false;
    // The first callable stands for the lookup of installed fonts and the second for loading the
    // shipped ones, so the result doesn't depend on what this machine has.
    QFont f = interface_font([](const QFont& req) { return req.family() == QStringLiteral("Vazirmatn"); },
                             [&] {
                                 loaded = true;
                                 return QString();
                             });
    EXPECT_FALSE(loaded);
    EXPECT_EQ(f.family(), QStringLiteral("Vazirmatn"));
    EXPECT_EQ(f.pointSize(), 10);
    // The strategy is a set of flags; masking it lets other flags be set as well.
    EXPECT_EQ(f.styleStrategy() & QFont::PreferAntialias, QFont::PreferAntialias);
    // Type and value count only together: 100 percent is the normal gap, while an absolute 100
    // would add 100 pixels.
    EXPECT_EQ(f.letterSpacingType(), QFont::PercentageSpacing);
    EXPECT_DOUBLE_EQ(f.letterSpacing(), 100.0);
}

TEST(InterfaceFont, ShippedFamilyElseSegoeUi) {
    // Refusing every request leaves the choice to the loader's result alone.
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
    // The two copies differ in style, so finding both Regular and Bold below shows that the
    // upper-case extension was accepted too.
    ASSERT_TRUE(QFile::copy(shipped_font("Vazirmatn-Bold.ttf"), pkg.fonts() + QStringLiteral("/VAZIRMATN-BOLD.TTF")));
    // The name sorts last, so a family taken simply from the last file in name order would come
    // out empty.
    QFile fake(pkg.fonts() + QStringLiteral("/zz-broken.otf"));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("junk");
    fake.close();
    EXPECT_EQ(_load_vazir(), QStringLiteral("Vazirmatn"));
    QStringList styles = QFontDatabase().styles(QStringLiteral("Vazirmatn"));
    EXPECT_TRUE(styles.contains(QStringLiteral("Regular"))) << styles.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(styles.contains(QStringLiteral("Bold"))) << styles.join(QLatin1Char(',')).toStdString();
}

}  // namespace
}  // namespace daza

// The theme catalogue, the theme in use, and the boot theme chosen from the session.
#include "lang/boot_theme.h"
#include "lang/themes.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace daza {
namespace {

// Runs first in this binary: nothing has called use() yet.
TEST(Themes, TovrinIsCurrentBeforeAnyUse) { EXPECT_EQ(&themes::current(), &themes::ALL()[1]); }

TEST(Themes, CatalogueHoldsTwentyFiveThemesInOrder) {
    const auto& all = themes::ALL();
    // This has to stop the test on failure, because the fixed positions read below, up to 21, need
    // a full catalogue.
    ASSERT_EQ(all.size(), 25u);
    EXPECT_EQ(all.front().id, QStringLiteral("daza"));
    EXPECT_EQ(all[1].id, QStringLiteral("tovrin"));
    EXPECT_EQ(all[21].id, QStringLiteral("snow_sapphire"));
    EXPECT_EQ(all.back().id, QStringLiteral("lavender_cloud"));
    QSet<QString> ids;
    int night = 0;
    // Colours are six upper-case hex digits after the hash sign, so #c6a36a or a short #FFF would
    // fail.
    const QRegularExpression colour(QStringLiteral("^#[0-9A-F]{6}$"));
    for (const DazaTheme& t : all) {
        ids.insert(t.id);
        night += t.night ? 1 : 0;
        for (const QString& c : {t.primary, t.accent, t.bg, t.card, t.text, t.muted, t.ink, t.line})
            EXPECT_TRUE(colour.match(c).hasMatch()) << t.id.toStdString() << " " << c.toStdString();
        // Derived colours: dark themes share ink and line; light ones take their card as ink.
        EXPECT_EQ(t.ink, t.night ? QStringLiteral("#07060A") : t.card) << t.id.toStdString();
        EXPECT_EQ(t.line, t.night ? QStringLiteral("#2A2433") : QStringLiteral("#D5D8DE")) << t.id.toStdString();
    }
    // A repeated id would make this set smaller than the catalogue, and a lookup by id could then
    // reach only one of the two themes.
    EXPECT_EQ(ids.size(), 25);
    // Twenty dark themes out of 25 leave five light ones, so adding a theme or flipping its night
    // flag changes this count.
    EXPECT_EQ(night, 20);
}

TEST(Themes, RecordsCarryTheirColours) {
    // make() is given six colours but no ink or line. It derives those two from the night flag and
    // the card, and the result must equal the catalogue's record.
    const DazaTheme daza = themes::by_id(QStringLiteral("daza"));
    EXPECT_EQ(daza, themes::make(QStringLiteral("daza"), QStringLiteral("Daza Brass"), true, QStringLiteral("#C6A36A"),
                                 QStringLiteral("#8C7348"), QStringLiteral("#12141A"), QStringLiteral("#1A1D26"),
                                 QStringLiteral("#E7E1D6"), QStringLiteral("#9A948A")));
    const DazaTheme& day = themes::by_id(QStringLiteral("day_time"));
    EXPECT_FALSE(day.night);
    EXPECT_EQ(day.ink, QStringLiteral("#F1F3F4"));
    const DazaTheme& snow = themes::by_id(QStringLiteral("snow_sapphire"));
    EXPECT_EQ(snow.name, QStringLiteral("Snow Sapphire"));
    EXPECT_EQ(snow.primary, QStringLiteral("#0066FF"));
    EXPECT_EQ(snow.bg, QStringLiteral("#F4F7FB"));
    // Equal fields make equal records; one different field makes them differ.
    DazaTheme other = daza;
    EXPECT_EQ(other, daza);
    // One field far from the id is enough to break equality, so records are not compared by id
    // alone.
    other.muted = QStringLiteral("#000000");
    EXPECT_NE(other, daza);
}

TEST(Themes, LookupsFallBackToTovrin) {
    // The test compares addresses, not contents: lookups must hand out references into the
    // catalogue itself, and a returned copy would fail even with equal fields.
    const DazaTheme* tovrin = &themes::ALL()[1];
    struct Case {
        QString id;
        const DazaTheme* by_id;
        const DazaTheme* find;
    } cases[] = {
        {QStringLiteral("snow_sapphire"), &themes::ALL()[21], &themes::ALL()[21]},
        {QStringLiteral("daza"), &themes::ALL()[0], &themes::ALL()[0]},
        {QStringLiteral("Daza"), tovrin, tovrin},
        {QStringLiteral("no_such_theme"), tovrin, tovrin},
        {QString(), tovrin, tovrin},
        {QStringLiteral(" daza"), tovrin, tovrin},
    };
    // Both lookups match the id exactly. "Daza" differs in case and " daza" has a leading blank,
    // so each ends at tovrin just like an empty or unknown id.
    for (const Case& c : cases) {
        EXPECT_EQ(&themes::by_id(c.id), c.by_id) << c.id.toStdString();
        EXPECT_EQ(&themes::find(c.id), c.find) << c.id.toStdString();
    }
}

// An unknown id does not keep the theme that was in use: after daza, use("nope") moves the current
// theme to tovrin. The choice is shared state that outlives the call.
TEST(Themes, UseMakesTheThemeCurrent) {
    EXPECT_EQ(&themes::use(QStringLiteral("daza")), &themes::ALL()[0]);
    EXPECT_EQ(&themes::current(), &themes::ALL()[0]);
    EXPECT_EQ(&themes::use(QStringLiteral("nope")), &themes::ALL()[1]);
    EXPECT_EQ(themes::current().id, QStringLiteral("tovrin"));
}

// Two fallbacks work in turn. boot_theme_id gives snow_sapphire when the session is not an object
// or its theme is absent, not a string, or blank after trimming; any other text passes on, and
// by_id then turns an unknown id into tovrin.
TEST(BootTheme, SavedIdTrimmedOrTheDefault) {
    EXPECT_STREQ(DEFAULT_THEME, "snow_sapphire");
    struct Case {
        Json session;
        QString want;
    } cases[] = {
        {Json::parse(R"({"theme": "daza"})"), QStringLiteral("daza")},
        {Json::parse(R"({"theme": "  daza\t\n"})"), QStringLiteral("daza")},
        // Unknown ids pass through; the catalogue's own fallback deals with them.
        {Json::parse(R"({"theme": "purple"})"), QStringLiteral("purple")},
        {Json::parse(R"({"theme": "   "})"), QStringLiteral("snow_sapphire")},
        {Json::parse(R"({"theme": ""})"), QStringLiteral("snow_sapphire")},
        {Json::parse(R"({"theme": 7})"), QStringLiteral("snow_sapphire")},
        {Json::parse(R"({"theme": null})"), QStringLiteral("snow_sapphire")},
        {Json::parse(R"({"lang": "en"})"), QStringLiteral("snow_sapphire")},
        {Json::parse(R"(["daza"])"), QStringLiteral("snow_sapphire")},
        {Json("daza"), QStringLiteral("snow_sapphire")},
        {Json(), QStringLiteral("snow_sapphire")},
    };
    // The session may be any JSON value, even null, a bare string or an array, and none of them
    // may throw. A bare "daza" is not taken as the theme, since only the object's "theme" key
    // counts.
    for (const Case& c : cases) EXPECT_EQ(boot_theme_id(c.session), c.want) << c.session.dump();
    // The default resolves to a real theme, an unknown id to tovrin.
    EXPECT_EQ(themes::by_id(boot_theme_id(Json::object())).id, QStringLiteral("snow_sapphire"));
    // "purple" survives boot_theme_id unchanged, so it ends at tovrin and not at the boot default,
    // unlike a missing theme.
    EXPECT_EQ(themes::by_id(boot_theme_id(Json::parse(R"({"theme": "purple"})"))).id, QStringLiteral("tovrin"));
}

}  // namespace
}  // namespace daza

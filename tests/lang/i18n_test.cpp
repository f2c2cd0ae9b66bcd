// Language selection, the fallback chain of t, the digit mapping, and the shell's texts.
#include "lang/boot_lang.h"
#include "lang/i18n.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace daza {
namespace {

const QChar ZWNJ(0x200C);

class LangGuard {
public:
    explicit LangGuard(const char* code) : old_(lang()) { set_lang(QString::fromLatin1(code)); }
    ~LangGuard() { set_lang(old_); }

private:
    QString old_;
};

TEST(Translations, StartsInPersian) { EXPECT_EQ(lang(), QStringLiteral("fa")); }

TEST(Translations, LooksUpTheCurrentLanguageThenEnglishThenTheKey) {
    struct Case {
        const char* lang;
        const char* key;
        QString want;
    } cases[] = {
        {"en", "crashed", QStringLiteral("The app hit a problem. A crash report was saved.")},
        {"en", "send_support", QStringLiteral("Send to support")},
        {"en", "net_down", QStringLiteral("Could not reach the server. Check your internet and try again.")},
        {"en", "none_worked", QStringLiteral("No route answered. Check your internet or try again later.")},
        {"en", "shelf_count", QStringLiteral("on the shelf")},
        {"fa", "stopped", QString::fromUtf8(u8"قطع")},
        // Anything not in the tables comes back unchanged, in both languages.
        {"fa", "no such key", QStringLiteral("no such key")},
        {"en", "42", QStringLiteral("42")},
        {"fa", "", QString()},
        // Any language other than exactly "fa" reads as English.
        {"de", "send_support", QStringLiteral("Send to support")},
        {"FA", "send_support", QStringLiteral("Send to support")},
    };
    for (const Case& c : cases) {
        LangGuard g(c.lang);
        EXPECT_EQ(t(c.key), c.want) << c.lang << " " << c.key;
    }
}

// Every key reads as a text in both languages: a row without English would show the key itself
// in the English window, and a second row of the same key silently replaces the first.
TEST(Translations, EveryKeyHasBothTextsAndOneRow) {
    const QStringList keys = all_text_keys();
    ASSERT_GT(keys.size(), 400);
    for (const QString& key : keys) {
        EXPECT_TRUE(has_english(key)) << "no English text: " << key.toStdString();
        EXPECT_TRUE(has_persian(key)) << "no Persian text: " << key.toStdString();
        QString fa, en;
        {
            LangGuard g("fa");
            fa = t(key);
        }
        {
            LangGuard g("en");
            en = t(key);
        }
        EXPECT_NE(fa, key) << key.toStdString();
        EXPECT_NE(en, key) << key.toStdString();
    }
    EXPECT_EQ(keys_defined_twice(), QStringList());
    // The keys the English window used to show raw.
    for (const char* key : {"enter", "prev", "next", "send", "stopped", "proxy", "radio_brand", "hint_velk",
                            "core_bad", "no_plan", "proxy_leftover", "proxy_died", "report_hint"}) {
        EXPECT_TRUE(keys.contains(QString::fromLatin1(key))) << key;
        EXPECT_TRUE(has_english(QString::fromLatin1(key))) << key;
    }
}

// Every key the code looks up by name (t("…") with the key written out) has its row: a key
// missing from the table would show as itself in both languages.
TEST(Translations, EveryKeyTheCodeLooksUpIsInTheTable) {
    const QStringList keys = all_text_keys();
    const QString src = QStringLiteral(DAZA_SOURCE_DIR "/src");
    // The key written out as the whole argument: t("key") or t(QStringLiteral("key")).
    const QRegularExpression call(
        QStringLiteral(R"re((?<![A-Za-z0-9_])t\(\s*(?:"([^"\\]+)"|QStringLiteral\("([^"\\]+)"\))\s*\))re"));
    QDirIterator files(src, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    int seen = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(f.readAll());
        for (auto it = call.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QString key = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
            ++seen;
            EXPECT_TRUE(keys.contains(key)) << QDir(src).relativeFilePath(path).toStdString() << ": t(\""
                                            << key.toStdString() << "\") has no row";
        }
    }
    EXPECT_GT(seen, 400);
}

// A Persian text is laid out right to left whatever word it begins with: one that opens with a
// Latin name ("WireGuard …", "V2Ray · …") or with a slot a Latin name may fill ("{city}: …")
// would otherwise read left to right, its words in the wrong order and its wrapped lines at the
// left of a right-to-left page.
TEST(Translations, EveryPersianTextReadsRightToLeftWhateverItBeginsWith) {
    LangGuard g("fa");
    const QRegularExpression persian(QStringLiteral("[\\x{0600}-\\x{06FF}]"));
    const QRegularExpression slot(QStringLiteral("\\{[a-z_]+\\}"));
    int checked = 0;
    for (const QString& key : all_text_keys()) {
        const QString text = t(key);
        if (!text.contains(persian)) continue;
        ++checked;
        // Counts take digits, names a Latin word.
        QString shown = text;
        for (const char* count : {"{n}", "{g}", "{d}"}) shown.replace(QLatin1String(count), QStringLiteral("7"));
        shown.replace(slot, QStringLiteral("Velk"));
        EXPECT_TRUE(shown.isRightToLeft()) << key.toStdString() << ": " << shown.toStdString();
    }
    EXPECT_GT(checked, 400);
}

TEST(Translations, ZeroWidthNonJoinerSitsInsideTheWords) {
    LangGuard g("fa");
    // "روبه‌رو": the joiner after the fourth letter of the word.
    QString crashed = t("crashed");
    int at = crashed.indexOf(QString::fromUtf8(u8"روبه") + ZWNJ + QString::fromUtf8(u8"رو"));
    EXPECT_GE(at, 0);
    // "هسته‌ی" in the damaged-core text.
    EXPECT_TRUE(t("core_bad").contains(QString::fromUtf8(u8"هسته") + ZWNJ + QString::fromUtf8(u8"ی")));
    // The joiner never stands at a word's edge in any Persian text.
    for (const QString& key : all_text_keys()) {
        QString s = t(key);
        for (int i = 0; i < s.size(); ++i) {
            if (s[i] != ZWNJ) continue;
            auto inside = [](QChar c) { return c.isLetterOrNumber() || c.isMark(); };
            EXPECT_TRUE(i > 0 && i + 1 < s.size() && inside(s[i - 1]) && inside(s[i + 1]))
                << key.toStdString() << " at " << i;
        }
    }
}

TEST(Digits, PersianDigitsOnlyInPersian) {
    const QString fa2024 = QString(QChar(0x06F2)) + QChar(0x06F0) + QChar(0x06F2) + QChar(0x06F4);
    const QString fa15gb = QString(QChar(0x06F1)) + QLatin1Char('.') + QChar(0x06F5) + QStringLiteral(" GB");
    const QString arabic = QString(QChar(0x0661)) + QChar(0x0662);  // Arabic-Indic 1 2
    {
        LangGuard g("fa");
        EXPECT_EQ(fa_digits(2024), fa2024);
        EXPECT_EQ(fa_digits(QStringLiteral("1.5 GB")), fa15gb);
        EXPECT_EQ(fa_digits(1.5), QString(QChar(0x06F1)) + QLatin1Char('.') + QChar(0x06F5));
        EXPECT_EQ(fa_digits(Json(-7)), QStringLiteral("-") + QChar(0x06F7));
        EXPECT_EQ(fa_digits(fa2024), fa2024);
        EXPECT_EQ(fa_digits(arabic), arabic);
        EXPECT_EQ(fa_digits(QStringLiteral("v2.0-beta")), QStringLiteral("v") + QChar(0x06F2) + QLatin1Char('.') +
                                                              QChar(0x06F0) + QStringLiteral("-beta"));
    }
    for (const char* other : {"en", "de"}) {
        LangGuard g(other);
        EXPECT_EQ(fa_digits(2024), QStringLiteral("2024"));
        EXPECT_EQ(fa_digits(QStringLiteral("1.5 GB")), QStringLiteral("1.5 GB"));
        EXPECT_EQ(fa_digits(1.5), QStringLiteral("1.5"));
    }
}

TEST(StartLanguage, OnlyExactlyFaOrEnIsTaken) {
    struct Case {
        const char* session;
        const char* want;  // nullptr: the language stays as it is
    } cases[] = {
        {R"({"lang": "en"})", "en"},      {R"({"lang": "fa"})", "fa"},   {R"({"lang": "EN"})", nullptr},
        {R"({"lang": "de"})", nullptr},   {R"({"lang": " en"})", nullptr}, {R"({"lang": 1})", nullptr},
        {R"({"theme": "daza"})", nullptr}, {R"(["en"])", nullptr},       {R"("en")", nullptr},
        {"null", nullptr},
    };
    for (const Case& c : cases) {
        auto got = boot_lang(Json::parse(c.session));
        if (c.want)
            EXPECT_EQ(got.value_or(QStringLiteral("<none>")), QString::fromLatin1(c.want)) << c.session;
        else
            EXPECT_FALSE(got.has_value()) << c.session;
    }
    EXPECT_EQ(direction_for(QStringLiteral("fa")), Qt::RightToLeft);
    EXPECT_EQ(direction_for(QStringLiteral("en")), Qt::LeftToRight);
    EXPECT_EQ(direction_for(QStringLiteral("de")), Qt::LeftToRight);
}

}  // namespace
}  // namespace daza

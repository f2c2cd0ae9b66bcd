// The joke bank's form, and the joke of the day.
#include "lang/local_bank.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace daza {
namespace {

// Both ends of each range count, so U+2600 and U+1FAFF are emoji. Joiners and presentation
// selectors such as U+200D and U+FE0F fall outside all four ranges; the form test looks for them
// separately.
bool is_emoji(uint c) {
    return (c >= 0x231A && c <= 0x23FF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2B00 && c <= 0x2BFF) ||
           (c >= 0x1F000 && c <= 0x1FAFF);
}

// The set drops repeated lines, so a bank of 125 lines with one duplicate would pass the size
// check but give a set of 124.
TEST(JokeBank, HoldsOneHundredTwentyFiveDistinctLines) {
    const auto& bank = JOKES();
    ASSERT_EQ(bank.size(), 125u);
    QSet<QString> seen(bank.begin(), bank.end());
    EXPECT_EQ(seen.size(), 125);
}

TEST(JokeBank, EveryLineHasTheBanksForm) {
    int emoji_elsewhere = 0;
    int with_joiner = 0;
    int with_digits = 0;
    for (const QString& line : JOKES()) {
        // Lengths and emoji are counted in code points, not QChars. An emoji such as U+1F602 takes
        // two QChars in the line but is a single entry here, so it adds one to the length and one
        // to the emoji count.
        const QVector<uint> cps = line.toUcs4();
        const std::string shown = line.toStdString();
        EXPECT_GE(cps.size(), 35) << shown;
        EXPECT_LE(cps.size(), 88) << shown;
        int emoji = 0;
        bool arabic_script = false;
        for (uint c : cps) {
            emoji += is_emoji(c) ? 1 : 0;
            arabic_script |= (c >= 0x0600 && c <= 0x06FF);
            EXPECT_FALSE(c >= '0' && c <= '9') << "ASCII digit in " << shown;
            EXPECT_FALSE(c == '\n' || c == '\r' || c == 0x2028) << shown;
            EXPECT_FALSE(c == '{' || c == '}') << shown;
            // A single code point per emoji: no joiner sequences, no presentation selectors.
            EXPECT_FALSE(c == 0x200D || c == 0xFE0F) << shown;
            // Numbers in the jokes must use the Persian digits U+06F0 to U+06F9, as ASCII digits
            // fail above. The counter proves that the bank really holds some, so the digit rule is
            // not met merely by having no numbers.
            with_digits += (c >= 0x06F0 && c <= 0x06F9) ? 1 : 0;
        }
        EXPECT_EQ(emoji, 1) << shown;
        EXPECT_TRUE(arabic_script) << shown;
        // The emoji normally closes the line. Exactly three lines carry it elsewhere, so moving an
        // emoji or adding such a line means changing the expected count below.
        if (!is_emoji(cps.last())) ++emoji_elsewhere;
        if (line.contains(QChar(0x200C))) ++with_joiner;
        EXPECT_EQ(line, line.trimmed()) << shown;
    }
    EXPECT_EQ(emoji_elsewhere, 3);
    EXPECT_GT(with_joiner, 0);
    EXPECT_GT(with_digits, 0);
}

TEST(JokeBank, VerbPrefixesKeepTheirJoiner) {
    // Common spoken verb forms that must be written with U+200C after the prefix.
    const char* joined_wrong[] = {u8"میکنم", u8"میکنه", u8"میگم", u8"میخوام", u8"میشه", u8"میزنم",
                                  u8"میبینم", u8"نمیدونم", u8"نمیشه", u8"میده", u8"میره", u8"نمیخورم"};
    // A word starts at the beginning of the line or after white space, a Persian comma, a Persian
    // semicolon or an opening guillemet. A form listed here matches only if its prefix runs
    // straight into the stem; U+200C between the two breaks the match.
    for (const char* w : joined_wrong) {
        // At the start of a word only ("همیشه" holds "میشه" and is fine).
        const QRegularExpression re(QStringLiteral("(^|[\\s\u060C\u061B\u00AB])") + QString::fromUtf8(w));
        for (const QString& line : JOKES()) EXPECT_FALSE(re.match(line).hasMatch()) << line.toStdString();
    }
}

TEST(JokeOfTheDay, SameDaySameJokeAlwaysFromTheBank) {
    const auto& bank = JOKES();
    QSet<QString> picked;
    QDate d(2025, 1, 1);
    // Sixty days run from 2025-01-01 to 2025-03-01, crossing two month ends.
    for (int i = 0; i < 60; ++i, d = d.addDays(1)) {
        // The C locale keeps the digits ASCII whatever the default locale is, so the same date
        // gives the same text to hash.
        QString day = QLocale::c().toString(d, QStringLiteral("yyyy-MM-dd"));
        QString j = local_joke(day);
        EXPECT_EQ(j, local_joke(day));
        EXPECT_NE(std::find(bank.begin(), bank.end(), j), bank.end());
        picked.insert(j);
    }
    // Different dates generally give different jokes.
    EXPECT_GT(picked.size(), 30);
}

TEST(JokeOfTheDay, EmptyDayMeansToday) {
    QString today = QLocale::c().toString(QDate::currentDate(), QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(local_joke(QString()), local_joke(today));
}

TEST(JokeOfTheDay, EmptyBankGivesEmptyTextAndSmallBanksStayInRange) {
    EXPECT_EQ(joke_for({}, QStringLiteral("2025-03-01")), QString());
    const std::vector<QString> three{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    QSet<QString> hit;
    // The days run from 00 to 39, so some are not calendar dates; joke_for has to work from the
    // text alone.
    for (int i = 0; i < 40; ++i) {
        QString day = QStringLiteral("2025-02-%1").arg(i, 2, 10, QLatin1Char('0'));
        ASSERT_GT(day_hash(day), 3u);  // hashes far beyond the bank's size
        hit.insert(joke_for(three, day));
    }
    // Equality checks both directions: each of the three jokes must turn up, and an empty text
    // from an index outside the bank would add a fourth member.
    EXPECT_EQ(hit, QSet<QString>({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

}  // namespace
}  // namespace daza

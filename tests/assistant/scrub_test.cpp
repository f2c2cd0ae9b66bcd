// What the assistant page lets out of the program: the text filter and the state snapshot.
#include "assistant/assistant_page.h"
#include "base/text.h"

#include <gtest/gtest.h>

using namespace daza;

namespace {

struct ScrubCase {
    const char* name;
    QString raw;
    QString want;
};

TEST(Scrub, WithholdsWholeValuesThatLookLikeSecrets) {
    // Longer than the 180 characters that scrub() lets through, so only the cut applies here.
    const QString plain200 = QString(200, QLatin1Char('x'));
    // The link starts right after the 180th character. The cut takes it away, and what remains is
    // expected to pass, so only text that would really be let out counts against it.
    const QString bad_late = QString(180, QLatin1Char('y')) + QStringLiteral(" vless://x");
    // 175 letters plus 16 hex digits: the cut at 180 leaves just 01234 of the run, 5 digits, too
    // few to be withheld.
    const QString hex_late = QString(175, QLatin1Char('z')) + QStringLiteral("0123456789abcdef");
    // An empty want beside a non-empty raw means the whole text is withheld, not just the bad
    // part. The words match in either case (CONFIG, Token), while text that passes keeps its own
    // case.
    const ScrubCase cases[] = {
        {"capital config", QStringLiteral("bad CONFIG here"), QString()},
        {"a link", QStringLiteral("see https://x.test"), QString()},
        {"a vless link", QStringLiteral("vless://uuid@host:443"), QString()},
        {"token word", QStringLiteral("my Token expired"), QString()},
        {"15 hex digits kept", QStringLiteral("id 0123456789abcde end"), QStringLiteral("id 0123456789abcde end")},
        {"16 hex digits", QStringLiteral("id 0123456789abcdef end"), QString()},
        {"16 hex digits upper case", QStringLiteral("ABCDEF0123456789"), QString()},
        {"200 plain characters cut to 180", plain200, QString(180, QLatin1Char('x'))},
        {"bad word after 180 kept", bad_late, QString(180, QLatin1Char('y'))},
        {"hex run crossing 180 kept", hex_late, first_chars(hex_late, 180)},
        {"empty", QString(), QString()},
        {"plain case kept", QStringLiteral("Timed Out"), QStringLiteral("Timed Out")},
    };
    for (const auto& c : cases) EXPECT_EQ(scrub(c.raw), c.want) << c.name;
}

TEST(Scrub, CountsCodePointsNotUtf16Units) {
    // 200 characters outside the basic plane: 180 of them are kept whole.
    QString wide;
    // Each of these takes two UTF-16 units, so the text has 400 units. A cut by units would keep
    // 90 characters, not 180.
    for (int i = 0; i < 200; ++i) wide += QString::fromUcs4(U"\U0001F600", 1);
    EXPECT_EQ(char_count(scrub(wide)), 180);
}

TEST(SafeState, FieldsAreFilteredAndCut) {
    const Json s = safe_state(QStringLiteral("Daza"), true, QString(), QStringLiteral("12345678901"),
                              QString(300, QLatin1Char('r')));
    // Comparing the dumps also checks the order of the keys, which Json keeps, and that connected
    // stays a boolean. The 11 digits of the volume pass because the run is shorter than 16.
    EXPECT_EQ(s.dump(), Json({{"screen", "Daza"},
                              {"connected", true},
                              {"server", ""},
                              {"volume", "12345678901"},
                              {"last_error", std::string(180, 'r')}})
                            .dump());

    // Screen and server have a shorter limit than last_error: 60 and 50 characters both come out
    // as 40.
    const Json long_screen = safe_state(QString(60, QLatin1Char('s')), false, QString(50, QLatin1Char('v')),
                                        QStringLiteral("1234567890123456"), QStringLiteral("vless://k@h"));
    EXPECT_EQ(long_screen["screen"], std::string(40, 's'));
    EXPECT_EQ(long_screen["server"], std::string(40, 'v'));
    EXPECT_EQ(long_screen["volume"], "");  // 16 decimal digits are hex digits too
    EXPECT_EQ(long_screen["last_error"], "");
    EXPECT_EQ(long_screen["connected"], false);
}

}  // namespace

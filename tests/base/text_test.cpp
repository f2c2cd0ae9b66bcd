/*
 * Exercises the text helpers: cuts by code point, the head of a JSON value, white space, two
 * Base64 decoders, percent and UTF-8 decoding, placeholders, whole numbers and floor division. The
 * tests share no state, and most walk a table that names or prints the failing row. Two of them
 * measure processor time instead, so that a short cut from a huge text stays cheap.
 */
#include "base/json_text.h"
#include "base/text.h"

#include "cpu_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

using namespace daza;

TEST(CodePoints, CutsNeverSplitAnEmoji) {
    // The emoji takes two UTF-16 units, so s holds four units but three characters. A cut counted
    // in units would keep "a" and half of the pair.
    QString s = QString::fromUtf8(u8"a\U0001F600b");
    EXPECT_EQ(char_count(s), 3);
    EXPECT_EQ(first_chars(s, 2), QString::fromUtf8(u8"a\U0001F600"));
    EXPECT_EQ(last_chars(s, 2), QString::fromUtf8(u8"\U0001F600b"));
    EXPECT_EQ(first_chars(s, 0), QString());
    EXPECT_EQ(first_chars(s, 10), s);
}

TEST(CodePoints, LoneSurrogatesAndEdgesTable) {
    const QChar high(0xD83D), low(0xDE00);
    const QString smile = QString::fromUtf8(u8"\U0001F600");
    // A lone surrogate comes out of a cut as U+FFFD. A text no longer than the cut is returned
    // untouched, lone surrogate included, which the last row of the table pins down.
    const QString bad(QChar(0xFFFD));
    struct Case {
        const char* name;
        QString text;
        int count;
        int n;
        QString first, last;
    };
    // In the row with two highs, the units are high, high, low, x. The first high has no partner
    // and counts alone, the next two form the emoji, and x is the third character. The first two
    // characters are therefore U+FFFD and the emoji, the last two the emoji and x.
    const std::vector<Case> cases = {
        {"empty", QString(), 0, 3, QString(), QString()},
        {"a pair at the cut stays whole", QStringLiteral("ab") + smile + QStringLiteral("cd"), 5, 3,
         QStringLiteral("ab") + smile, smile + QStringLiteral("cd")},
        {"a lone high surrogate is one character", QStringLiteral("a") + high + QStringLiteral("bc"), 4, 2,
         QStringLiteral("a") + bad, QStringLiteral("bc")},
        {"a lone low surrogate is one character", QStringLiteral("ab") + low + QStringLiteral("c"), 4, 2,
         QStringLiteral("ab"), bad + QStringLiteral("c")},
        {"two highs before a low make one lone and one pair", QString(high) + high + low + QStringLiteral("x"), 3,
         2, bad + smile, smile + QStringLiteral("x")},
        {"a text as long as the cut comes back as it is", QString(high) + QStringLiteral("a"), 2, 2,
         QString(high) + QStringLiteral("a"), QString(high) + QStringLiteral("a")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(char_count(c.text), c.count) << c.name;
        EXPECT_EQ(first_chars(c.text, c.n), c.first) << c.name;
        EXPECT_EQ(last_chars(c.text, c.n), c.last) << c.name;
        // A negative count gives an empty text, as zero does.
        EXPECT_EQ(first_chars(c.text, -1), QString()) << c.name;
        EXPECT_EQ(last_chars(c.text, 0), QString()) << c.name;
    }
}

// A service text of megabytes shown as a line of 180 characters: the cut reads no further than
// it keeps, so a sync that carries one does not hold the window.
TEST(CodePoints, CuttingAHugeTextCostsWhatTheCutKeeps) {
    // Twenty characters repeated 200,000 times make 4,000,000 units, and the emoji's pair adds
    // two, which is what carries the size over the bound asserted next.
    const QString huge = QStringLiteral("News from the desk. ").repeated(200000) + QString::fromUtf8(u8"\U0001F600");
    ASSERT_GT(huge.size(), 4000000);
    test::CpuClock cpu;
    // If each round read the whole text even once, 200 rounds at 20 ms would take 4 seconds, eight
    // times the limit set below.
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(char_count(first_chars(huge, 180)), 180);
        ASSERT_EQ(last_chars(huge, 2), QStringLiteral(" ") + QString::fromUtf8(u8"\U0001F600"));
    }
    // Reading the whole text into code points takes some 20 ms a time.
    EXPECT_LT(cpu.elapsed(), 500);
}

// A value's text cut for a line reads the same as its whole text cut, whatever the letters.
TEST(TextHead, ReadsAsTheWholeTextCutTable) {
    const std::string persian = "\xD8\xAE\xD8\xA8\xD8\xB1";         // three two-byte letters
    const std::string emoji = "\xF0\x9F\x98\x80";                     // one four-byte character
    const std::string broken = "\xFF\xC3";                           // a stray byte, a cut letter
    struct Case {
        const char* name;
        Json value;
        int n;
    };
    // The mixed row asks for three characters: "ab" and the emoji, which are six bytes. A cut
    // after three bytes would stop behind the emoji's first byte. The number and the object have
    // no text of their own and are cut from what text_form makes of them.
    const std::vector<Case> cases = {
        {"short text", "abc", 10},
        {"Latin cut", std::string(5000, 'a'), 180},
        {"Persian cut", [&] { std::string s; for (int i = 0; i < 400; ++i) s += persian; return s; }(), 180},
        {"emoji cut", [&] { std::string s; for (int i = 0; i < 400; ++i) s += emoji; return s; }(), 180},
        {"bytes that are no letters", [&] { std::string s; for (int i = 0; i < 400; ++i) s += broken + "x"; return s; }(),
         180},
        {"mixed, cut inside an emoji's bytes", "ab" + emoji + persian + std::string(100, 'z'), 3},
        {"a number", 123456789, 4},
        {"an object", Json{{"a", "b"}}, 5},
        {"nothing asked", "abc", 0},
    };
    for (const Case& c : cases) {
        // The expected side takes the long way: the value's full text, decoded as a whole, then
        // cut. Both ways must also agree on how many replacement characters broken bytes turn
        // into, or the cut would fall at a different place.
        EXPECT_EQ(text_head(c.value, c.n), first_chars(qs(text_form(c.value)), c.n)) << c.name;
    }
}

TEST(TextHead, AHugeTextIsReadNoFurtherThanTheCut) {
    std::string news;
    while (news.size() < 16000000) news += "News from the desk. ";
    const Json value = news;
    test::CpuClock cpu;
    // The text is plain ASCII, so 180 characters are also 180 units and size() can be compared
    // directly. Decoding it whole in each round would take about 200 × 30 ms = 6 seconds.
    for (int i = 0; i < 200; ++i) ASSERT_EQ(text_head(value, 180).size(), 180);
    // Decoding the whole text takes some 30 ms a time.
    EXPECT_LT(cpu.elapsed(), 300);
}

TEST(WhiteSpace, TrimAndFoldUseTheWholeSet) {
    // Besides tab and space, the set holds the separator U+001C, the ideographic space U+3000 and
    // the no-break space U+00A0.
    QString ws = QString::fromUtf8("\x1c\t ") + QChar(0x3000) + QChar(0xA0);
    EXPECT_EQ(trim_ws(ws + QStringLiteral("a b") + ws), QStringLiteral("a b"));
    // Folding drops the runs at both ends and turns the inner one, five characters long, into a
    // single plain space.
    EXPECT_EQ(fold_ws(ws + QStringLiteral("a") + ws + QStringLiteral("b") + ws), QStringLiteral("a b"));
    // Zero-width characters are not white space.
    QString zw = QString(QChar(0x200C)) + QStringLiteral("a");
    EXPECT_EQ(trim_ws(zw), zw);
    EXPECT_EQ(strip_all_ws(QStringLiteral(" a\tb\n")), QStringLiteral("ab"));
}

// The lenient decoder skips characters outside the standard alphabet, "-" and "_" included, and an
// "=" that does not complete a group: in "YW=Jj" the lone "=" is passed over and the four letters
// give "abc". In "QQ==QUJD" the padding completes the group, so decoding ends there with "A".
// Letters left in an open group, as in "YWJ", make the whole text fail.
TEST(Base64, LenientDecoderTable) {
    struct Case {
        const char* in;
        const char* out;  // nullptr: fails
    } cases[] = {
        {"YWJj", "abc"},       {"YWJ", nullptr},      {"Y", nullptr},          {"YWJjZA", nullptr},
        {"YW=Jj", "abc"},      {"Y=WJj", "abc"},      {"YWJj=ZGVm", "abcdef"}, {"YWJj\nZA==", "abcd"},
        {"QQ==QUJD", "A"},     {"QQ=", nullptr},      {"====", ""},            {"YWJj-_", "abc"},
        {"YWJ=", "ab"},
    };
    for (const auto& c : cases) {
        auto r = b64_lenient(QString::fromUtf8(c.in));
        if (!c.out) {
            EXPECT_FALSE(r.has_value()) << c.in;
        } else {
            ASSERT_TRUE(r.has_value()) << c.in;
            // The expected bytes are read as a C string, so a row cannot expect a zero byte.
            EXPECT_EQ(*r, QByteArray(c.out)) << c.in;
        }
    }
    // A character outside ASCII is not skipped like other strangers: it fails the text, even
    // behind finished padding.
    EXPECT_FALSE(b64_lenient(QString::fromUtf8(u8"é")).has_value());
    EXPECT_FALSE(b64_lenient(QString::fromUtf8(u8"QQ==é")).has_value());
    EXPECT_EQ(pad_b64(QStringLiteral("YWJ")), QStringLiteral("YWJ="));
    EXPECT_EQ(pad_b64(QStringLiteral("YWJj")), QStringLiteral("YWJj"));
}

// The loose decoder reads "-" and "_" as "+" and "/" and adds missing padding by length. "YW Jj
// YQ" has eight characters with its spaces, so nothing is added and its last group stays open.
// With four trailing spaces "YWJjYQ" has ten, gets two "=" and gives "abca". Dropping the breaks
// first makes the length count letters only.
TEST(Base64, LooseDecoderReadsUrlSafeAndUnpaddedTextLikeStandard) {
    struct Case {
        const char* in;
        bool drop_breaks;
        const char* out;  // nullptr: fails
    } cases[] = {
        {"YWJj", false, "abc"},        {"YWI", false, "ab"},          {"YQ", false, "a"},
        {"Y", false, nullptr},         {"-_-_", false, "\xfb\xff\xbf"}, {"+/+/", false, "\xfb\xff\xbf"},
        {"YWJj-_8", false, "abc\xfb\xff"},
        // Breaks count for the padding unless they are dropped.
        {"YW Jj YQ", false, nullptr},  {"YWJjYQ    ", false, "abca"}, {"YW\r\nJjYQ", true, "abca"},
        {"YW Jj\tYQ", true, "abca"},   {"YQ==YWJj", true, "a"},       {"YQ=\n=", true, "a"},
        {"YW*JjYQ", true, nullptr},    {"", true, ""},
    };
    for (const auto& c : cases) {
        auto r = b64_loose(QString::fromUtf8(c.in), c.drop_breaks);
        if (!c.out) {
            EXPECT_FALSE(r.has_value()) << c.in;
        } else {
            ASSERT_TRUE(r.has_value()) << c.in;
            EXPECT_EQ(*r, QByteArray(c.out)) << c.in;
        }
    }
    EXPECT_FALSE(b64_loose(QString::fromUtf8(u8"YQ==é"), true).has_value());
}

TEST(PercentCoding, DecodeKeepsBrokenEscapesAndDecodesUtf8) {
    EXPECT_EQ(percent_decode(QStringLiteral("pa%3Ass")), QStringLiteral("pa:ss"));
    EXPECT_EQ(percent_decode(QStringLiteral("%D8%B3")), QString(QChar(0x0633)));
    EXPECT_EQ(percent_decode(QStringLiteral("100%")), QStringLiteral("100%"));
    EXPECT_EQ(percent_decode(QStringLiteral("%zz")), QStringLiteral("%zz"));
    EXPECT_EQ(percent_decode(QStringLiteral("a+b")), QStringLiteral("a+b"));
    // Plus signs must become spaces before the escapes are decoded; the other way round, the plus
    // from %2B would turn into a space too.
    EXPECT_EQ(percent_decode(QStringLiteral("a+b%2B"), true), QStringLiteral("a b+"));
    EXPECT_EQ(percent_decode(QStringLiteral("%ff")), QString(QChar(0xFFFD)));
    // The slashes are escaped, so the text stays one segment of a path, while the dots are left as
    // they are.
    EXPECT_EQ(path_segment(QStringLiteral("../x y/")), QStringLiteral("..%2Fx%20y%2F"));
}

// A sequence that starts well and breaks off gives one replacement: E0 A4 could still become a
// letter. C0 can start nothing, so C0 AF gives two. ED may not be followed by A0, so ED A0 80
// falls apart into three.
TEST(Utf8, EachMaximalInvalidSubpartBecomesOneReplacement) {
    const QChar R(0xFFFD);
    struct Case {
        QByteArray in;
        QString out;
    } cases[] = {
        {QByteArray("a\xE0\xA4"), QStringLiteral("a") + R},
        {QByteArray("\xE0\xA4z"), QString(R) + QStringLiteral("z")},
        {QByteArray("\xFF\xFE"), QString(R) + R},
        {QByteArray("\xC0\xAF"), QString(R) + R},
        {QByteArray("\xED\xA0\x80"), QString(R) + R + R},
        {QByteArray("\xF0\x9F\x98\x80"), QString::fromUtf8("\xF0\x9F\x98\x80")},
        {QByteArray("\xF0\x9F\x98"), QString(R)},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_utf8(c.in), c.out) << c.in.toHex().constData();
    // The escapes are gathered into bytes before decoding; taken one at a time, they would give
    // two replacements.
    EXPECT_EQ(percent_decode(QStringLiteral("%E0%A4")), QString(R));
}

TEST(Placeholders, FilledInOnePass) {
    QMap<QString, QString> v{{QStringLiteral("place"), QStringLiteral("{mag}")}, {QStringLiteral("mag"), QStringLiteral("5")}};
    // The text put in for {place} is itself "{mag}" and must not be filled again. A name missing
    // from the map keeps its braces.
    EXPECT_EQ(fill(QStringLiteral("{mag} at {place} {none}"), v), QStringLiteral("5 at {mag} {none}"));
}

TEST(Numbers, WholeNumberTextSaturatesInsteadOfOverflowing) {
    struct Case {
        QString in;
        std::optional<long long> out;
    } cases[] = {
        {QStringLiteral(" +12 "), 12},
        {QStringLiteral("-3"), -3},
        {QString::fromUtf8(u8"٤٤٣"), 443},
        {QStringLiteral("1e3"), std::nullopt},
        {QStringLiteral("12.0"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("+"), std::nullopt},
        {QStringLiteral("--1"), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(whole_number(c.in), c.out) << c.in.toStdString();
    // Thirty nines lie far beyond the 64-bit limit of about 9.2e18. The value it settles on is
    // left open; only the sign and a size beyond 1e17 are required.
    auto huge = whole_number(QStringLiteral("999999999999999999999999999999"));
    ASSERT_TRUE(huge.has_value());
    EXPECT_GT(*huge, 100000000000000000LL);  // stays large and positive: no wrap-around
    auto neg = whole_number(QStringLiteral("-999999999999999999999999999999"));
    ASSERT_TRUE(neg.has_value());
    EXPECT_LT(*neg, -100000000000000000LL);
}

// The built-in operators round toward zero: -49 / 2 is -24 and -1 % 12 is -1. The floor versions
// give -25 and 11, so a month counted back from the first lands on the last.
TEST(Numbers, FloorDivisionRoundsDown) {
    EXPECT_EQ(floor_div(-49, 2), -25);
    EXPECT_EQ(floor_div(49, 2), 24);
    EXPECT_EQ(floor_mod(-1, 12), 11);
    EXPECT_EQ(floor_mod(13, 12), 1);
}

// A hand-edited setting can hold any 64-bit number: the ends of the range stay defined
// (UBSan reports an overflow here otherwise).
TEST(Numbers, FloorDivisionAndModuloAtTheEndsOfTheRange) {
    constexpr std::int64_t lo = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t a, b, div, mod;
    } cases[] = {
        {lo, 12, -768614336404564651LL, 4},
        {lo + 1, 12, -768614336404564651LL, 5},
        {hi, 12, 768614336404564650LL, 7},
        {lo, -12, 768614336404564650LL, -8},
        {hi, -12, -768614336404564651LL, -5},
        {lo, hi, -2, hi - 1},
        {lo, -1, hi, 0},
        {lo, 1, lo, 0},
        {-1, lo, 0, -1},
    };
    // The remainder takes the sign of the divisor, and div * b + mod gives a back: for lo and hi,
    // -2 * hi + (hi - 1) is -hi - 1, which is lo. The exception is lo / -1, whose true quotient is
    // hi + 1; it is held at hi with remainder 0.
    for (const Case& c : cases) {
        EXPECT_EQ(floor_div(c.a, c.b), c.div) << c.a << " / " << c.b;
        EXPECT_EQ(floor_mod(c.a, c.b), c.mod) << c.a << " % " << c.b;
    }
}

TEST(Console, AsciiEscapeTable) {
    // The escape's width follows the code point: two hex digits for é, four for the Arabic letter,
    // eight for the emoji beyond the 16-bit range.
    EXPECT_EQ(ascii_escape(QString::fromUtf8(u8"aé س \U0001F600")), "a\\xe9 \\u0633 \\U0001f600");
}

#include "base/values.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

using namespace daza;

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }
QString ch(char32_t c) { return QString::fromUcs4(&c, 1); }
}  // namespace

TEST(DigitsAscii, PersianAndArabicIndicBecomeAscii) {
    EXPECT_EQ(digits_ascii(u(u8"۱۲۳")), u("123"));
    EXPECT_EQ(digits_ascii(u(u8"١٢٣")), u("123"));
    EXPECT_EQ(digits_ascii(u(u8"a۵b")), u("a5b"));
    EXPECT_EQ(digits_ascii(u(u8"۰۹٠٩")), u("0909"));
    EXPECT_EQ(digits_ascii(QString()), u(""));
    // Other scripts' digits are left alone here (only the two the users type).
    EXPECT_EQ(digits_ascii(u(u8"१२")), u(u8"१२"));
}

TEST(CleanId, Table) {
    const QString zwnj = ch(0x200C), rlm = ch(0x200F), zwsp = ch(0x200B), nbsp = ch(0x00A0);
    const QString bom = ch(0xFEFF), lri = ch(0x2066), rlo = ch(0x202E);
    struct Case {
        QString in, out;
    } cases[] = {
        {u(" @ @ali_reza "), u("ali_reza")},
        {u(u8"@۱۲۳"), u("123")},
        {u("Ali Reza"), u("AliReza")},
        {u("a@b"), u("a@b")},
        {u("ali") + zwnj + u("_r") + rlm, u("ali_r")},
        {zwsp + u("@ali"), u("ali")},
        {nbsp + u("@ali"), u("ali")},
        {bom + lri + u("@ali") + rlo, u("ali")},
        {u("@"), u("")},
        {u("@ @"), u("")},
        {u("@@@ \t@x"), u("x")},
        {u("\x1c@x\x1f"), u("x")},  // the separators count as white space
        {u(u8"a\u3000b\u2028c"), u("abc")},
        {QString(), u("")},
        {QString(50, QLatin1Char('a')), QString(40, QLatin1Char('a'))},
        // Cut by characters, never through an emoji's surrogate pair.
        {QString(39, QLatin1Char('a')) + u(u8"\U0001F600bcd"), QString(39, QLatin1Char('a')) + u(u8"\U0001F600")},
    };
    for (const auto& c : cases) EXPECT_EQ(clean_id(c.in), c.out) << c.in.toStdString();
}

TEST(LooksValid, Table) {
    struct Case {
        QString in;
        bool ok;
    } cases[] = {
        {u(""), false},
        {QString(), false},
        {u("a.b-c_d+e"), true},
        {u("..."), true},
        {u("+"), true},
        {QString(32, QLatin1Char('a')), true},
        {QString(33, QLatin1Char('a')), false},
        {u("ali reza"), false},
        {u("a@b"), false},
        {u(u8"علی"), false},
        {u(u8"ﬁx"), false},  // a ligature letter
        {u("Z9"), true},
        {u(u8"é"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(looks_valid(c.in), c.ok) << c.in.toStdString();
}

TEST(LooksValid, EveryLongCleanedIdIsInvalid) {
    for (int n = 33; n <= 40; ++n) {
        QString id = clean_id(QString(n, QLatin1Char('x')));
        EXPECT_EQ(id.size(), n);
        EXPECT_FALSE(looks_valid(id)) << n;
    }
}

TEST(CountGold, Table) {
    struct Case {
        QString in;
        std::int64_t out;
    } cases[] = {
        {u(""), 0},
        {QString(), 0},
        {u(u8"۱۲"), 12},
        {u(u8"١٢"), 12},
        {u("1,500"), 1500},
        {u(u8"۱٬۵۰۰"), 1500},
        {u(" 1 500 "), 1500},
        {u("007"), 7},
        {u("123456789"), 123456789},
        {u(u8"\u200E۱۲\u200E"), 12},  // marks pasted in with the number
        // Anything but digits and thousands marks: no amount, not the digits picked out.
        {u("abc"), 0},
        {u("1O0"), 0},
        {u("5e3"), 0},
        {u("0x10"), 0},
        {u("12 gold"), 0},
        {u("+3"), 0},
        {u(u8"९९"), 0},  // digits of scripts the program does not show
        {u(u8"\U0001D7D9"), 0},  // a mathematical digit outside the BMP
        // Not whole amounts: never turned into a different number.
        {u("2.5"), 0},
        {u(u8"۲٫۵"), 0},
        {u("2/5"), 0},
        {u(u8"۲/۵"), 0},
        {u(u8"۲⁄۵"), 0},
        {u("2,5"), 0},
        {u(u8"۲،۵"), 0},
        {u("1,5000"), 0},
        {u("1,50"), 0},
        {u("1, 500"), 0},
        {u("1500,"), 0},
        {u("1,500,000"), 1500000},
        {u(u8"۱،۵۰۰"), 1500},
        {u("-5"), 0},
        {u(u8"−5"), 0},
        {u("12345678901"), 0},
        {u("1234567890"), 0},
        // A digit that is not a decimal digit spoils the amount.
        {u(u8"²5"), 0},
        {u(u8"①"), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(count_gold(c.in), c.out) << c.in.toStdString();
}

// What the service sends as a price or a balance: a whole amount in any of the forms a
// service writes numbers in, and nothing for a value that is not one.
TEST(ReceivedAmount, Table) {
    struct Case {
        Json in;
        std::optional<std::int64_t> out;
    };
    const std::vector<Case> cases = {
        {Json(120000), 120000},
        {Json(0), 0},
        {Json(120000.0), 120000},
        {Json(12e3), 12000},
        {Json("120000"), 120000},
        {Json("120000.0"), 120000},
        {Json("12e3"), 12000},
        {Json(" 120000 "), 120000},
        {Json("120,000"), 120000},
        {Json(u8"۱۲۰٬۰۰۰"), 120000},
        {Json(u8"۱۲۰۰۰۰"), 120000},
        {Json(u8"١٢٠٠٠٠"), 120000},
        {Json(1000000000000000LL), 1000000000000000LL},
        {Json(120000.5), 120000},  // a fraction of a toman is not shown
        {Json("90000.7"), 90000},
        // Not an amount: shown as nothing rather than raw.
        {Json(1e30), std::nullopt},
        {Json("1e30"), std::nullopt},
        {Json(1000000000000001LL), std::nullopt},
        {Json(std::numeric_limits<std::uint64_t>::max()), std::nullopt},
        {Json(-5), std::nullopt},
        {Json("-5"), std::nullopt},
        {Json("12,00"), std::nullopt},
        {Json("120000 toman"), std::nullopt},
        {Json("0x10"), std::nullopt},
        {Json("NaN"), std::nullopt},
        {Json(""), std::nullopt},
        {Json(true), std::nullopt},
        {Json(), std::nullopt},
        {Json::array({1}), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(received_amount(c.in), c.out) << c.in.dump();
    EXPECT_EQ(received_amount(nullptr), std::nullopt);
}

TEST(NumOf, Table) {
    struct Case {
        Json in;
        std::int64_t fallback, out;
    } cases[] = {
        {Json(), 0, 0},
        {Json(), 7, 7},
        {Json(""), 7, 7},
        {Json("abc"), 7, 7},
        {Json::array({1}), 7, 7},
        {Json::object({{"a", 1}}), 7, 7},
        {Json("nan"), 7, 7},
        {Json("inf"), 7, 7},
        {Json("-Infinity"), 7, 7},
        {Json("1e400"), 7, 7},
        {Json(" 42 "), 0, 42},
        {Json("\t+42\n"), 0, 42},
        {Json("12.9"), 0, 12},
        {Json("-3.9"), 0, -3},
        {Json("1e3"), 0, 1000},
        {Json(".5"), 7, 0},
        {Json("5."), 7, 5},
        {Json("1e-400"), 7, 0},
        {Json("1e"), 7, 7},
        {Json("0x10"), 7, 7},
        {Json("12abc"), 7, 7},
        {Json(true), 0, 1},
        {Json(false), 7, 0},
        {Json("x"), -1, -1},
        {Json(12.9), 0, 12},
        {Json(-3.9), 0, -3},
        {Json(250), 0, 250},
        {Json(1e300), 0, std::numeric_limits<std::int64_t>::max()},
        {Json(-1e300), 0, std::numeric_limits<std::int64_t>::min()},
        // Whole numbers pass through a double: exact up to 2^53.
        {Json(std::int64_t(9007199254740993LL)), 0, 9007199254740992LL},
        {Json(std::int64_t(1718000000123LL)), 0, 1718000000123LL},
    };
    for (const auto& c : cases) EXPECT_EQ(num_of(c.in, c.fallback), c.out) << c.in.dump();
    EXPECT_EQ(num_of(nullptr, 9), 9);
}

TEST(DaysLeft, Table) {
    const std::int64_t now = 1750000000;  // a fixed clock
    struct Case {
        Json until;
        std::int64_t out;
    } cases[] = {
        {Json(), -1},
        {Json(""), -1},
        {Json("2025-01-01"), -1},
        {Json(0), -1},
        {Json(-5), -1},
        {Json(now - 3600), 0},
        {Json(now + 86399), 0},
        {Json(now + 86400), 1},
        {Json((now + 86400) * 1000), 1},
        {Json((now + 86400) * 1000 + 999), 1},
        {Json(std::to_string(now + 10 * 86400)), 10},
        {Json(double(now + 2 * 86400) + 0.9), 2},
    };
    for (const auto& c : cases) EXPECT_EQ(days_left(c.until, now), c.out) << c.until.dump();

    // Exactly 10,000,000,000 is still seconds: far in the future, not back in 1970.
    EXPECT_EQ(days_left(Json(10000000000LL), now), (10000000000LL - now) / 86400);
    EXPECT_EQ(days_left(Json(10000000001LL), now), 0);  // milliseconds: 10,000,000 s, long gone
}

TEST(DaysLeft, ReadsTheRealClock) {
    std::int64_t now = QDateTime::currentSecsSinceEpoch();
    EXPECT_EQ(days_left(Json(now + 3 * 86400 + 600)), 3);
}

TEST(MonthStamp, YearAndTwoDigitMonth) {
    EXPECT_EQ(month_stamp(QDate(2025, 1, 31)), u("2025-01"));
    EXPECT_EQ(month_stamp(QDate(2025, 12, 1)), u("2025-12"));
    EXPECT_EQ(month_stamp(QDate(987, 3, 1)), u("0987-03"));
    QDate today = QDate::currentDate();
    EXPECT_EQ(month_stamp(), month_stamp(today));
}

// The small widget helpers: the icon, rounded thumbnails, left-to-right pinning, labels.
#include "window/helpers.h"
#include "window/palette.h"
#include "lang/i18n.h"
#include "reading_side.h"

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace daza;

namespace {

bool near(QRgb a, const QColor& b, int tol) {
    return std::abs(qRed(a) - b.red()) <= tol && std::abs(qGreen(a) - b.green()) <= tol &&
           std::abs(qBlue(a) - b.blue()) <= tol;
}

// A picture whose every column (or row) has its own colour, so a shift of one pixel shows.
QPixmap gradient(int w, int h, bool along_x) {
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int i = along_x ? x : y;
            img.setPixel(x, y, qRgb(i % 256, (i * 7) % 256, 255 - i % 256));
        }
    return QPixmap::fromImage(img);
}

}  // namespace

TEST(AppIcon, IsAnInkDiscWithABrassRingAndAPaperLetter) {
    QImage img = app_icon().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(img.size(), QSize(64, 64));
    for (QPoint corner : {QPoint(0, 0), QPoint(63, 0), QPoint(0, 63), QPoint(63, 63)})
        EXPECT_EQ(qAlpha(img.pixel(corner)), 0) << corner.x() << "," << corner.y();
    EXPECT_TRUE(near(img.pixel(32, 4), QColor(BRASS), 12));  // the ring, top
    EXPECT_TRUE(near(img.pixel(32, 11), QColor(INK), 2));    // the disc above the letter
    bool paper = false;
    for (int y = 20; y < 46 && !paper; ++y)
        for (int x = 18; x < 46 && !paper; ++x) paper = near(img.pixel(x, y), QColor(PAPER), 6);
    EXPECT_TRUE(paper) << "no letter in the middle of the icon";
}

TEST(Rounded, CentresTheCoverWithTheOverhangRoundedDown) {
    struct Case {
        const char* name;
        QSize source;
        int size;
        QSize scaled;
        QPoint offset;  // where the scaled picture's top-left corner lands
    };
    const Case cases[] = {
        {"wide source", {300, 150}, 48, {96, 48}, {-24, 0}},
        {"tall source, odd overhang", {150, 300}, 49, {49, 98}, {0, -25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool wide = c.source.width() > c.source.height();
        QPixmap src = gradient(c.source.width(), c.source.height(), wide);
        QImage scaled = src.scaled(c.size, c.size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                            .toImage()
                            .convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(scaled.size(), c.scaled);

        QImage out = rounded(src, c.size, 10).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(out.size(), QSize(c.size, c.size));
        // Away from the rounded corners every pixel is the scaled picture's, shifted by the offset.
        for (int y = 10; y < c.size - 10; ++y)
            for (int x = 10; x < c.size - 10; ++x)
                ASSERT_EQ(out.pixel(x, y), scaled.pixel(x - c.offset.x(), y - c.offset.y())) << x << "," << y;
        for (QPoint corner : {QPoint(0, 0), QPoint(c.size - 1, 0), QPoint(0, c.size - 1),
                              QPoint(c.size - 1, c.size - 1), QPoint(1, 1)})
            EXPECT_EQ(qAlpha(out.pixel(corner)), 0) << corner.x() << "," << corner.y();
        EXPECT_EQ(qAlpha(out.pixel(c.size / 2, 0)), 255);
        EXPECT_EQ(qAlpha(out.pixel(0, c.size / 2)), 255);
    }
}

TEST(Rounded, NullSourceGivesATransparentSquare) {
    QImage out = rounded(QPixmap(), 32, 6).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(out.size(), QSize(32, 32));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(qAlpha(out.pixel(x, y)), 0);
}

TEST(PinLeft, TrimsAndMarksTheTextLeftToRight) {
    const QString lrm(QChar(0x200E));
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral(""), QString()},
        {QStringLiteral("  \t "), QString()},
        {QStringLiteral("  Shadmehr - Bi To  "), lrm + QStringLiteral("Shadmehr - Bi To")},
        {QStringLiteral(" \u0634\u0627\u062F "), lrm + QStringLiteral("\u0634\u0627\u062F")},
        {lrm + QStringLiteral("x"), lrm + lrm + QStringLiteral("x")},  // the mark is not white space
    };
    for (const auto& c : cases) EXPECT_EQ(_pin_left(c.in), c.out) << c.in.toStdString();
    EXPECT_TRUE(_pin_left(QString()).isEmpty());
}

namespace {

// The middle of each character's place when `text` is laid out as one right-to-left line,
// as the Persian interface lays out a label.
QVector<qreal> places_rtl(const QString& text) { return test::char_middles(text, Qt::RightToLeft); }

// Whether the characters at the given places inside `whole` stand from left to right on
// screen in the order given (the value reads as written).
bool reads_left_to_right(const QString& whole, const QString& value, const QList<QChar>& in_order) {
    const QVector<qreal> mid = places_rtl(whole);
    const int at = whole.indexOf(value);
    if (at < 0) return false;
    qreal last = -1e9;
    for (QChar c : in_order) {
        const int i = whole.indexOf(c, at);
        if (i < 0 || i >= at + value.size() || mid[i] <= last) return false;
        last = mid[i];
    }
    return true;
}

struct PersianScope {
    PersianScope() : was(lang()) { set_lang(QStringLiteral("fa")); }
    ~PersianScope() { set_lang(was); }
    QString was;
};

}  // namespace

TEST(KeepLtr, MarksOnBothSidesAndNothingForNothing) {
    EXPECT_EQ(keep_ltr(QStringLiteral("@ali")), QStringLiteral("\u200E@ali\u200E"));
    EXPECT_TRUE(keep_ltr(QString()).isEmpty());
}

// Left-to-right values inside Persian lines, laid out right to left: the card number keeps
// its groups in order (dashes or spaces), "50 GB" keeps its number before its unit, a Latin
// question keeps its "?" at its end and a remaining/total pair its order. Without the
// helper the same lines come out reversed, which is what the user saw.
TEST(LtrValue, ValuesReadAsWrittenInsidePersianLines) {
    PersianScope fa;
    const QString card_word = QString::fromUtf8(u8"کارت: ");
    const QString gig = QString::fromUtf8(u8"حجم ");
    struct Case {
        const char* what;
        QString before;
        QString value;
        QString after;
        QList<QChar> order;  // characters of the value, left to right as they must stand
    };
    const QList<Case> cases = {
        {"card number with dashes", card_word, QStringLiteral("6037-0000-1111-2222"), QString(),
         {QLatin1Char('6'), QLatin1Char('1'), QLatin1Char('2')}},
        {"card number with spaces", card_word, QStringLiteral("6037 0000 1111 2222"), QString(),
         {QLatin1Char('6'), QLatin1Char('1'), QLatin1Char('2')}},
        {"size and unit", gig, QStringLiteral("50 GB"), QString::fromUtf8(u8" مانده"),
         {QLatin1Char('5'), QLatin1Char('G')}},
        {"size alone on its line", QString(), QStringLiteral("50 GB"), QString(), {QLatin1Char('5'), QLatin1Char('G')}},
        {"a Latin question", QString(), QStringLiteral("what is my plan?"), QString(),
         {QLatin1Char('w'), QLatin1Char('n'), QLatin1Char('?')}},
        {"a Latin sentence", QString(), QStringLiteral("Card pay is offline."), QString(),
         {QLatin1Char('C'), QLatin1Char('f'), QLatin1Char('.')}},
        {"left and total", QString::fromUtf8(u8"حجم مانده حدود "), QString::fromUtf8(u8"۱۹.۵ / ۲۰.۰"),
         QString::fromUtf8(u8" گیگ"), {QChar(0x06F1), QLatin1Char('/'), QChar(0x06F2)}},
        {"a time", QString::fromUtf8(u8"ساعت "), QStringLiteral("12:30 PM"), QString(),
         {QLatin1Char('1'), QLatin1Char(':'), QLatin1Char('P')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString kept = ltr_value(c.value);
        EXPECT_TRUE(reads_left_to_right(c.before + kept + c.after, c.value, c.order));
        // The fault the helper mends.
        if (QString(c.what) != QLatin1String("a time")) {
            EXPECT_FALSE(reads_left_to_right(c.before + c.value + c.after, c.value, c.order));
        }
    }
    // Digits after a Latin word stay on the Persian side of it: "V2Ray · ۱۲ روز" reads
    // V2Ray first (rightmost), then the days.
    {
        const QString line = QChar(0x200F) + ltr_value(QStringLiteral("V2Ray")) + QString::fromUtf8(u8" · ۱۲ روز مانده");
        const QVector<qreal> mid = places_rtl(line);
        EXPECT_GT(mid[line.indexOf(QLatin1Char('V'))], mid[line.indexOf(QChar(0x06F1))]);
        const QString bare = QChar(0x200F) + QStringLiteral("V2Ray") + QString::fromUtf8(u8" · ۱۲ روز مانده");
        const QVector<qreal> bare_mid = places_rtl(bare);
        EXPECT_LT(bare_mid[bare.indexOf(QLatin1Char('V'))], bare_mid[bare.indexOf(QChar(0x06F1))]);
    }
    // A Persian value, and any value in the English interface, is left as it is.
    const QString persian = QString::fromUtf8(u8"بانک ملت");
    EXPECT_EQ(ltr_value(persian), persian);
    EXPECT_TRUE(ltr_value(QString()).isEmpty());
    set_lang(QStringLiteral("en"));
    EXPECT_EQ(ltr_value(QStringLiteral("50 GB")), QStringLiteral("50 GB"));
}

TEST(Label, WritesTheStandardStyleWithDefaultsAndGivenValues) {
    std::unique_ptr<QLabel> plain(label(QStringLiteral("Hello"), BRASS));
    EXPECT_EQ(plain->text(), QStringLiteral("Hello"));
    EXPECT_EQ(plain->parent(), nullptr);
    EXPECT_EQ(plain->styleSheet(), QStringLiteral("color:#C6A36A; font-family:'Segoe UI'; font-size:13px; "
                                                  "font-weight:400; background:transparent;"));
    EXPECT_FALSE(plain->wordWrap());

    std::unique_ptr<QLabel> custom(label(QStringLiteral("Title"), QStringLiteral("#E7E1D6"), 22,
                                         QStringLiteral("Georgia"), 600));
    EXPECT_EQ(custom->styleSheet(), QStringLiteral("color:#E7E1D6; font-family:'Georgia'; font-size:22px; "
                                                   "font-weight:600; background:transparent;"));
}

// The small widget helpers: the icon, rounded thumbnails, left-to-right pinning, labels.
#include "window/helpers.h"
#include "window/palette.h"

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

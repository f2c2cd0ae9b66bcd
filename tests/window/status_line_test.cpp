/*
 * Paints a StatusLine into an image and checks, from the pixels and from what the line reports,
 * that a text stands on the reading side of its layout direction and that a text too long for the
 * width loses its end but stays whole in the tooltip. Each check sets direction and size before
 * the text, then hands the line to paint(), whose image ink_columns() reduces to two column
 * numbers. Direction marks are taken out of the shown text before it is compared with the words
 * that were set.
 */
#include "window/status_line.h"

#include "support/ink.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <string>

using namespace daza;

namespace {

// The status line as painted: black text on a white ground.
QImage paint(StatusLine& line) {
    line.setStyleSheet(QStringLiteral("color:#000000; background:#ffffff; font-size:12px;"));
    line.ensurePolished();
    QImage img(line.size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so without the fill stray values could be taken for
    // ink.
    img.fill(Qt::white);
    line.render(&img);
    return img;
}

// The leftmost and rightmost columns that carry ink; {-1, -1} for none.
std::pair<int, int> ink_columns(const QImage& img) {
    int left = -1, right = -1;
    for (int x = 0; x < img.width(); ++x) {
        for (int y = 0; y < img.height(); ++y) {
            // Pixels close to white, such as pale smoothed edges of letters, do not count as ink.
            if (test::apart(img.pixelColor(x, y), Qt::white) > 100) {
                // Ink in columns 10, 11 and 15 gives {10, 15}: left is set once, right moves on
                // with each inked column.
                if (left < 0) left = x;
                right = x;
                break;
            }
        }
    }
    return {left, right};
}

QString without_marks(QString s) {
    s.remove(QChar(0x200E));
    s.remove(QChar(0x200F));
    return s;
}

}  // namespace

TEST(StatusLineSide, EveryResultStandsOnTheReadingSideOfItsInterface) {
    // The first text opens with a sign and a digit, which a right-to-left paragraph would order
    // differently from a left-to-right one.
    const QString texts[] = {QStringLiteral("+5 silver"), QStringLiteral("Payment failed: card declined"),
                             QString::fromUtf8("\xD9\xBE\xD8\xB1\xD8\xAF\xD8\xA7\xD8\xAE\xD8\xAA "
                                               "\xD8\xB4\xD8\xAF")};  // "پرداخت شد"
    for (const Qt::LayoutDirection dir : {Qt::RightToLeft, Qt::LeftToRight}) {
        for (const bool wrap : {true, false}) {
            for (const QString& text : texts) {
                SCOPED_TRACE(std::string(dir == Qt::RightToLeft ? "Persian window, " : "English window, ") +
                             (wrap ? "page status, " : "one line, ") + text.toStdString());
                StatusLine line;
                line.setLayoutDirection(dir);
                line.setWordWrap(wrap);
                line.resize(420, 24);
                line.setText(text);
                // The words as written, in their own order.
                EXPECT_EQ(without_marks(line.shown_text()), text);
                // Compared without stripping, so marks may appear in the shown text but not in
                // text().
                EXPECT_EQ(line.text(), text);
                const auto [left, right] = ink_columns(paint(line));
                // A blank image gives {-1, -1}, which would pass both left-to-right bounds below,
                // so the test stops here.
                ASSERT_GE(left, 0) << "nothing painted";
                if (dir == Qt::RightToLeft) {
                    // Of 420 pixels, the ink must start beyond column 210 and reach at least
                    // column 412.
                    EXPECT_GT(left, 420 / 2) << "the line stands at the far left";
                    EXPECT_GE(right, 420 - 8);
                } else {
                    EXPECT_LE(left, 8);
                    EXPECT_LT(right, 420 / 2);
                }
            }
        }
    }
}

TEST(StatusLineSide, ALongLineIsCutAtItsEndAndWholeInItsTooltip) {
    const QString longer = QStringLiteral(
        "Windows refused to change the proxy setting; your earlier proxy setting goes back when you disconnect.");
    for (const Qt::LayoutDirection dir : {Qt::RightToLeft, Qt::LeftToRight}) {
        SCOPED_TRACE(dir == Qt::RightToLeft ? "Persian window" : "English window");
        StatusLine line;
        line.setLayoutDirection(dir);
        line.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line.resize(200, 24);
        line.setText(longer);
        const QString shown = without_marks(line.shown_text());
        // The first words stay; the end gives way to an ellipsis.
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Windows refused"))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        EXPECT_EQ(line.tip(), longer);
        const auto [left, right] = ink_columns(paint(line));
        EXPECT_GE(left, 0);
        EXPECT_LT(right, 200);

        // A line that fits is shown whole, without a tooltip.
        line.setText(QStringLiteral("Disconnected"));
        EXPECT_EQ(without_marks(line.shown_text()), QStringLiteral("Disconnected"));
        // The line is the one just cut, so the long sentence's tooltip must have been dropped.
        EXPECT_EQ(line.tip(), QString());
    }
}

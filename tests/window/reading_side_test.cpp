// Lines of a label in the interface's reading order: where their characters stand on screen.
#include "window/reading_side.h"

#include "reading_side.h"

#include <gtest/gtest.h>

namespace daza {
namespace {

// The middle of each character of `text` on screen, laid out as a label of a right-to-left
// window lays it out (the first strong character decides the order, the window's side else).
QVector<qreal> middles(const QString& text) { return test::char_middles(text, Qt::RightToLeft); }

// In a right-to-left window every line of several takes the window's direction, and a Latin
// line keeps its own order from its first to its last character, brackets and signs at either
// end included; a Persian line reads from the right.
TEST(ReadingLines, ALatinLineKeepsItsOrderToItsLastCharacterInPersian) {
    test::PersianRightToLeft persian;
    struct Case {
        const char* what;
        QString line;
        QString first, last;  // the first and last visible characters, as the line is written
    } cases[] = {
        {"a closing bracket", QStringLiteral("Slow River (Live)"), QStringLiteral("S"), QStringLiteral(")")},
        {"an opening sign", QStringLiteral("@ali"), QStringLiteral("@"), QStringLiteral("i")},
        {"a closing full stop", QStringLiteral("Lumen & Co."), QStringLiteral("L"), QStringLiteral(".")},
        {"a trailing number sign", QStringLiteral("Track #"), QStringLiteral("T"), QStringLiteral("#")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The line stands first and last among others, which must not move its ends either.
        for (const QStringList& lines : {QStringList{c.line, QString::fromUtf8(u8"سطح ۳")},
                                         QStringList{QString::fromUtf8(u8"سطح ۳"), c.line}}) {
            const QString text = reading_lines(lines);
            // Each line by itself, as a label that wraps its words lays it out: it opens right to
            // left, whatever its letters.
            QString laid;
            for (const QString& part : text.split(QLatin1Char('\n'))) {
                EXPECT_TRUE(part.isRightToLeft()) << part.toStdString();
                if (part.contains(c.line)) laid = part;
            }
            ASSERT_FALSE(laid.isEmpty());
            const QVector<qreal> mid = middles(laid);
            const int first = laid.indexOf(c.first), last = laid.lastIndexOf(c.last);
            EXPECT_LT(mid[first], mid[last]) << c.line.toStdString();
            for (int i = first + 1; i <= last; ++i)
                EXPECT_LE(mid[i - 1], mid[i]) << c.line.toStdString() << " at " << i;
        }
    }
    // A Persian line reads from the right.
    const QString fa = reading_lines({QStringLiteral("@ali"), QString::fromUtf8(u8"سطح ۳")});
    const QVector<qreal> mid = middles(fa);
    EXPECT_GT(mid[fa.indexOf(QChar(0x0633))], mid[fa.indexOf(QChar(0x0637))]);
}

}  // namespace
}  // namespace daza

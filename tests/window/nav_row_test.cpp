// The sidebar row: clicks on release, and the colours it paints from the theme in use.
#include "lang/themes.h"
#include "window/nav_row.h"

#include <QColor>
#include <QEvent>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace daza;

namespace {

// Stands apart from the theme's own colours, so finding it inside a row's rectangle shows that the
// row painted nothing there.
const QColor SIDEBAR(QStringLiteral("#0E1014"));

// A sidebar column with its own background and one row in it, as the window stacks them.
struct Column {
    // Declared by value and given to the row as its parent, so destroying the column also deletes
    // the row; the raw pointer must not be deleted separately.
    QWidget column;
    NavRow* row;
    explicit Column(const QString& title, const QString& hint = QString(),
                    Qt::LayoutDirection dir = Qt::LeftToRight) {
        column.setAutoFillBackground(true);
        QPalette pal = column.palette();
        pal.setColor(QPalette::Window, SIDEBAR);
        column.setPalette(pal);
        column.setLayoutDirection(dir);
        column.resize(220, 60);
        row = new NavRow(title, hint, &column);
        // No layout is involved: the row keeps the height it chose for itself and gets a fixed
        // width of 220, which the pixel positions in the tests rely on.
        row->setGeometry(0, 0, 220, row->height());
    }
    // Grabs the column rather than the row, so places the row leaves unpainted show the sidebar
    // behind it. The row sits at 0,0, so image and row coordinates agree, and the common format
    // lets two shots be compared with ==.
    QImage shot() { return column.grab(row->geometry()).toImage().convertToFormat(QImage::Format_RGB32); }
};

// Sum of the three channel differences, from 0 to 765; #0E1014 against black gives 14 + 16 + 20 =
// 50.
int distance(QRgb a, const QColor& b) {
    return std::abs(qRed(a) - b.red()) + std::abs(qGreen(a) - b.green()) + std::abs(qBlue(a) - b.blue());
}

// The text colour in a band: the pixel that stands out most from the band's background.
QRgb ink_in(const QImage& img, QRect band, const QColor& background) {
    // Starting from the background, at distance 0, means a band without text returns the
    // background itself. Antialiased edges are blends of text and background, so the farthest
    // pixel comes closest to the true text colour.
    QRgb best = background.rgb();
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            if (distance(img.pixel(x, y), background) > distance(best, background)) best = img.pixel(x, y);
    return best;
}

// Rows (or columns) holding anything other than the background.
QRect inked_area(const QImage& img, QRect band, const QColor& background) {
    QRect area;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            if (distance(img.pixel(x, y), background) > 60) area |= QRect(x, y, 1, 1);
    return area;
}

void hover(QWidget* w, bool in) {
    // Sent straight to the widget and handled before the call returns, so no real pointer or event
    // loop is needed.
    QEvent e(in ? QEvent::Enter : QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
}

}  // namespace

TEST(NavRow, HeightFollowsTheHint) {
    NavRow plain(QStringLiteral("VPN"), QString());
    NavRow hinted(QStringLiteral("VPN"), QStringLiteral("tunnel"));
    EXPECT_EQ(plain.height(), 40);
    // Equal minimum and maximum make the height fixed, so a layout can neither stretch nor squeeze
    // the row.
    EXPECT_EQ(plain.minimumHeight(), 40);
    EXPECT_EQ(plain.maximumHeight(), 40);
    EXPECT_EQ(hinted.height(), 52);
    EXPECT_EQ(plain.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(plain.hasMouseTracking());
    EXPECT_EQ(plain.focusPolicy(), Qt::NoFocus);
}

TEST(NavRow, ClicksOnlyOnALeftReleaseInsideTheRow) {
    // Positions are in the row's own coordinates: at 220 x 40 the last pixel inside is 219,39, so
    // y 40 is already outside.
    const struct {
        const char* name;
        Qt::MouseButton button;
        QPoint at;
        int clicks;
    } cases[] = {
        {"left inside", Qt::LeftButton, {100, 20}, 1},
        {"left at the last pixel", Qt::LeftButton, {219, 39}, 1},
        {"right inside", Qt::RightButton, {100, 20}, 0},
        {"middle inside", Qt::MiddleButton, {100, 20}, 0},
        {"left dragged out to the right", Qt::LeftButton, {230, 20}, 0},
        {"left dragged out below", Qt::LeftButton, {100, 40}, 0},
        {"left dragged out above", Qt::LeftButton, {100, -3}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Column col(QStringLiteral("VPN"));
        QSignalSpy spy(col.row, &NavRow::clicked);
        // The press is inside the row in each case; only the button and the release point decide
        // the result.
        QTest::mousePress(col.row, c.button, Qt::NoModifier, QPoint(100, 20));
        EXPECT_EQ(spy.count(), 0) << "a press alone never clicks";
        QTest::mouseRelease(col.row, c.button, Qt::NoModifier, c.at);
        EXPECT_EQ(spy.count(), c.clicks);
    }
}

TEST(NavRow, PaintsIdleHoveredAndActiveFromTheThemeInUse) {
    themes::use(QStringLiteral("daza"));
    const DazaTheme& th = themes::current();
    Column col(QStringLiteral("VPN"));
    // Covers x 22 to 141 and y 8 to 31, which keeps the marker bar at the left edge from being
    // taken for text.
    const QRect title_band(22, 8, 120, 24);

    QImage idle = col.shot();
    // The point 150,5 lies to the right of the title band and above it, so it shows background
    // only.
    EXPECT_EQ(QColor(idle.pixel(150, 5)), SIDEBAR) << "an idle row paints no background";
    EXPECT_LE(distance(ink_in(idle, title_band, SIDEBAR), QColor(th.muted)), 24);

    hover(col.row, true);
    QImage hovered = col.shot();
    EXPECT_EQ(QColor(hovered.pixel(150, 5)), QColor(th.bg));
    EXPECT_EQ(QColor(hovered.pixel(0, 20)), QColor(th.bg)) << "no marker bar while only hovered";
    EXPECT_LE(distance(ink_in(hovered, title_band, QColor(th.bg)), QColor(th.muted)), 24);
    hover(col.row, false);
    EXPECT_EQ(col.shot(), idle);

    col.row->set_active(true);
    QImage active = col.shot();
    EXPECT_EQ(QColor(active.pixel(150, 5)), QColor(th.card));
    // The marker bar: 2 x 12 at the left edge, from y 14.
    for (int y : {14, 20, 25}) {
        EXPECT_EQ(QColor(active.pixel(0, y)), QColor(th.primary)) << y;
        EXPECT_EQ(QColor(active.pixel(1, y)), QColor(th.primary)) << y;
        EXPECT_EQ(QColor(active.pixel(2, y)), QColor(th.card)) << y;
    }
    // The bar is centred: (40 - 12) / 2 = 14, so its last row is 14 + 12 - 1 = 25, and 13 and 26
    // are the first rows outside it.
    EXPECT_EQ(QColor(active.pixel(0, 13)), QColor(th.card));
    EXPECT_EQ(QColor(active.pixel(0, 26)), QColor(th.card));
    EXPECT_LE(distance(ink_in(active, title_band, QColor(th.card)), QColor(th.text)), 24);

    hover(col.row, true);
    EXPECT_EQ(col.shot(), active) << "active wins over hovered";
}

TEST(NavRow, AThemeChangeShowsOnTheNextPaintWithoutAnyOtherCall) {
    themes::use(QStringLiteral("daza"));
    Column col(QStringLiteral("VPN"));
    col.row->set_active(true);
    QImage before = col.shot();

    // The row is told nothing here; the next grab renders it afresh, so this passes only if
    // colours are looked up while painting and not stored earlier.
    themes::use(QStringLiteral("snow_sapphire"));
    const DazaTheme& th = themes::current();
    QImage after = col.shot();
    EXPECT_NE(after, before);
    EXPECT_EQ(QColor(after.pixel(150, 5)), QColor(th.card));
    EXPECT_EQ(QColor(after.pixel(0, 20)), QColor(th.primary));
    EXPECT_LE(distance(ink_in(after, QRect(22, 8, 120, 24), QColor(th.card)), QColor(th.text)), 24);
    // The theme in use is shared by the whole process, so it is put back for whatever runs next.
    themes::use(QStringLiteral("daza"));
}

TEST(NavRow, TextSitsOnItsBaselinesWithTheHintAlwaysMuted) {
    themes::use(QStringLiteral("daza"));
    const DazaTheme& th = themes::current();

    Column plain(QStringLiteral("VPN"));
    QImage one = plain.shot();
    QRect title = inked_area(one, QRect(0, 0, 220, 40), SIDEBAR);
    // Capitals have no descenders, so their lowest pixels lie in the row just above the baseline:
    // 26 - 1 = 25.
    EXPECT_EQ(title.bottom(), 25) << "the title stands on the baseline at 26";
    EXPECT_GE(title.left(), 22);
    EXPECT_LE(title.left(), 24);

    Column hinted(QStringLiteral("VPN"), QStringLiteral("HINT"));
    hinted.row->set_active(true);
    QImage two = hinted.shot();
    const QColor card(th.card);
    EXPECT_EQ(QColor(two.pixel(0, 14)), QColor(th.primary));
    EXPECT_EQ(QColor(two.pixel(0, 37)), QColor(th.primary));
    // Here (52 - 24) / 2 = 14 again, and the last bar row is 14 + 24 - 1 = 37.
    EXPECT_EQ(QColor(two.pixel(0, 38)), card) << "a 52-pixel row has a 2 x 24 bar";
    // Both bands start at x 10 to skip the bar, and they split the row between the title and the
    // hint so each baseline is measured alone.
    QRect upper = inked_area(two, QRect(10, 0, 210, 26), card);
    QRect lower = inked_area(two, QRect(10, 28, 210, 24), card);
    EXPECT_EQ(upper.bottom(), 23) << "title baseline 24";
    EXPECT_EQ(lower.bottom(), 39) << "hint baseline 40";
    EXPECT_LT(lower.height(), upper.height()) << "the hint is smaller";
    EXPECT_LE(distance(ink_in(two, QRect(22, 0, 120, 25), card), QColor(th.text)), 24);
    EXPECT_LE(distance(ink_in(two, QRect(22, 28, 120, 13), card), QColor(th.muted)), 24);
}

TEST(NavRow, RightToLeftKeepsTheBarAndTextAtTheLeft) {
    themes::use(QStringLiteral("daza"));
    const DazaTheme& th = themes::current();
    // "VPN" and a Persian page title
    for (const QString& title : {QStringLiteral("VPN"), QStringLiteral("\u0631\u0627\u062F\u06CC\u0648")}) {
        SCOPED_TRACE(title.toStdString());
        Column col(title, QString(), Qt::RightToLeft);
        // The direction is inherited from the column; if it were not, the checks below would pass
        // without testing right-to-left at all.
        ASSERT_EQ(col.row->layoutDirection(), Qt::RightToLeft);
        col.row->set_active(true);
        QImage img = col.shot();
        EXPECT_EQ(QColor(img.pixel(0, 20)), QColor(th.primary));
        // A mirrored bar two pixels wide would cover x 218 and 219.
        EXPECT_EQ(QColor(img.pixel(218, 20)), QColor(th.card)) << "no bar at the right edge";
        QRect text = inked_area(img, QRect(3, 0, 217, 40), QColor(th.card));
        // Persian glyphs may reach a pixel or two left of their pen position.
        EXPECT_GE(text.left(), 19);
        EXPECT_LE(text.left(), 25);
        // 110 is half the row's width, so right-aligned text would fail here.
        EXPECT_LT(text.right(), 110) << "the text starts at the left, not the right";
    }
}

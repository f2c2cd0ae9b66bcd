/*
 * Checks two widgets, Disc and PlayButton, by reading the disc's internal timer, angle and letter
 * and by sampling single pixels of rendered images. Timer tests depend on process-wide motion
 * preferences and paint tests on the current theme, so each sets what it needs before it looks. No
 * event loop runs: ticks are made by calling the spin step directly.
 */
#include "lang/themes.h"
#include "window/motion.h"
#include "window/player_widgets.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using daza::Disc;
using daza::PlayButton;

namespace {

QImage shot(QWidget& w) {
    // QImage memory starts uninitialised, so the transparent fill is what makes an alpha of 0 mean
    // "the widget painted nothing here". Passing only DrawChildren leaves out the window
    // background, which would otherwise fill the corners.
    QImage img(w.size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// Restores the preferences when the test scope ends. The table below ends with reduced motion on,
// and without this the next test would find its timer stopped.
struct MotionReset {
    ~MotionReset() { daza::set_motion_prefs(0, false); }
};

TEST(Disc, TimerRunsOnlyWhileWantedShownAndMotionAllowed) {
    MotionReset reset;
    struct Case {
        bool want, shown, reduced, running;
    } cases[] = {
        {true, true, false, true},   {true, false, false, false}, {true, true, true, false},
        {false, true, false, false}, {false, false, true, false},
    };
    // A fresh Disc per row keeps one case's timer from leaking into the next. Only the first row
    // meets all three conditions; the others each break at least one.
    for (const Case& c : cases) {
        daza::set_motion_prefs(0, c.reduced);
        Disc d;
        if (c.shown) d.show();
        d.set_spinning(c.want);
        EXPECT_EQ(d._timer->isActive(), c.running) << c.want << c.shown << c.reduced;
    }
}

TEST(Disc, ShowingAndHidingStartAndStopTheWantedTimer) {
    Disc d;
    d.set_spinning(true);
    EXPECT_FALSE(d._timer->isActive());
    d.show();
    EXPECT_TRUE(d._timer->isActive());
    // Starting an active QTimer again stops it first and normally gives it a new id, so an equal
    // id shows it was left alone.
    const int id = d._timer->timerId();
    d.set_spinning(true);  // a second want keeps the running timer
    EXPECT_EQ(d._timer->timerId(), id);
    d.hide();
    EXPECT_FALSE(d._timer->isActive());
}

TEST(Disc, AngleWrapsAndLetterKeepsOneCharacter) {
    Disc d;
    for (int i = 0; i < 200; ++i) d._spin();
    EXPECT_EQ(d._tick, 200);
    EXPECT_LT(d._angle, 360.0);
    EXPECT_GE(d._angle, 0.0);
    // 200 steps make whole turns, but repeated floating-point addition may land just above 0 or
    // just below 360, so both ends pass.
    EXPECT_TRUE(d._angle < 0.001 || d._angle > 359.999) << d._angle;
    for (int i = 0; i < 1000; ++i) d._spin();
    EXPECT_LT(d._angle, 360.0);

    struct Case {
        const char* in;
        // An empty title falls back to "V". The emoji takes two UTF-16 units, so cutting after one
        // QChar would fail here.
        const char* letter;
    } cases[] = {{"", "V"}, {"Rain", "R"}, {u8"باران", u8"ب"}, {u8"😀 smile", u8"😀"}};
    for (const Case& c : cases) {
        d.set_letter(QString::fromUtf8(c.in));
        EXPECT_EQ(d._letter, QString::fromUtf8(c.letter));
    }
}

TEST(Disc, PaintsTheCoverOnlyWhenThereIsOne) {
    daza::themes::use(QStringLiteral("snow_sapphire"));
    QPixmap red(40, 40);
    red.fill(QColor(255, 0, 0));
    Disc d;
    d.set_cover(red);
    QImage img = shot(d);
    // QColor built from a pixel value ignores alpha, hence the separate qAlpha check for the
    // corner.
    EXPECT_EQ(QColor(img.pixel(34, 20)), QColor(255, 0, 0));
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);  // outside the rim

    // A wide cover keeps its left part: blue left half, green right half, 2:1.
    QPixmap wide(80, 40);
    wide.fill(QColor(0, 0, 255));
    {
        QPainter p(&wide);
        p.fillRect(40, 0, 40, 40, QColor(0, 255, 0));
    }
    d.set_cover(wide);
    img = shot(d);
    EXPECT_EQ(QColor(img.pixel(20, 34)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(img.pixel(48, 34)), QColor(0, 0, 255));  // the green half falls outside

    // An empty optional and a null pixmap must both count as no cover.
    for (const std::optional<QPixmap>& none : {std::optional<QPixmap>(), std::optional<QPixmap>(QPixmap())}) {
        d.set_cover(none);
        EXPECT_FALSE(d.has_cover());
        img = shot(d);
        EXPECT_NE(QColor(img.pixel(34, 20)), QColor(255, 0, 0));
    }
}

TEST(PlayButton, DrawsTriangleOrBarsInTheThemeColours) {
    struct Case {
        const char* theme;
    } cases[] = {{"snow_sapphire"}, {"tovrin"}};
    for (const Case& c : cases) {
        const daza::DazaTheme& th = daza::themes::use(QString::fromLatin1(c.theme));
        // Night themes draw the sign in the ink colour, the rest in white.
        const QColor sign = th.night ? QColor(th.ink) : QColor(Qt::white);
        PlayButton b;
        EXPECT_EQ(b.size(), QSize(46, 46));
        QImage img = shot(b);
        EXPECT_EQ(QColor(img.pixel(23, 5)), QColor(th.primary)) << c.theme;    // the round ground
        EXPECT_EQ(QColor(img.pixel(22, 23)), sign) << c.theme;                 // inside the triangle
        EXPECT_EQ(QColor(img.pixel(16, 23)), QColor(th.primary)) << c.theme;  // left of it
        // The same button is switched over, so x=23 must return to the ground colour between the
        // bars at 17 and 28.
        b.set_playing(true);
        img = shot(b);
        EXPECT_EQ(QColor(img.pixel(17, 23)), sign) << c.theme;                 // first bar
        EXPECT_EQ(QColor(img.pixel(28, 23)), sign) << c.theme;                 // second bar
        EXPECT_EQ(QColor(img.pixel(23, 23)), QColor(th.primary)) << c.theme;  // the gap
        EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    }
}

}  // namespace

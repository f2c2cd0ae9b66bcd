// The motion preferences, the twelve motions and the flower mark's timer rules.
#include "window/flower_mark.h"
#include "window/motion.h"

#include "lang/i18n.h"
#include "support/fresh_process.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace daza;

namespace {

// Leaves the process-wide preferences as the program starts with them.
struct CleanMotion {
    CleanMotion() { set_motion_prefs(Json(0), Json(false)); }
    ~CleanMotion() { set_motion_prefs(Json(0), Json(false)); }
};

}  // namespace

TEST(MotionPrefs, ModeIsAWholeNumberTakenModuloTwelveAndAnythingElseIsZero) {
    CleanMotion clean;
    struct Case {
        Json mode;
        int want;
    };
    const Case cases[] = {
        {Json(0), 0},
        {Json(5), 5},
        {Json(12), 0},
        {Json(13), 1},
        {Json(-1), 11},
        {Json(-13), 11},
        {Json(3.9), 3},
        {Json(3.7), 3},
        {Json(-0.5), 0},
        {Json(-1.5), 11},
        {Json(true), 1},
        {Json(false), 0},
        {Json("5"), 5},
        {Json(" -1 "), 11},
        {Json("+13"), 1},
        {Json("2.5"), 0},
        {Json("7.0"), 0},
        {Json("abc"), 0},
        {Json(""), 0},
        {Json("-"), 0},
        {Json(), 0},
        {Json::array({5}), 0},
        {Json::object(), 0},
        // Far beyond 64 bits: still the true remainder, never an overflow.
        {Json("123456789012345678901234567890"), 6},
        {Json("-123456789012345678901234567890"), 6},
        {Json(1e300), 0},
        {Json(std::numeric_limits<std::uint64_t>::max()), 3},
        {Json(std::numeric_limits<double>::infinity()), 0},
        // The ends of the signed range, as a hand-edited session can hold them.
        {Json(std::numeric_limits<std::int64_t>::min()), 4},
        {Json(std::numeric_limits<std::int64_t>::min() + 1), 5},
        {Json(std::numeric_limits<std::int64_t>::max()), 7},
    };
    for (const Case& c : cases) {
        set_motion_prefs(Json(7), Json(false));  // something else first, so a no-op cannot pass
        set_motion_prefs(c.mode, Json(false));
        EXPECT_EQ(MOTION.mode, c.want) << c.mode.dump();
    }
}

TEST(MotionPrefs, ReducedTakesTheTruthValue) {
    CleanMotion clean;
    const std::pair<Json, bool> cases[] = {
        {Json(true), true}, {Json(1), true},   {Json("no"), true}, {Json(false), false},
        {Json(0), false},   {Json(""), false}, {Json(), false},    {Json::array(), false},
    };
    for (const auto& [value, want] : cases) {
        set_motion_prefs(Json(0), Json(!want));
        set_motion_prefs(Json(0), value);
        EXPECT_EQ(MOTION.reduced, want) << value.dump();
    }
}

TEST(FlowerFrame, EachMotionMovesAsItsRowSays) {
    struct Case {
        std::int64_t tick;
        int mode;
        double angle, scale, opacity;
        std::optional<double> orbit;
    };
    const Case cases[] = {
        {0, 0, 0.0, 1.0, 1.0, {}},       {-5, 0, 0.0, 1.0, 1.0, {}},    // a negative count is the start
        {230, 0, 0.0, 1.0, 1.0, {}},                                    // one whole turn
        {115, 0, 180.0, 1.0, 1.0, {}},   {230, 12, 0.0, 1.0, 1.0, {}},  // mode 12 is mode 0
        {24, 1, 0.0, 1.0, 1.0, {}},      {25, 1, 30.0, 1.0, 1.0, {}},
        {300, 1, 0.0, 1.0, 1.0, {}},     {1, 2, 358.4347826086956, 1.0, 1.0, {}},
        {74, 3, 49.978, 1.0, 1.0, {}},   {75, 3, 0.0, 1.0, 1.0, {}},
        {112, 3, -24.476, 1.0, 1.0, {}}, {150, 3, 0.0, 1.0, 1.0, {}},
        {0, 4, 0.0, 1.0, 0.81, {}},      {0, 5, 0.0, 0.97, 1.0, {}},
        {30, 5, 0.0, 1.04, 1.0, {}},     {10, 7, 0.0, 1.0, 1.0, 32.0},
        {4, 9, 0.0, 1.06, 1.0, {}},      {8, 9, 0.0, 1.0, 1.0, {}},
        {204, 9, 0.0, 1.06, 1.0, {}},    {30, 10, 45.0, 1.0, 0.7423, {}},
        {30, 11, 46.957, 1.04, 1.0, {}}, {1, -1, 1.565, 0.9702, 1.0, {}},  // mode -1 is mode 11
    };
    for (const Case& c : cases) {
        const FlowerFrame f = flower_frame(c.tick, c.mode, false);
        const std::string where = "tick " + std::to_string(c.tick) + " mode " + std::to_string(c.mode);
        EXPECT_NEAR(f.angle, c.angle, 1e-3) << where;
        EXPECT_NEAR(f.scale, c.scale, 1e-3) << where;
        EXPECT_NEAR(f.opacity, c.opacity, 1e-3) << where;
        ASSERT_EQ(f.orbit.has_value(), c.orbit.has_value()) << where;
        if (c.orbit) {
            EXPECT_NEAR(*f.orbit, *c.orbit, 1e-9) << where;
        }
    }
    // Exact where the row gives whole degrees or an exact remainder.
    EXPECT_EQ(flower_frame(230, 0, false).angle, 0.0);
    EXPECT_EQ(flower_frame(1, 2, false).angle, 358.4347826086956);
    EXPECT_NEAR(flower_frame(1, 11, false).scale, 0.97 + 0.07 * (0.5 - 0.5 * std::cos(2 * M_PI * 40 / 2400.0)), 1e-12);
}

TEST(FlowerFrame, ReducedMotionIsTheStillFrameWhateverTheTickAndMode) {
    for (int mode = -1; mode <= 12; ++mode)
        for (std::int64_t tick : {0, 4, 30, 74, 112, 1000}) {
            EXPECT_TRUE(flower_frame(tick, mode, true).still()) << mode << " " << tick;
        }
    // And the moving modes really move at those ticks.
    EXPECT_FALSE(flower_frame(30, 11, false).still());
    EXPECT_FALSE(flower_frame(10, 7, false).still());
}

// The bitmap is read once a run, and a missing one is not looked for again (in a process of
// its own, so that this is the first call).
TEST(FlowerPixmap, AMissingBitmapStaysMissingForTheRun) {
    if (!daza::test::in_fresh_process()) return;
    QTemporaryDir pkg;
    ASSERT_TRUE(pkg.isValid());
    qputenv("DAZA_PACKAGE_DIR", pkg.path().toUtf8());
    EXPECT_TRUE(flower_pixmap().isNull());

    ASSERT_TRUE(QDir(pkg.path()).mkpath(QStringLiteral("assets")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(DAZA_SOURCE_DIR "/assets/ic_velk_v.png"),
                            pkg.path() + QStringLiteral("/assets/ic_velk_v.png")));
    EXPECT_FALSE(QPixmap(pkg.path() + QStringLiteral("/assets/ic_velk_v.png")).isNull());
    EXPECT_TRUE(flower_pixmap().isNull());

    // Without a bitmap nothing at all is drawn, not even the glow.
    QImage img(40, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        paint_flower(p, 40, 40, FlowerFrame{});
    }
    QImage empty(40, 40, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    EXPECT_EQ(img, empty);
    qunsetenv("DAZA_PACKAGE_DIR");
}

#ifdef __linux__
// The bitmap is read without waking the image-format plugins (they cost start-up time).
TEST(FlowerPixmap, TheBitmapIsReadWithoutLoadingImagePlugins) {
    if (!daza::test::in_fresh_process()) return;
    QTemporaryDir pkg;
    ASSERT_TRUE(pkg.isValid());
    ASSERT_TRUE(QDir(pkg.path()).mkpath(QStringLiteral("assets")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(DAZA_SOURCE_DIR "/assets/ic_velk_v.png"),
                            pkg.path() + QStringLiteral("/assets/ic_velk_v.png")));
    qputenv("DAZA_PACKAGE_DIR", pkg.path().toUtf8());
    const QPixmap pm = flower_pixmap();
    qunsetenv("DAZA_PACKAGE_DIR");
    EXPECT_EQ(pm.size(), QSize(128, 128));
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("/imageformats/"));
}
#endif

TEST(FlowerMarkWidget, IsBuiltStoppedWithItsSizeAndTooltip) {
    FlowerMark mark;
    EXPECT_EQ(mark.size(), QSize(36, 36));
    EXPECT_EQ(mark.minimumSize(), mark.maximumSize());
    EXPECT_EQ(mark.toolTip(), t("flower_decorative"));
    EXPECT_FALSE(mark._on);
    EXPECT_FALSE(mark._timer->isActive());
    EXPECT_EQ(mark._timer->interval(), 40);
    EXPECT_EQ(mark._tick, 0);
}

TEST(FlowerMarkWidget, TurnsOnlyWhileWantedShownAndMotionNotReduced) {
    CleanMotion clean;
    FlowerMark mark;

    // Wanted while hidden: the timer waits for the show.
    mark.set_running(true);
    EXPECT_TRUE(mark._on);
    EXPECT_FALSE(mark._timer->isActive());
    mark.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mark));
    EXPECT_TRUE(mark._timer->isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return mark._tick >= 3; }, 30000));

    // Asked again while turning: the rhythm is kept and the count goes on.
    const int left = mark._timer->remainingTime();
    const std::int64_t ticks = mark._tick;
    mark.set_running(true);
    EXPECT_TRUE(mark._timer->isActive());
    EXPECT_LE(mark._timer->remainingTime(), left);
    EXPECT_GE(mark._tick, ticks);

    // Hidden: stops by itself; shown again: goes on where it stopped.
    mark.hide();
    EXPECT_FALSE(mark._timer->isActive());
    const std::int64_t at_hide = mark._tick;
    mark.show();
    EXPECT_TRUE(mark._timer->isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return mark._tick > at_hide; }, 30000));

    // Reduced motion reaches the timer at the next set_running.
    set_motion_prefs(Json(0), Json(true));
    EXPECT_TRUE(mark._timer->isActive());
    mark.set_running(true);
    EXPECT_FALSE(mark._timer->isActive());
    const std::int64_t frozen = mark._tick;
    QTest::qWait(150);
    EXPECT_EQ(mark._tick, frozen);
    mark.hide();
    mark.show();
    EXPECT_FALSE(mark._timer->isActive());

    // Motion back, then not wanted: stopped at once.
    set_motion_prefs(Json(0), Json(false));
    mark.set_running(true);
    EXPECT_TRUE(mark._timer->isActive());
    mark.set_running(false);
    EXPECT_FALSE(mark._on);
    EXPECT_FALSE(mark._timer->isActive());
}

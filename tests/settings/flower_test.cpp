// The flower drawn into any widget: the glow that never moves, the golden arc of the
// orbiting motion, and the painter handed back as it came.
#include "window/flower_mark.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace daza;

namespace {

QImage painted(int w, int h, const FlowerFrame& frame) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    paint_flower(p, w, h, frame);
    p.end();
    return img;
}

struct WithBitmap : ::testing::Test {
    static void SetUpTestSuite() {
        setenv("DAZA_PACKAGE_DIR", DAZA_BINARY_DIR "/velk_v_windows", 1);
        ASSERT_FALSE(flower_pixmap().isNull());
    }
};

}  // namespace

TEST_F(WithBitmap, GlowIsCentredWithItsOwnDiameter) {
    // 100 x 40: side 36.8, so the glow reaches 18.4 pixels from (50, 20); the bitmap 14.35.
    const QImage img = painted(100, 40, FlowerFrame{});
    EXPECT_GT(qAlpha(img.pixel(50 + 16, 20)), 0);
    EXPECT_GT(qAlpha(img.pixel(50 - 16, 20)), 0);
    EXPECT_EQ(qAlpha(img.pixel(50 + 20, 20)), 0);
    EXPECT_EQ(qAlpha(img.pixel(50 - 20, 20)), 0);
    EXPECT_EQ(qAlpha(img.pixel(5, 20)), 0);
    // The warm glow: red above blue between the bitmap and the glow's edge.
    const QRgb glow = img.pixel(50 + 16, 20);
    EXPECT_GE(qRed(glow), qBlue(glow));
}

TEST_F(WithBitmap, OnlyTheOrbitingMotionDrawsTheArc) {
    FlowerFrame still;
    FlowerFrame orbit;
    orbit.orbit = 0.0;
    const QImage a = painted(68, 68, still);
    const QImage b = painted(68, 68, orbit);
    // The arc runs from 30 to 78 degrees on the bitmap's square (radius about 24.4).
    int golden = 0;
    for (int deg = 35; deg <= 73; deg += 2) {
        const double r = 48.7968 / 2.0;
        const int x = int(34 + r * std::cos(deg * M_PI / 180.0));
        const int y = int(34 - r * std::sin(deg * M_PI / 180.0));
        if (b.pixel(x, y) != a.pixel(x, y)) ++golden;
    }
    EXPECT_GT(golden, 10);
}

TEST_F(WithBitmap, ThePainterIsHandedBackAsItCame) {
    QImage img(40, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setOpacity(0.8);
    p.setPen(QPen(Qt::red, 3));
    p.setBrush(Qt::blue);
    FlowerFrame f;
    f.angle = 40;
    f.scale = 1.2;
    f.opacity = 0.1;
    f.orbit = 90;
    paint_flower(p, 40, 40, f);
    EXPECT_TRUE(p.transform().isIdentity());
    EXPECT_DOUBLE_EQ(p.opacity(), 0.8);
    EXPECT_EQ(p.pen().color(), QColor(Qt::red));
    EXPECT_EQ(p.pen().widthF(), 3.0);
    EXPECT_EQ(p.brush().color(), QColor(Qt::blue));
    EXPECT_FALSE(p.testRenderHint(QPainter::SmoothPixmapTransform));
    p.end();
}

TEST_F(WithBitmap, OpacityIsHeldBetweenAFifthAndWhole) {
    FlowerFrame faint;
    faint.opacity = 0.1;
    FlowerFrame fifth;
    fifth.opacity = 0.2;
    FlowerFrame over;
    over.opacity = 1.5;
    EXPECT_EQ(painted(36, 36, faint), painted(36, 36, fifth));
    EXPECT_EQ(painted(36, 36, over), painted(36, 36, FlowerFrame{}));
}

#include "window/picture.h"

#include "support/picture_bomb.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

using namespace daza;

namespace {

QByteArray encoded(int w, int h, const char* format) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(200, 40, 40));
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return out;
}

TEST(Picture, SizeIsReadFromTheHeaderAndTheLimitHolds) {
    struct Case {
        const char* name;
        QByteArray data;
        QSize fit;
        bool read;
        QSize want;  // of the picture read
    };
    const std::vector<Case> cases = {
        {"small PNG, no fit", encoded(300, 150, "PNG"), QSize(), true, QSize(300, 150)},
        {"small PNG scaled while read", encoded(300, 150, "PNG"), QSize(96, 96), true, QSize(96, 48)},
        {"smaller than the fit stays", encoded(40, 20, "PNG"), QSize(96, 96), true, QSize(40, 20)},
        {"JPEG scaled while read", encoded(1200, 600, "JPEG"), QSize(272, 272), true, QSize(272, 136)},
        {"a thin strip keeps a pixel", encoded(4000, 2, "PNG"), QSize(96, 96), true, QSize(96, 1)},
        {"no picture", QByteArray("plain text, not a picture"), QSize(), false, QSize()},
        {"nothing", QByteArray(), QSize(96, 96), false, QSize()},
        {"a PNG cut after its header", encoded(300, 150, "PNG").left(40), QSize(), false, QSize()},
        {"a JPEG whose header claims 30000 x 30000", test::jpeg_claiming(encoded(16, 16, "JPEG"), 30000, 30000),
         QSize(), false, QSize()},
        {"the same JPEG with its true size", test::jpeg_claiming(encoded(16, 16, "JPEG"), 16, 16), QSize(), true,
         QSize(16, 16)},
    };
    for (const Case& c : cases) {
        const std::optional<QImage> img = read_picture(c.data, c.fit);
        EXPECT_EQ(img.has_value(), c.read) << c.name;
        if (img) {
            EXPECT_EQ(img->size(), c.want) << c.name;
        }
    }
}

TEST(Picture, ABombIsRefusedBeforeItIsDecoded) {
    const QByteArray& bomb = test::shared_png_bomb();
    ASSERT_LT(bomb.size(), 200 * 1024);
    // What the header says is still known...
    EXPECT_EQ(picture_size(bomb), QSize(test::BOMB_SIDE, test::BOMB_SIDE));
    EXPECT_FALSE(picture_fits(bomb));
    EXPECT_TRUE(picture_fits(encoded(300, 150, "PNG")));
    EXPECT_FALSE(picture_fits(QByteArray("not a picture")));

    // ...but no pixel is decoded, with or without a size to fit: decoding it whole takes
    // seconds and 112 MB at least.
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(read_picture(bomb));
    EXPECT_FALSE(read_picture(bomb, QSize(COVER_READ_SIDE, COVER_READ_SIDE)));
    EXPECT_LT(clock.elapsed(), 1500);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bomb.png"));
    test::put_bytes(path, bomb);
    clock.restart();
    EXPECT_FALSE(read_picture_file(path));
    EXPECT_LT(clock.elapsed(), 1500);
    EXPECT_FALSE(read_picture_file(dir.filePath(QStringLiteral("missing.png"))));
}

TEST(Picture, TheLimitIsOnPixelsNotSides) {
    // One side far past 4096 is fine while the whole stays under the limit, and the other
    // way round.
    EXPECT_TRUE(read_picture(test::png_bomb(1)));
    const QByteArray wide = encoded(20000, 8, "PNG");
    EXPECT_EQ(read_picture(wide)->size(), QSize(20000, 8));
    const QByteArray just_over = test::png_bomb(4097);
    EXPECT_EQ(picture_size(just_over), QSize(4097, 4097));
    EXPECT_FALSE(read_picture(just_over));
    EXPECT_EQ(read_picture(test::png_bomb(4096))->size(), QSize(4096, 4096));
}

}  // namespace

#include "window/picture.h"

#include "support/picture_bomb.h"
#include "support/test_files.h"

#include "cpu_clock.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace daza;
using test::CpuClock;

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
    CpuClock clock;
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

// A picture of 16 bits a channel decodes to 64 bits a pixel: what the limit counts is what
// the decoder makes of it, not four bytes a pixel.
TEST(Picture, DeepPicturesAreCountedByWhatTheDecoderMakes) {
    using test::png16;
    struct Case {
        const char* name;
        QByteArray data;
        bool read;
        QSize want;
    };
    const QSize cover(COVER_READ_SIDE, COVER_READ_SIDE);
    const std::vector<Case> cases = {
        {"16-bit 4096 x 4096 (256 MB to decode)", png16(4096), false, QSize()},
        {"16-bit just over the limit", png16(2049), false, QSize()},
        {"16-bit 2048 x 2048", png16(2048), true, cover},
        {"8-bit 4096 x 4096", encoded(4096, 4096, "PNG"), true, cover},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(picture_decode_bytes(c.data));
        EXPECT_EQ(picture_fits(c.data), c.read);
        EXPECT_EQ(*picture_decode_bytes(c.data) <= PICTURE_DECODE_MAX, c.read);
        const std::optional<QImage> img = read_picture(c.data, cover);
        ASSERT_EQ(img.has_value(), c.read);
        if (!img) continue;
        EXPECT_EQ(img->size(), c.want);
        // What stays of it is a cover's size, whatever its depth.
        EXPECT_LE(img->sizeInBytes(), qint64(COVER_READ_SIDE) * COVER_READ_SIDE * 8);
    }
    // The refused one is not decoded at all: under 100 MB is nothing here.
    EXPECT_EQ(*picture_decode_bytes(cases[0].data), 4096LL * 4096LL * 8 * 2);
}

}  // namespace

// ---- every format Qt reads here ----------------------------------------------------------

namespace {

QByteArray le16(int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); }
QByteArray le32(quint32 v) { return le16(int(v & 0xFFFF)) + le16(int(v >> 16)); }
QByteArray le24(int v) { return le16(v & 0xFFFF) + char((v >> 16) & 0xFF); }

// A BMP whose header states width x height, one bit a pixel, with one row of data.
QByteArray bmp_claiming(int width, int height) {
    QByteArray info = le32(40) + le32(quint32(width)) + le32(quint32(height)) + le16(1) + le16(1) + le32(0) +
                      le32(0) + le32(2835) + le32(2835) + le32(2) + le32(0);
    const QByteArray palette("\0\0\0\0\xff\xff\xff\0", 8);
    const QByteArray pixels(8, '\0');
    const int offset = 14 + info.size() + palette.size();
    return QByteArray("BM") + le32(quint32(offset + pixels.size())) + le32(0) + le32(quint32(offset)) + info +
           palette + pixels;
}

using test::icon_holding;

// A GIF whose screen and one frame are width x height, with a tiny frame of data.
QByteArray gif_claiming(int width, int height) {
    return QByteArray("GIF89a") + le16(width) + le16(height) + QByteArray("\x80\x00\x00", 3) +
           QByteArray("\x00\x00\x00\xff\xff\xff", 6) + QByteArray(",", 1) + le16(0) + le16(0) + le16(width) +
           le16(height) + QByteArray("\x00\x02\x02\x44\x01\x00;", 7);
}

using test::gzipped;
using test::svg_of;

// A WebP in its extended form, whose canvas is width x height, with no picture data.
QByteArray webp_claiming(int width, int height) {
    const QByteArray vp8x = QByteArray("VP8X") + le32(10) + le32(0) + le24(width - 1) + le24(height - 1);
    return QByteArray("RIFF") + le32(quint32(4 + vp8x.size())) + QByteArray("WEBP") + vp8x;
}

QByteArray xbm_claiming(int width, int height) {
    return QStringLiteral("#define b_width %1\n#define b_height %2\nstatic char b_bits[] = {\n0x00, 0x00 };\n")
        .arg(width)
        .arg(height)
        .toLatin1();
}

QByteArray xpm_claiming(int width, int height) {
    return QStringLiteral("/* XPM */\nstatic const char *b[] = {\n\"%1 %2 1 1\",\n\"a c #000000\",\n\"aaaa\"\n};\n")
        .arg(width)
        .arg(height)
        .toLatin1();
}

QByteArray netpbm_claiming(const char* magic, int width, int height) {
    return QByteArray(magic) + QStringLiteral("\n%1 %2\n").arg(width).arg(height).toLatin1() +
           (QByteArray(magic) == "P4" ? QByteArray() : QByteArray("255\n")) + QByteArray(64, '\0');
}

QByteArray be16(int v) { return QByteArray(1, char((v >> 8) & 0xFF)) + char(v & 0xFF); }

// A baseline TIFF whose one strip is width x height one-bit pixels, holding 8 bytes.
QByteArray tiff_claiming(int width, int height) {
    auto entry = [](int tag, int type, quint32 value) {
        return le16(tag) + le16(type) + le32(1) + (type == 3 ? le16(int(value)) + le16(0) : le32(value));
    };
    const int entries = 8;
    const quint32 data_at = 8 + 2 + 12 * entries + 4;
    QByteArray ifd = le16(entries) + entry(256, 4, quint32(width)) + entry(257, 4, quint32(height)) +
                     entry(258, 3, 1) + entry(259, 3, 1) + entry(262, 3, 1) + entry(273, 4, data_at) +
                     entry(278, 4, quint32(height)) + entry(279, 4, 8) + le32(0);
    return QByteArray("II*\0", 4) + le32(8) + ifd + QByteArray(8, '\0');
}

// An uncompressed true-colour TGA of width x height; `pixels` bytes of data follow.
QByteArray tga_claiming(int width, int height, int pixels) {
    // Closed by the footer of the format's second version, which Qt's reader asks for.
    return QByteArray("\0\0\x02\0\0\0\0\0\0\0\0\0", 12) + le16(width) + le16(height) +
           QByteArray("\x18\x20", 2) + QByteArray(pixels, '\x40') + QByteArray(8, '\0') +
           QByteArray("TRUEVISION-XFILE.\0", 18);
}

// A wireless bitmap of width x height: sizes as 7-bit groups, high group first.
QByteArray wbmp_claiming(int width, int height) {
    auto groups = [](int v) {
        QByteArray out(1, char(v & 0x7F));
        for (v >>= 7; v > 0; v >>= 7) out.prepend(char(0x80 | (v & 0x7F)));
        return out;
    };
    return QByteArray("\0\0", 2) + groups(width) + groups(height) + QByteArray(16, '\0');
}

// An Apple icon whose one entry, of the 128 x 128 kind, holds the given PNG.
QByteArray icns_holding(const QByteArray& png) {
    const QByteArray entry = QByteArray("ic07") + test::bomb_detail::be32(quint32(8 + png.size())) + png;
    return QByteArray("icns") + test::bomb_detail::be32(quint32(8 + entry.size())) + entry;
}

// A JPEG 2000 file whose header box states width x height, with no code stream.
QByteArray jp2_claiming(int width, int height) {
    using test::bomb_detail::be32;
    const QByteArray ihdr = be32(22) + QByteArray("ihdr") + be32(quint32(height)) + be32(quint32(width)) +
                            be16(3) + QByteArray("\x07\x07\0\0", 4);
    const QByteArray colr = be32(15) + QByteArray("colr") + QByteArray("\x01\0\0", 3) + be32(16);
    return QByteArray("\0\0\0\x0CjP  \r\n\x87\n", 12) + be32(20) + QByteArray("ftypjp2 ") + be32(0) +
           QByteArray("jp2 ") + be32(quint32(8 + ihdr.size() + colr.size())) + QByteArray("jp2h") + ihdr + colr;
}

// A one-frame MNG of width x height around the chunks of the given PNG.
QByteArray mng_holding(const QByteArray& png, int width, int height) {
    using namespace test::bomb_detail;
    const QByteArray mhdr = be32(quint32(width)) + be32(quint32(height)) + be32(1) + be32(0) + be32(0) + be32(0) +
                            be32(1);
    return QByteArray("\x8aMNG\r\n\x1a\n", 8) + chunk("MHDR", mhdr) + png.mid(8) + chunk("MEND", QByteArray());
}

// The one-pixel GIF every web page knows; Qt writes no GIF of its own.
QByteArray small_gif() {
    return QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
                      "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                      43);
}

long peak_kb() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_maxrss;
}

struct FormatCase {
    QByteArray format;  // as QImageReader names it
    bool read;          // whether an honest picture in it is read at all
    QByteArray bomb;    // 30000 x 30000, stated or hidden
    QByteArray honest;  // a small picture that Qt itself reads
};

std::vector<FormatCase> format_cases() {
    const int side = test::BOMB_SIDE;
    const QByteArray small_png = encoded(48, 32, "PNG");
    return {
        {"png", true, test::shared_png_bomb(), small_png},
        {"jpeg", true, test::jpeg_claiming(encoded(16, 16, "JPEG"), side, side), encoded(48, 32, "JPEG")},
        {"jpg", true, test::jpeg_claiming(encoded(16, 16, "JPEG"), side, side), encoded(48, 32, "JPG")},
        {"bmp", true, bmp_claiming(side, side), encoded(48, 32, "BMP")},
        {"webp", true, webp_claiming(side, side), encoded(48, 32, "WEBP")},
        // An icon states 16 x 16 in its directory whatever the picture inside is.
        {"ico", false, icon_holding(test::shared_png_bomb()), icon_holding(small_png)},
        {"cur", false, icon_holding(test::shared_png_bomb(), 2), icon_holding(small_png, 2)},
        {"gif", false, gif_claiming(side, side), small_gif()},
        {"svg", false, svg_of(side, side), svg_of(48, 32)},
        {"svgz", false, gzipped(svg_of(side, side)), gzipped(svg_of(48, 32))},
        {"pbm", false, netpbm_claiming("P4", side, side), encoded(48, 32, "PBM")},
        {"pgm", false, netpbm_claiming("P5", side, side), encoded(48, 32, "PGM")},
        {"ppm", false, netpbm_claiming("P6", side, side), encoded(48, 32, "PPM")},
        {"xbm", false, xbm_claiming(side, side), encoded(48, 32, "XBM")},
        {"xpm", false, xpm_claiming(side, side), encoded(48, 32, "XPM")},
        // The formats of the extra image plugins, when they are installed.
        {"tiff", false, tiff_claiming(side, side), encoded(48, 32, "TIFF")},
        {"tif", false, tiff_claiming(side, side), encoded(48, 32, "TIFF")},
        {"tga", false, tga_claiming(side, side, 64), tga_claiming(48, 32, 48 * 32 * 3)},
        {"wbmp", false, wbmp_claiming(side, side), encoded(48, 32, "WBMP")},
        // An Apple icon's entry kind names its size whatever the picture inside is.
        {"icns", false, icns_holding(test::shared_png_bomb()), encoded(48, 32, "ICNS")},
        {"jp2", false, jp2_claiming(side, side), encoded(48, 32, "JP2")},
        {"mng", false, mng_holding(test::shared_png_bomb(), 16, 16), mng_holding(small_png, 48, 32)},
    };
}

TEST(PictureFormats, BombsInEveryFormatAreRefusedAndOnlyTheNeededFormatsRead) {
    // Qt's own BMP reader stops at 16384 a side; under that, the pixel limit refuses it.
    EXPECT_EQ(picture_size(bmp_claiming(8000, 8000)), QSize(8000, 8000));
    EXPECT_FALSE(read_picture(bmp_claiming(8000, 8000)));
    EXPECT_TRUE(picture_too_large(test::shared_png_bomb()));
    const std::vector<FormatCase> cases = format_cases();
    const QList<QByteArray> known = QImageReader::supportedImageFormats();
    std::printf("formats Qt reads here: %s\n", known.join(' ').constData());
    // Every format a plugin installed here adds must stand in the table.
    for (const QByteArray& format : known) {
        const bool listed = std::any_of(cases.begin(), cases.end(), [&](const FormatCase& c) { return c.format == format; });
        EXPECT_TRUE(listed) << "no case for the format " << format.constData();
    }
    QTemporaryDir dir;
    const long before = peak_kb();
    for (const FormatCase& c : cases) {
        const bool here = known.contains(c.format);
        const char* name = c.format.constData();
        // The honest picture is one Qt reads when it knows the format: what refuses it is
        // the format rule, not broken data. Named, since a TGA carries no mark of its format.
        if (here) {
            ASSERT_FALSE(QImage::fromData(c.honest, name).isNull()) << name;
        }
        const std::optional<QImage> honest = read_picture(c.honest, QSize(COVER_READ_SIDE, COVER_READ_SIDE));
        EXPECT_EQ(honest.has_value(), c.read && here) << name;
        if (honest) {
            EXPECT_EQ(honest->size(), QSize(48, 32)) << name;
        }
        EXPECT_EQ(picture_fits(c.honest), c.read && here) << name;

        CpuClock clock;
        EXPECT_FALSE(read_picture(c.bomb)) << name;
        EXPECT_FALSE(read_picture(c.bomb, QSize(COVER_READ_SIDE, COVER_READ_SIDE))) << name;
        EXPECT_FALSE(picture_fits(c.bomb)) << name;
        const QString path = dir.filePath(QStringLiteral("bomb.") + QString::fromLatin1(c.format));
        test::put_bytes(path, c.bomb);
        EXPECT_FALSE(read_picture_file(path)) << name;
        EXPECT_LT(clock.elapsed(), 1000) << name;
        // One in a refused format is no picture at all, whatever its header says.
        if (!c.read) {
            EXPECT_FALSE(picture_size(c.bomb)) << name;
        }
    }
    // Decoding a single bomb takes 112 MB (one bit a pixel) to 3.6 GB.
    EXPECT_LT(peak_kb() - before, 300L * 1024) << "peak grew by " << (peak_kb() - before) / 1024 << " MB";
}

}  // namespace

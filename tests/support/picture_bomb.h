#pragma once
// A picture bomb for tests: a valid PNG of 30000 x 30000 black-and-white pixels that
// weighs about 110 KB on disk and about 112 MB once decoded (several GB in the colour
// formats a page would turn it into).

#include <QByteArray>
#include <QtEndian>

#include <cstdint>
#include <vector>

namespace daza::test {

inline constexpr int BOMB_SIDE = 30000;

namespace bomb_detail {

inline std::uint32_t crc32(const QByteArray& data) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char byte : data) {
        c ^= byte;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

inline QByteArray be32(std::uint32_t v) {
    QByteArray out(4, '\0');
    qToBigEndian(v, reinterpret_cast<uchar*>(out.data()));
    return out;
}

inline QByteArray chunk(const char* type, const QByteArray& data) {
    const QByteArray typed = QByteArray(type, 4) + data;
    return be32(std::uint32_t(data.size())) + typed + be32(crc32(typed));
}

inline QByteArray le16(int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); }
inline QByteArray le32(std::uint32_t v) { return le16(int(v & 0xFFFF)) + le16(int(v >> 16)); }

}  // namespace bomb_detail

// A PNG of side x side one-bit grey pixels, all black, compressed by zlib.
inline QByteArray png_bomb(int side = BOMB_SIDE) {
    using namespace bomb_detail;
    QByteArray ihdr = be32(std::uint32_t(side)) + be32(std::uint32_t(side));
    ihdr += QByteArray("\x01\x00\x00\x00\x00", 5);  // 1 bit, grey, deflate, no filter, no interlace
    const int row = 1 + (side + 7) / 8;              // the filter byte, then the bits
    const QByteArray raw(row * side, '\0');
    // qCompress puts the length in four bytes before the zlib stream PNG wants.
    const QByteArray idat = qCompress(raw, 6).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", idat) + chunk("IEND", {});
}

// An honest PNG of side x side pixels at 16 bits a channel (RGBA), of one colour picked by
// `shade`: small on the wire, 8 bytes a pixel once decoded.
inline QByteArray png16(int side, std::uint16_t shade = 0x8000) {
    using namespace bomb_detail;
    QByteArray ihdr = be32(std::uint32_t(side)) + be32(std::uint32_t(side));
    ihdr += QByteArray("\x10\x06\x00\x00\x00", 5);  // 16 bits, RGBA, deflate, no filter, no interlace
    QByteArray pixel;
    for (std::uint16_t v : {shade, std::uint16_t(shade / 2 + 0x2000), std::uint16_t(0xFFFF - shade), std::uint16_t(0xFFFF)}) {
        pixel += char(v >> 8);
        pixel += char(v & 0xFF);
    }
    QByteArray row(1, '\0');
    row += pixel.repeated(side);
    const QByteArray idat = qCompress(row.repeated(side), 6).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", idat) + chunk("IEND", {});
}

// The same bomb, made once per test program.
inline const QByteArray& shared_png_bomb() {
    static const QByteArray bomb = png_bomb();
    return bomb;
}

// An icon whose directory says 16 x 16 and whose one entry holds the given PNG; type 2 is a
// cursor. Icon readers trust the picture inside, whatever size the directory states.
inline QByteArray icon_holding(const QByteArray& png, int type = 1) {
    using namespace bomb_detail;
    const QByteArray entry =
        QByteArray("\x10\x10\x00\x00", 4) + le16(1) + le16(32) + le32(std::uint32_t(png.size())) + le32(22);
    return le16(0) + le16(type) + le16(1) + entry + png;
}

// A drawing of width x height, filled red.
inline QByteArray svg_of(int width, int height) {
    return QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"") + QByteArray::number(width) +
           "\" height=\"" + QByteArray::number(height) +
           "\"><rect width=\"100%\" height=\"100%\" fill=\"red\"/></svg>";
}

// The same bytes as a gzip file, the form of SVGZ.
inline QByteArray gzipped(const QByteArray& data) {
    using namespace bomb_detail;
    const QByteArray zlib = qCompress(data, 9).mid(4);  // 2-byte header ... 4-byte Adler
    const QByteArray deflate = zlib.mid(2, zlib.size() - 6);
    return QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10) + deflate + le32(crc32(data)) +
           le32(std::uint32_t(data.size()));
}

// The bombs a page is offered in place of a picture: each small on disk, each gigabytes once
// a reader that trusts it decodes it.
struct PictureBomb {
    const char* name;
    const char* suffix;  // the file name ending a user would see
    QByteArray bytes;
};
inline std::vector<PictureBomb> picture_bombs() {
    return {
        {"a 30000 x 30000 PNG", "png", shared_png_bomb()},
        {"an icon stating 16 x 16 that holds the 30000 x 30000 PNG", "ico", icon_holding(shared_png_bomb())},
        {"a compressed 30000 x 30000 drawing", "svgz", gzipped(svg_of(BOMB_SIDE, BOMB_SIDE))},
    };
}

// A real JPEG whose frame header is changed to state other dimensions (up to 65535 a
// side): its header reads as a huge photo while the file stays as small as it was.
inline QByteArray jpeg_claiming(QByteArray jpeg, int width, int height) {
    for (int i = 2; i + 9 < jpeg.size(); ++i) {
        const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
            // FF Cx, length (2), precision (1), height (2), width (2)
            jpeg[i + 5] = char((height >> 8) & 0xFF);
            jpeg[i + 6] = char(height & 0xFF);
            jpeg[i + 7] = char((width >> 8) & 0xFF);
            jpeg[i + 8] = char(width & 0xFF);
            return jpeg;
        }
    }
    return {};
}

}  // namespace daza::test

#include "window/picture.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QtGlobal>

#include <algorithm>
#include <memory>
#include <utility>

namespace daza {

namespace {

// The formats read from outside, by their first bytes. Each states its true size in its
// header, so the size check below holds for what the decoder then makes: PNG and JPEG
// (covers, profile photos), WebP and BMP (QR pictures). Containers that hold another
// picture (ICO, CUR), drawings (SVG, SVGZ) and the rest are not read at all.
QByteArray format_of(const QByteArray& head) {
    if (head.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8))) return QByteArrayLiteral("png");
    if (head.startsWith(QByteArray("\xFF\xD8\xFF", 3))) return QByteArrayLiteral("jpeg");
    if (head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP") return QByteArrayLiteral("webp");
    if (head.size() >= 26 && head.startsWith("BM")) return QByteArrayLiteral("bmp");
    return {};
}

bool within_limit(const QSize& size) {
    return size.isValid() && !size.isEmpty() &&
           qint64(size.width()) * qint64(size.height()) <= PICTURE_PIXELS_MAX;
}

// What the decoder makes of a picture of this size in this format: its bits a pixel (32
// when the header does not say), and a format deeper than 32 bits once more for the copy
// it is converted to.
qint64 decode_bytes(const QSize& size, QImage::Format format) {
    const int bits = format == QImage::Format_Invalid ? 32 : std::max(8, int(QImage::toPixelFormat(format).bitsPerPixel()));
    const qint64 bytes = qint64(size.width()) * qint64(size.height()) * bits / 8;
    return bits > 32 ? bytes * 2 : bytes;
}

bool decode_within(const QSize& size, QImage::Format format) {
    return within_limit(size) && decode_bytes(size, format) <= PICTURE_DECODE_MAX;
}

void set_reader_limits() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt's own guard for what a decoder may allocate, as a second line behind the size
    // check: a 32-bit picture at the pixel limit, with room to spare.
    static const bool once = [] {
        QImageReader::setAllocationLimit(int(PICTURE_PIXELS_MAX * 4 / (1024 * 1024)) * 2);
        return true;
    }();
    (void)once;
#endif
}

// A reader bound to the one format the data's first bytes name; none for any other data.
std::unique_ptr<QImageReader> reader_for(QIODevice* device) {
    const QByteArray format = format_of(device->peek(32));
    if (format.isEmpty()) return nullptr;
    auto reader = std::make_unique<QImageReader>(device, format);
    // Never handed on to another decoder by what the content looks like.
    reader->setAutoDetectImageFormat(false);
    reader->setDecideFormatFromContent(false);
    if (!reader->canRead()) return nullptr;
    return reader;
}

bool fits_inside(const QSize& size, const QSize& fit) {
    return size.width() <= fit.width() && size.height() <= fit.height();
}

std::optional<QImage> read_from(QIODevice* device, const QSize& fit) {
    set_reader_limits();
    const std::unique_ptr<QImageReader> reader = reader_for(device);
    if (!reader) return std::nullopt;
    const QSize size = reader->size();
    // The bytes decoding takes, by the format the header names, before anything is decoded.
    if (!decode_within(size, reader->imageFormat())) return std::nullopt;
    const bool fitting = fit.isValid() && !fit.isEmpty();
    if (fitting && !fits_inside(size, fit))
        reader->setScaledSize(size.scaled(fit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage img = reader->read();
    if (img.isNull()) return std::nullopt;
    // What was decoded is checked again, not only what the header said.
    if (!decode_within(img.size(), img.format())) return std::nullopt;
    if (fitting && !fits_inside(img.size(), fit))
        img = img.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return img;
}

}  // namespace

namespace {

// What a picture's header says of it, read without decoding: its size and the pixel format the
// decoder will make; nothing for no picture or one without a size.
std::optional<std::pair<QSize, QImage::Format>> picture_header(const QByteArray& data) {
    if (data.isEmpty()) return std::nullopt;
    QBuffer buf;
    buf.setData(data);
    if (!buf.open(QIODevice::ReadOnly)) return std::nullopt;
    const std::unique_ptr<QImageReader> reader = reader_for(&buf);
    if (!reader) return std::nullopt;
    const QSize size = reader->size();
    if (!size.isValid() || size.isEmpty()) return std::nullopt;
    return std::make_pair(size, reader->imageFormat());
}

}  // namespace

std::optional<QSize> picture_size(const QByteArray& data) {
    const auto header = picture_header(data);
    if (!header) return std::nullopt;
    return header->first;
}

std::optional<qint64> picture_decode_bytes(const QByteArray& data) {
    const auto header = picture_header(data);
    if (!header) return std::nullopt;
    return decode_bytes(header->first, header->second);
}

bool picture_fits(const QByteArray& data) {
    const std::optional<QSize> size = picture_size(data);
    const std::optional<qint64> bytes = picture_decode_bytes(data);
    return size && bytes && within_limit(*size) && *bytes <= PICTURE_DECODE_MAX;
}

bool picture_too_large(const QByteArray& data) {
    const std::optional<QSize> size = picture_size(data);
    return size && !within_limit(*size);
}

std::optional<QImage> read_picture(const QByteArray& data, const QSize& fit) {
    if (data.isEmpty()) return std::nullopt;
    QBuffer buf;
    buf.setData(data);
    if (!buf.open(QIODevice::ReadOnly)) return std::nullopt;
    return read_from(&buf, fit);
}

std::optional<QImage> read_picture_file(const QString& path, const QSize& fit) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return read_from(&file, fit);
}

}  // namespace daza

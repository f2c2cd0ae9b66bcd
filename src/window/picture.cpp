#include "window/picture.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QtGlobal>

namespace daza {

namespace {

bool within_limit(const QSize& size) {
    return size.isValid() && !size.isEmpty() &&
           qint64(size.width()) * qint64(size.height()) <= PICTURE_PIXELS_MAX;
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

std::optional<QImage> read_from(QIODevice* device, const QSize& fit) {
    set_reader_limits();
    QImageReader reader(device);
    if (!reader.canRead()) return std::nullopt;
    const QSize size = reader.size();
    if (!within_limit(size)) return std::nullopt;
    if (fit.isValid() && !fit.isEmpty() && (size.width() > fit.width() || size.height() > fit.height()))
        reader.setScaledSize(size.scaled(fit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage img = reader.read();
    if (img.isNull()) return std::nullopt;
    return img;
}

}  // namespace

std::optional<QSize> picture_size(const QByteArray& data) {
    if (data.isEmpty()) return std::nullopt;
    QBuffer buf;
    buf.setData(data);
    if (!buf.open(QIODevice::ReadOnly)) return std::nullopt;
    QImageReader reader(&buf);
    if (!reader.canRead()) return std::nullopt;
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return std::nullopt;
    return size;
}

bool picture_fits(const QByteArray& data) {
    const std::optional<QSize> size = picture_size(data);
    return size && within_limit(*size);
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

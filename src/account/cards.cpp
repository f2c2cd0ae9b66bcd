/*
 * Makes message labels and turns Base64 text into pictures. A picture goes through a chain:
 * pixmap_from_b64 calls image_from_b64, which calls picture_bytes, and a step that fails ends the
 * chain with no value. The Json overloads accept strings alone and hand them to the QString ones.
 */
#include "account/cards.h"

#include "base/text.h"
#include "pages_base/page_helpers.h"
#include "window/picture.h"

#include <QImage>
#include <QLabel>
#include <QLayout>

namespace daza {

QLabel* _card(const QString& text) {
    auto* card = new QLabel(text);
    card->setObjectName(QStringLiteral("card"));
    card->setWordWrap(true);
    card->setTextFormat(Qt::PlainText);
    card->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return card;
}

void _wipe(QLayout* layout) { _clear(layout); }

std::optional<QByteArray> picture_bytes(const QString& raw) {
    if (raw.isEmpty()) return std::nullopt;
    // Bounded before any work: the text's length, then the decoded size.
    if (raw.size() > PICTURE_TEXT_MAX) return std::nullopt;
    std::optional<QByteArray> data = b64_lenient(raw);
    // The text limit does not imply this one: 2,200,000 characters can decode to 1,650,000 bytes,
    // which is over 1,600,000.
    if (!data || data->isEmpty() || data->size() > PICTURE_BYTES_MAX) return std::nullopt;
    return data;
}

std::optional<QImage> image_from_b64(const QString& raw) {
    const std::optional<QByteArray> data = picture_bytes(raw);
    if (!data) return std::nullopt;
    // A large picture is scaled down while it is read; a small one is brought up to size.
    const std::optional<QImage> img = read_picture(*data, QSize(PICTURE_SIDE, PICTURE_SIDE));
    if (!img) return std::nullopt;
    // The longer side becomes 96: a 48 x 24 picture comes out as 96 x 48.
    return img->scaled(PICTURE_SIDE, PICTURE_SIDE, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

std::optional<QImage> image_from_b64(const Json& raw) {
    if (!raw.is_string()) return std::nullopt;
    return image_from_b64(qs(raw.get<std::string>()));
}

std::optional<QPixmap> pixmap_from_b64(const QString& raw) {
    const std::optional<QImage> img = image_from_b64(raw);
    if (!img) return std::nullopt;
    return QPixmap::fromImage(*img);
}

std::optional<QPixmap> pixmap_from_b64(const Json& raw) {
    if (!raw.is_string()) return std::nullopt;
    return pixmap_from_b64(qs(raw.get<std::string>()));
}

}  // namespace daza

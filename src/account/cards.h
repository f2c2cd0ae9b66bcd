#pragma once
// Small pieces the service pages share: a message card, emptying a list area before it is
// filled again, and the user's picture from the Base64 text the service sends.

#include "base/json.h"

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <optional>

class QLabel;
class QLayout;

namespace daza {

// Limits of a picture sent as Base64 text.
inline constexpr int PICTURE_TEXT_MAX = 2200000;
inline constexpr int PICTURE_BYTES_MAX = 1600000;
inline constexpr int PICTURE_SIDE = 96;

// A word-wrapped label named "card" whose text the mouse can select and copy. The text
// is shown as typed: service texts never turn into markup. The caller adds it to a layout.
QLabel* _card(const QString& text);

// Takes every item out of the layout; its widgets are deleted on the next turn of the
// event loop. A nested layout's own items are not visited.
void _wipe(QLayout* layout);

// The decoded bytes of a picture's Base64 text, within the limits below; no value for
// an empty or too long text, text that is not Base64, or data empty or too large.
std::optional<QByteArray> picture_bytes(const QString& raw);

// The picture scaled to fit 96 x 96 (aspect kept), or no picture when the text is empty,
// longer than 2,200,000 characters, not Base64 (anything outside ASCII, a missing final
// padding), decodes to nothing or to more than 1,600,000 bytes, is no image, or states a
// size over the pixel limit of window/picture.h. The image forms may be made on a
// background job; the pixmap forms only on the UI thread.
std::optional<QImage> image_from_b64(const QString& raw);
std::optional<QImage> image_from_b64(const Json& raw);
std::optional<QPixmap> pixmap_from_b64(const QString& raw);
std::optional<QPixmap> pixmap_from_b64(const Json& raw);

}  // namespace daza

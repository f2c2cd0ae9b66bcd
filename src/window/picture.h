#pragma once
// The one reader of pictures that come from outside: covers, profile pictures, photos and
// QR pictures picked by the user. A picture's size is read from its header before a single
// pixel is decoded, and a picture larger than PICTURE_PIXELS_MAX is refused unread, so a
// small file that claims huge dimensions never reaches the decoder. Only PNG, JPEG, WebP and
// BMP are read, known by their first bytes: their headers state the size the decoder makes.
// Every other format (icons that hold another picture, drawings, GIF, the plain bitmaps)
// is no picture here, whatever its header says. What was decoded is checked once more.
//
// Reading works on QImage only, so it may run on a background job; the caller turns the
// result into a QPixmap back on the UI thread.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

class QIODevice;

namespace daza {

// The most pixels a picture may have (width times height), about 16.8 million: a
// 4096 x 4096 photo, 64 MB once decoded at 32 bits a pixel.
inline constexpr qint64 PICTURE_PIXELS_MAX = 4096LL * 4096LL;
// The most bytes the decoder may make of one picture, counted from the pixel format it
// decodes to (its bits a pixel, read from the header with the size): a 4096 x 4096 photo at
// 32 bits. A picture of 16 bits a channel takes 64 bits a pixel and is converted once more
// after decoding, so it counts twice that: its limit is 2048 x 2048.
inline constexpr qint64 PICTURE_DECODE_MAX = PICTURE_PIXELS_MAX * 4;

// Covers are shown at most 68 pixels wide; they are read no larger than this, which stays
// sharp at four times the screen density.
inline constexpr int COVER_READ_SIDE = 272;

// The width and height a picture's header states, when the data is a picture format this
// program reads and the size is known without decoding; no value otherwise.
std::optional<QSize> picture_size(const QByteArray& data);

// The bytes decoding the data takes as its header states it (see PICTURE_DECODE_MAX); no
// value when the data is no picture read here or its size is unknown.
std::optional<qint64> picture_decode_bytes(const QByteArray& data);

// Whether the data is a picture whose stated size is within PICTURE_PIXELS_MAX and whose
// decoding stays within PICTURE_DECODE_MAX.
bool picture_fits(const QByteArray& data);
// Whether the data's header states a size over PICTURE_PIXELS_MAX (false for data whose
// size cannot be read): for files sent on to others, which are checked, not decoded.
bool picture_too_large(const QByteArray& data);

// The decoded picture, or no value when the data is no picture, its size is unknown or
// over PICTURE_PIXELS_MAX, decoding it would take more than PICTURE_DECODE_MAX, or decoding
// fails. With a valid `fit`, a larger picture is
// scaled while it is read to fit inside it (aspect kept); a smaller one stays as it is.
std::optional<QImage> read_picture(const QByteArray& data, const QSize& fit = QSize());
// The same for a file; a file that cannot be opened gives no value.
std::optional<QImage> read_picture_file(const QString& path, const QSize& fit = QSize());

}  // namespace daza

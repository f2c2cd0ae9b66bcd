#pragma once
// The invite link as a QR code: a PNG made in memory and a small modal dialog showing it.

#include <QByteArray>
#include <QString>

#include <optional>

class QWidget;

namespace daza {

// The text's UTF-8 bytes as a QR code (error correction M, smallest version that fits,
// 10-pixel modules, a 4-module white border) written as a one-bit PNG; no value when the
// text does not fit any symbol or the image cannot be written.
std::optional<QByteArray> qr_png(const QString& text);

// Shows the text as a QR code in an application-modal dialog over `parent` and returns
// true once the user has closed it; false, with nothing shown, when no code could be made.
// UI thread only.
bool show_invite_qr(QWidget* parent, const QString& text);

}  // namespace daza

#include "pages_base/qr.h"

#include "lang/i18n.h"

#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QVBoxLayout>

#include <qrencode.h>

#include <memory>

namespace daza {

namespace {

constexpr int kModule = 10;  // pixels per module
constexpr int kBorder = 4;   // quiet zone, in modules
constexpr int kShown = 240;  // the picture in the dialog

struct QrFree {
    void operator()(QRcode* c) const { QRcode_free(c); }
};
struct InputFree {
    void operator()(QRinput* in) const { QRinput_free(in); }
};
using QrPtr = std::unique_ptr<QRcode, QrFree>;

QrPtr encode(const QByteArray& utf8) {
    if (utf8.isEmpty()) {
        // The encoder refuses empty strings; an input with no data gives the empty symbol.
        std::unique_ptr<QRinput, InputFree> in(QRinput_new2(0, QR_ECLEVEL_M));
        return QrPtr(in ? QRcode_encodeInput(in.get()) : nullptr);
    }
    if (utf8.contains('\0'))  // the string encoder stops at a NUL byte
        return QrPtr(QRcode_encodeData(utf8.size(), reinterpret_cast<const unsigned char*>(utf8.constData()), 0,
                                       QR_ECLEVEL_M));
    return QrPtr(QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
}

}  // namespace

std::optional<QByteArray> qr_png(const QString& text) {
    QrPtr code = encode(text.toUtf8());
    if (!code || code->width <= 0) return std::nullopt;

    const int w = code->width;
    const int side = (w + 2 * kBorder) * kModule;
    QImage img(side, side, QImage::Format_Mono);
    if (img.isNull()) return std::nullopt;
    img.setColor(0, qRgb(255, 255, 255));
    img.setColor(1, qRgb(0, 0, 0));
    img.fill(0);
    for (int y = 0; y < w; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!(code->data[y * w + x] & 1)) continue;  // bit 0: dark module
            const int px = (x + kBorder) * kModule, py = (y + kBorder) * kModule;
            for (int dy = 0; dy < kModule; ++dy)
                for (int dx = 0; dx < kModule; ++dx) img.setPixel(px + dx, py + dy, 1);
        }
    }

    QByteArray png;
    QBuffer buf(&png);
    if (!buf.open(QIODevice::WriteOnly) || !img.save(&buf, "PNG")) return std::nullopt;
    return png;
}

bool show_invite_qr(QWidget* parent, const QString& text) {
    std::optional<QByteArray> png = qr_png(text);
    if (!png) return false;
    QImage img = QImage::fromData(*png);
    if (img.isNull()) return false;

    // Held by a guard: closing the parent while the dialog runs deletes it with the parent.
    QPointer<QDialog> dlg = new QDialog(parent);
    dlg->setWindowTitle(t("qr_show"));
    auto* lay = new QVBoxLayout(dlg);
    auto* pic = new QLabel(dlg);
    pic->setPixmap(QPixmap::fromImage(img).scaled(kShown, kShown, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    lay->addWidget(pic);
    dlg->setWindowModality(Qt::ApplicationModal);
    dlg->exec();
    delete dlg.data();
    return true;
}

}  // namespace daza

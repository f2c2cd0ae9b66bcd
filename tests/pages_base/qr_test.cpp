/*
 * Checks the QR picture made from a text and the modal dialog that shows it. The picture is tested
 * by its PNG header and pixel geometry, then by decoding it, with ZBar where the build has it and
 * with the zbarimg program where it is installed. The dialog tests first arm a timer through
 * when_modal and then make the blocking call; the timer fires inside the dialog's own event loop,
 * inspects it and closes it, which lets the call return.
 */
#include "pages_base/qr.h"

#include "lang/i18n.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QAbstractButton>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#ifdef DAZA_HAVE_ZBAR
#include <zbar.h>
using namespace zbar;
#endif

using namespace daza;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

const QString kLink = QStringLiteral("https://127.0.0.1/invite?ref=Ali_R-7f3a9c&lang=fa");

#ifdef DAZA_HAVE_ZBAR
// Every QR symbol ZBar finds in the picture, as raw bytes.
std::vector<QByteArray> zbar_read(const QImage& picture) {
    // One byte per pixel, which is what the Y800 format set below means to ZBar.
    QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    QByteArray pixels;
    // Rows are copied one by one because QImage pads each to a multiple of four bytes: a row 290
    // pixels wide takes 292, and the two extra bytes would shift each following row.
    for (int y = 0; y < gray.height(); ++y)
        pixels.append(reinterpret_cast<const char*>(gray.constScanLine(y)), gray.width());
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    // All symbol kinds are switched off first and QR alone back on, so a chance match with a bar
    // code cannot add to the result.
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);  // bytes as encoded
    zbar_image_t* img = zbar_image_create();
    zbar_image_set_format(img, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(img, gray.width(), gray.height());
    // The null handler leaves the bytes with `pixels`, which must live until the image is
    // destroyed.
    zbar_image_set_data(img, pixels.constData(), pixels.size(), nullptr);
    std::vector<QByteArray> out;
    if (zbar_scan_image(scanner, img) > 0) {
        // Each symbol's data is copied out before the image that holds it is destroyed. The length
        // is passed along because the data may contain a zero byte.
        for (const zbar_symbol_t* s = zbar_image_first_symbol(img); s; s = zbar_symbol_next(s))
            out.emplace_back(zbar_symbol_get_data(s), int(zbar_symbol_get_data_length(s)));
    }
    zbar_image_destroy(img);
    zbar_image_scanner_destroy(scanner);
    return out;
}
#endif

// Runs `inspect` on the modal dialog once it is up, then closes it with `close`.
void when_modal(std::function<void(QDialog*)> inspect, std::function<void(QDialog*)> close) {
    // Call this before opening the dialog: the opening call does not return until the dialog is
    // closed, so nothing after it could do the closing.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, inspect, close] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Not up yet, so the timer tries again in 10 ms.
        if (!dlg || !dlg->isVisible()) return;
        // Stopped first so that `inspect` and `close` run once, even if they let events through.
        // The timer is deleted later because this code is still running from its signal.
        timer->stop();
        timer->deleteLater();
        inspect(dlg);
        close(dlg);
    });
    timer->start();
}

}  // namespace

TEST(QrPng, GeometryOfTheCode) {
    std::optional<QByteArray> png = qr_png(kLink);
    ASSERT_TRUE(png.has_value());
    ASSERT_TRUE(png->startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)));
    // A PNG starts with 8 signature bytes and a 4-byte chunk length, so the chunk type is at 12.
    // Its data starts at 16 with width and height, 4 bytes each, which puts the bit depth at 24.
    EXPECT_EQ(png->mid(12, 4), QByteArray("IHDR"));
    EXPECT_EQ(int(png->at(24)), 1);  // one bit per pixel
    QImage img = QImage::fromData(*png);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.width(), img.height());
    EXPECT_EQ(img.width() % 10, 0);
    // A module is 10 pixels wide and the border takes 4 modules on each side: 290 pixels give 290
    // / 10 - 8 = 21 modules.
    const int modules = img.width() / 10 - 8;
    EXPECT_EQ((modules - 17) % 4, 0) << modules;  // a QR symbol is 21, 25, 29 ... modules wide
    // White quiet zone of four modules; the finder pattern's corner is dark.
    for (int i = 0; i < 40; ++i) {
        // Walks the diagonals in from the two top corners, pixels 0 to 39, all within the border.
        EXPECT_EQ(img.pixelColor(i, i), QColor(Qt::white));
        EXPECT_EQ(img.pixelColor(img.width() - 1 - i, i), QColor(Qt::white));
    }
    // The first module covers pixels 40 to 49, so both its corners are tested, and 50 begins the
    // next module.
    EXPECT_EQ(img.pixelColor(40, 40), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(49, 49), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(50, 50), QColor(Qt::white));  // second ring of the finder

    // The empty text still makes the smallest symbol: 21 modules and two borders.
    std::optional<QByteArray> empty = qr_png(QString());
    ASSERT_TRUE(empty.has_value());
    // (21 + 8) * 10 = 290.
    EXPECT_EQ(QImage::fromData(*empty).size(), QSize(290, 290));

    // Beyond what the largest symbol holds at level M.
    EXPECT_FALSE(qr_png(QString(3000, QLatin1Char('x'))).has_value());
}

#ifdef DAZA_HAVE_ZBAR
TEST(QrPng, DecodesBackToTheSameText) {
    // The texts include non-Latin letters and a zero character in the middle, so the comparison is
    // made on UTF-8 bytes with their length.
    const QString texts[] = {
        kLink,
        u("https://127.0.0.1/i/12345678901234567890"),
        u(u8"https://127.0.0.1/i/دعوت?n=۱۲"),
        u("ABC123"),
        u("a") + QChar(0) + u("b"),
    };
    for (const QString& text : texts) {
        std::optional<QByteArray> png = qr_png(text);
        ASSERT_TRUE(png.has_value()) << text.toStdString();
        auto found = zbar_read(QImage::fromData(*png));
        ASSERT_EQ(found.size(), 1u) << text.toStdString();
        EXPECT_EQ(found[0], text.toUtf8()) << text.toStdString();
    }
}
#endif

TEST(QrPng, ZbarimgReadsTheInviteLink) {
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbarimg.isEmpty()) GTEST_SKIP() << "zbarimg is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("invite.png"));
    {
        // The inner block closes the file, so all its bytes are written before the other program
        // opens it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(qr_png(kLink).value());
    }
    QProcess p;
    p.start(zbarimg, {QStringLiteral("--quiet"), QStringLiteral("--raw"), path});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    // zbarimg ends its output with a line feed, which trimmed() takes off.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), kLink);
}

TEST(ShowInviteQr, ModalDialogWithTheCodeClosedByEscape) {
    QWidget page;
    page.show();
    bool seen = false;
    when_modal(
        [&](QDialog* dlg) {
            seen = true;
            EXPECT_EQ(dlg->parentWidget(), &page);
            EXPECT_EQ(dlg->windowTitle(), t("qr_show"));
            EXPECT_EQ(dlg->windowModality(), Qt::ApplicationModal);
            EXPECT_TRUE(dlg->findChildren<QAbstractButton*>().isEmpty());
            auto labels = dlg->findChildren<QLabel*>();
            // A failed ASSERT leaves only this lambda; when_modal still closes the dialog, so the
            // test ends instead of hanging.
            ASSERT_EQ(labels.size(), 1);
            EXPECT_TRUE(labels[0]->text().isEmpty());
            const QPixmap pm = labels[0]->pixmap(Qt::ReturnByValue);
            ASSERT_FALSE(pm.isNull());
            EXPECT_EQ(pm.size(), QSize(240, 240));
#ifdef DAZA_HAVE_ZBAR
            // What the user sees still scans.
            auto found = zbar_read(pm.toImage());
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(found[0], kLink.toUtf8());
#endif
        },
        [](QDialog* dlg) { QTest::keyClick(dlg, Qt::Key_Escape); });
    EXPECT_TRUE(show_invite_qr(&page, kLink));
    // Without this, a dialog that never came up would pass, since the checks above run only inside
    // the callback.
    EXPECT_TRUE(seen);
    EXPECT_TRUE(page.findChildren<QDialog*>().isEmpty());  // not kept for a later call
}

TEST(ShowInviteQr, TrueWhicheverWayItIsClosedAndForEmptyText) {
    QWidget page;
    page.show();
    int shown = 0;
    when_modal([&](QDialog*) { ++shown; }, [](QDialog* dlg) { dlg->close(); });
    EXPECT_TRUE(show_invite_qr(&page, QString()));
    when_modal([&](QDialog*) { ++shown; }, [](QDialog* dlg) { dlg->accept(); });
    // The dialog also works without a parent widget.
    EXPECT_TRUE(show_invite_qr(nullptr, kLink));
    EXPECT_EQ(shown, 2);
}

TEST(ShowInviteQr, TooLongShowsNothing) {
    QWidget page;
    EXPECT_FALSE(show_invite_qr(&page, QString(3000, QLatin1Char('x'))));
    EXPECT_TRUE(page.findChildren<QDialog*>().isEmpty());
    // A dialog without `page` as its parent would escape the search above, so the top-level
    // widgets are looked through too.
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<QDialog*>(w), nullptr);
}

// Message cards, emptying a list area, and the picture decoder's rules and limits.
#include "account/cards.h"
#include "support/picture_bomb.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QSpacerItem>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

using namespace daza;

namespace {

// The buffer writes straight into bytes, so bytes is declared first and outlives it.
QByteArray encoded(const QImage& img, const char* format) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

QImage filled(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(20, 140, 200));
    return img;
}

QString b64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

}  // namespace

// Compared as optionals: a refused text has to be nullopt, and an engaged but empty array would
// not match. The rows for empty text and for padding alone depend on that difference.
TEST(PictureBytes, LenientBase64Rules) {
    struct Case {
        const char* name;
        QString raw;
        std::optional<QByteArray> want;
    };
    // QUJD stands for "ABC" and RA== for "D", so QUJDRA without its padding leaves half a group.
    // The data URL row holds 14 letters and digits, ten of them from the header, which is no whole
    // number of groups of four.
    const Case cases[] = {
        {"missing padding fails", QStringLiteral("QQ="), std::nullopt},
        {"one padded group", QStringLiteral("QQ=="), QByteArray("A")},
        {"decoding ends at the padding", QStringLiteral("QQ==QUJD"), QByteArray("A")},
        {"only padding decodes to nothing", QStringLiteral("===="), std::nullopt},
        {"a leftover group fails", QStringLiteral("QUJDRA"), std::nullopt},
        {"line breaks and blanks are skipped", QStringLiteral("QU\r\nJD\n RA= ="), QByteArray("ABCD")},
        {"non-ASCII fails", QStringLiteral("QUJD\u00e9RA=="), std::nullopt},
        {"empty text", QString(), std::nullopt},
        {"a data URL header is decoded as data", QStringLiteral("data:;base64,QUJD"), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(picture_bytes(c.raw), c.want) << c.name;
}

// Both limits are inclusive: each is met exactly and then passed by one.
TEST(PictureBytes, TextAndDataLimits) {
    const QString png = b64(encoded(filled(4, 4), "PNG"));
    // Blanks are skipped, so they bring the text to any length without changing the picture.
    const QString at_limit = QString(PICTURE_TEXT_MAX - png.size(), QLatin1Char(' ')) + png;
    // Pins the constant's value as well; if it moved, the checks below would be testing another
    // length.
    ASSERT_EQ(at_limit.size(), 2200000);
    EXPECT_TRUE(pixmap_from_b64(at_limit));
    // One blank too many is refused although blanks are skipped in decoding, so the limit counts
    // the raw text.
    EXPECT_FALSE(picture_bytes(QLatin1Char(' ') + at_limit));

    // A picture with bytes after its end still loads: pad it to exactly 1,600,000 bytes.
    QByteArray big = encoded(filled(4, 4), "PNG");
    big.append(QByteArray(PICTURE_BYTES_MAX - big.size(), '\0'));
    ASSERT_EQ(big.size(), 1600000);
    EXPECT_TRUE(pixmap_from_b64(b64(big)));
    // 1,600,000 and 1,600,001 bytes both encode to 2,133,336 characters, under the text limit, so
    // only the limit on decoded bytes can tell them apart.
    big.append('\0');
    EXPECT_FALSE(picture_bytes(b64(big)));
    EXPECT_FALSE(pixmap_from_b64(b64(big)));
}

TEST(PixmapFromB64, FitsPicturesInto96Square) {
    struct Case {
        int w, h;
        const char* format;
        QSize want;
    };
    // The longer side becomes 96 and the shape is kept: 300x150 scales by 0.32 to 96x48, and
    // 50x200 by 0.48 to 24x96. The 40x40 row shows that small pictures are enlarged too.
    const Case cases[] = {
        {300, 150, "PNG", {96, 48}},
        {40, 40, "JPEG", {96, 96}},
        {96, 96, "PNG", {96, 96}},
        {50, 200, "JPEG", {24, 96}},
    };
    for (const Case& c : cases) {
        const auto px = pixmap_from_b64(b64(encoded(filled(c.w, c.h), c.format)));
        ASSERT_TRUE(px) << c.w << "x" << c.h;
        EXPECT_EQ(px->size(), c.want) << c.w << "x" << c.h;
    }
}

TEST(PixmapFromB64, BrokenLinesGiveTheSamePicture) {
    const QString one = b64(encoded(filled(300, 150), "JPEG"));
    QString broken;
    // 76 is a multiple of four, so these breaks fall between base64 groups; a break inside a group
    // is covered by the table in LenientBase64Rules. The last piece may be shorter, as mid() stops
    // at the end of the text.
    for (int i = 0; i < one.size(); i += 76) broken += one.mid(i, 76) + QStringLiteral("\r\n");
    const auto a = pixmap_from_b64(one);
    const auto b = pixmap_from_b64(broken);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->toImage(), b->toImage());
}

TEST(PixmapFromB64, NoPictureForBadInput) {
    EXPECT_FALSE(pixmap_from_b64(Json()));
    EXPECT_FALSE(pixmap_from_b64(Json(12)));
    EXPECT_FALSE(pixmap_from_b64(Json("")));
    // Valid base64, so it is the picture decoder that has to turn it down.
    EXPECT_FALSE(pixmap_from_b64(b64("plain text, not a picture")));
    // The counterpart to the refusals above: a Json string with a real picture in it does load.
    EXPECT_TRUE(pixmap_from_b64(Json(b64(encoded(filled(8, 8), "PNG")).toStdString())));
    // Small files that state more pixels than any picture is read with.
    EXPECT_FALSE(pixmap_from_b64(b64(test::shared_png_bomb())));
}

TEST(Card, WrapsSelectsAndKeepsMarkupAsTyped) {
    QLabel* card = _card(QStringLiteral("<b>Ticket</b> & more"));
    // The card comes without a parent, so the test has to own it.
    std::unique_ptr<QLabel> own(card);
    EXPECT_EQ(card->objectName(), QStringLiteral("card"));
    EXPECT_TRUE(card->wordWrap());
    EXPECT_EQ(card->textInteractionFlags(), Qt::TextSelectableByMouse);
    EXPECT_EQ(card->textFormat(), Qt::PlainText);
    EXPECT_EQ(card->parent(), nullptr);

    // A long sentence wraps inside a narrow page.
    card->setText(QString(60, QLatin1Char('w')).replace(QLatin1Char('w'), QStringLiteral("word ")));
    card->setFixedWidth(200);
    EXPECT_GT(card->heightForWidth(200), card->fontMetrics().height() * 2);
}

TEST(Wipe, EmptiesAtOnceAndDeletesWidgetsOnTheNextTurn) {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    // Wiping a layout that is already empty has to be harmless.
    _wipe(layout);
    EXPECT_EQ(layout->count(), 0);

    // A QPointer turns null when its widget is destroyed, which lets the test see when the
    // deletion happens.
    QList<QPointer<QLabel>> cards;
    for (int i = 0; i < 3; ++i) {
        cards << _card(QString::number(i));
        layout->addWidget(cards.last());
    }
    layout->addSpacerItem(new QSpacerItem(4, 4));
    auto* nested = new QVBoxLayout;
    QPointer<QLabel> inner = _card(QStringLiteral("inner"));
    nested->addWidget(inner);
    // Joining the nested layout to the outer one makes host the parent of inner.
    layout->addLayout(nested);

    _wipe(layout);
    EXPECT_EQ(layout->count(), 0);
    // Out of the layout but still alive: the deletion is only posted so far.
    for (const auto& c : cards) EXPECT_FALSE(c.isNull());
    // No event loop runs here, so the posted deletions are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const auto& c : cards) EXPECT_TRUE(c.isNull());
    // The nested layout's own widget is not visited: it stays with the host.
    EXPECT_FALSE(inner.isNull());
}

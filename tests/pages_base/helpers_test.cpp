/*
 * Checks the free functions that pages share: turning a server reply into one line of text,
 * telling an image by its first bytes, reading an image file for upload, opening web addresses,
 * copying text and emptying a layout. Most tests walk a table of inputs and expected results.
 * Expected texts come from t(), so the language has to be set before a table is built, which
 * LangScope does. error_text() turns a thrown DazaError into a string that can be compared like
 * any other result. UrlSink is a QObject declared in a source file, so the moc output is included
 * at the end.
 */
#include "pages_base/page_helpers.h"

#include "lang/i18n.h"
#include "transport/errors.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

using namespace daza;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// Switches the language for one test and puts it back.
struct LangScope {
    // Initialised before the constructor's body runs, so it holds the language from before the
    // switch.
    QString old = lang();
    explicit LangScope(const char* code) { set_lang(QString::fromLatin1(code)); }
    ~LangScope() { set_lang(old); }
};

// Gives back the message meant for the user, or a marker that matches no expected text when
// nothing was thrown. Exceptions of other types pass through and fail the test.
QString error_text(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const DazaError& e) {
        return e.text();
    }
    return QStringLiteral("<no DazaError>");
}

// Stands in for the browser: records every address handed to the desktop services.
class UrlSink : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
public slots:
    // Has to be a slot, because QDesktopServices calls its handler by name through the
    // meta-object.
    void open(const QUrl& url) { opened.push_back(url); }
};

}  // namespace

TEST(ResultLine, Table) {
    for (const char* code : {"fa", "en"}) {
        LangScope scope(code);
        // Status 404 and 501 win over any note, so "Not here" is not shown. Otherwise a note comes
        // first, trimmed, then a reward that is not zero or false. Without either, a 2xx status
        // reads as saved, and 0 or 500 as a silent server. An empty note gives way to the reward,
        // so 50 is shown, but a note of blanks does not. The Persian word in two of the rows
        // counts as a plain success.
        struct Case {
            int status;
            std::optional<Json> body;
            QString line;
        } cases[] = {
            {404, Json{{"detail", "Not here"}}, t("soon")},
            {501, std::nullopt, t("soon")},
            {0, std::nullopt, t("server_silent")},
            {500, Json::object(), t("server_silent")},
            {403, Json{{"detail", " No "}}, u("No")},
            {302, Json{{"message", "Moved"}}, u("Moved")},
            {200, Json{{"detail", ""}, {"reward", 50}}, u("50")},
            {200, Json{{"detail", u8"نیست"}}, t("saved")},
            {200, Json{{"detail", u8"  نیست "}}, t("saved")},
            {201, Json::object(), t("saved")},
            {204, std::nullopt, t("saved")},
            {200, Json{{"reward", 0}}, t("saved")},
            {200, Json{{"detail", "  Done  "}}, u("Done")},
            {200, Json{{"detail", nullptr}, {"reward", "3 gold"}}, u("3 gold")},
            {200, Json{{"detail", Json::array()}, {"reward", false}}, t("saved")},
            {200, Json{{"detail", "   "}, {"reward", 9}}, t("saved")},  // a blank note is still the note
            {200, Json{{"detail", 12.5}}, u("12.5")},
            {200, Json{{"detail", true}}, u("True")},
            {299, Json{{"detail", "ok"}}, u("ok")},
        };
        for (const auto& c : cases)
            EXPECT_EQ(result_line(c.status, c.body), c.line)
                << code << " " << c.status << " " << (c.body ? c.body->dump() : "none");
        // A call that gave no reply pair at all reads as status 0 without a payload.
        EXPECT_EQ(result_line(std::optional<Reply>()), t("server_silent"));
        EXPECT_EQ(result_line(Reply{200, Json{{"detail", "x"}}}), u("x"));
    }
    // The scopes above have already put the language back, so these last lines set it themselves
    // and leave it at Persian.
    set_lang(QStringLiteral("en"));
    EXPECT_EQ(result_line(404, std::nullopt), u("Soon"));
    set_lang(QStringLiteral("fa"));
    EXPECT_EQ(result_line(404, std::nullopt), u(u8"به\u200Cزودی"));
}

TEST(ImageMime, Table) {
    LangScope scope("en");
    struct Case {
        // Built with explicit lengths, because some samples contain zero bytes that would
        // otherwise end them early. WebP needs all twelve bytes: RIFF, four bytes of size, then
        // WEBP. Eleven are refused, and so is a WAVE file, which also starts with RIFF.
        QByteArray data;
        const char* mime;  // nullptr: not a picture
    } cases[] = {
        {QByteArray("\x89PNG", 4), "image/png"},
        {QByteArray("\x89PNG\x00\x00junk", 10), "image/png"},  // damaged after the fourth byte
        {QByteArray("\xFF\xD8", 2), "image/jpeg"},
        {QByteArray("RIFF\x01\x02\x03\x04WEBP", 12), "image/webp"},
        {QByteArray("RIFF\x01\x02\x03\x04WEB", 11), nullptr},
        {QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16), nullptr},
        {QByteArray(), nullptr},
        {QByteArray("GIF89a\x01\x00\x01\x00", 10), nullptr},
        {QByteArray("BM\x3a\x00\x00\x00", 6), nullptr},
        {QByteArray("\x89PN", 3), nullptr},
        {QByteArray("\xFF", 1), nullptr},
    };
    for (const auto& c : cases) {
        if (c.mime) {
            EXPECT_EQ(image_mime(c.data), QString::fromLatin1(c.mime)) << c.data.toHex().constData();
        } else {
            EXPECT_EQ(error_text([&] { image_mime(c.data); }), t("image_bad")) << c.data.toHex().constData();
        }
    }
}

TEST(ReadImage, LimitTypeAndBase64) {
    LangScope scope("fa");
    QTemporaryDir dir;
    // The file object is destroyed when the lambda returns, which flushes and closes the file
    // before its path is used.
    auto write = [&](const QString& name, const QByteArray& data) {
        QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path;
    };
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(92, 'x');  // 100 bytes
    QString png_path = write(QStringLiteral("a.png"), png);

    // Exactly the limit is accepted; the pair is plain padded Base64 and the type.
    ImageUpload up = read_image(png_path, 100);
    EXPECT_EQ(up.mime, u("image/png"));
    EXPECT_EQ(up.base64, QString::fromLatin1(png.toBase64()));
    EXPECT_TRUE(up.base64.endsWith(QLatin1Char('=')));  // 100 is not a multiple of three
    EXPECT_FALSE(up.base64.contains(QLatin1Char('\n')));
    EXPECT_EQ(QByteArray::fromBase64(up.base64.toLatin1()), png);

    // One byte over: too large, whatever the file holds.
    EXPECT_EQ(error_text([&] { read_image(png_path, 99); }), t("image_big"));
    // Refused for its size at 4999 and for its content at 5000, which shows that the size is
    // judged before the type.
    QString junk = write(QStringLiteral("junk.bin"), QByteArray(5000, 'z'));
    EXPECT_EQ(error_text([&] { read_image(junk, 4999); }), t("image_big"));
    EXPECT_EQ(error_text([&] { read_image(junk, 5000); }), t("image_bad"));

    QString jpg = write(QStringLiteral("b.jpg"), QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(300000, '\0'));
    ImageUpload big = read_image(jpg, 300004);
    EXPECT_EQ(big.mime, u("image/jpeg"));
    // Base64 turns every started group of three bytes into four characters: 300004 bytes make
    // 100002 groups and so 400008 characters, with no line breaks added.
    EXPECT_EQ(big.base64.size(), (300004 + 2) / 3 * 4);

    // An empty file is within the limit but has no signature to recognise.
    QString empty = write(QStringLiteral("empty.png"), QByteArray());
    EXPECT_EQ(error_text([&] { read_image(empty, 10); }), t("image_bad"));
}

TEST(ReadImage, UnreadableFilesGiveTheFileErrorNotAUserText) {
    QTemporaryDir dir;
    // One path does not exist; the other exists but is a directory and cannot be read as a file.
    for (const QString& path : {dir.filePath(QStringLiteral("missing.png")), dir.path()}) {
        bool file_error = false;
        try {
            read_image(path, 1000);
        } catch (const DazaError&) {
            ADD_FAILURE() << "DazaError for " << path.toStdString();
        } catch (const FileReadError& e) {
            file_error = true;
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(path)) << e.what();
        }
        EXPECT_TRUE(file_error) << path.toStdString();
    }
}

TEST(OpenHttp, OnlyLowerCaseWebAddressesReachTheBrowser) {
    UrlSink sink;
    const char* schemes[] = {"http", "https", "ftp", "file", "mailto", "httpx", "javascript", "ms-settings"};
    // The unwanted schemes get the sink as well, so an address let through by mistake is recorded
    // here and not opened on the desktop.
    for (const char* s : schemes) QDesktopServices::setUrlHandler(QString::fromLatin1(s), &sink, "open");

    open_http(u("http://127.0.0.1/pay?id=5"));
    open_http(u("https://127.0.0.1/a b"));
    open_http(Json("https://127.0.0.1/gate"));
    open_http("https://127.0.0.1/site");
    ASSERT_EQ(sink.opened.size(), 4u);
    EXPECT_EQ(sink.opened[0], QUrl(u("http://127.0.0.1/pay?id=5")));
    EXPECT_EQ(sink.opened[1].path(), u("/a b"));
    EXPECT_EQ(sink.opened[2], QUrl(u("https://127.0.0.1/gate")));

    const QString refused[] = {
        u("HTTPS://127.0.0.1/"), u("Http://127.0.0.1/"), u(""), QString(), u("ftp://127.0.0.1/"),
        u("file:///etc/passwd"), u("mailto:a@b.c"), u("httpx://127.0.0.1/"), u("javascript:alert(1)"),
        u(" https://127.0.0.1/"), u("ms-settings:network"), u("http-evil:x"),
    };
    for (const QString& r : refused) open_http(r);
    // The cast picks the overload for C strings; null has to be ignored there.
    open_http(static_cast<const char*>(nullptr));
    open_http("file:///etc/hostname");
    // Only a JSON string can be an address. The array holds a good one and must still not be
    // unpacked.
    for (const Json& j : {Json(), Json(5), Json::array({"https://127.0.0.1/"}), Json("ftp://127.0.0.1/")})
        open_http(j);
    EXPECT_EQ(sink.opened.size(), 4u);
    if (sink.opened.size() > 4) ADD_FAILURE() << "opened " << sink.opened.back().toString().toStdString();

    // The handlers keep a pointer to sink, so they are removed before it goes out of scope.
    for (const char* s : schemes) QDesktopServices::unsetUrlHandler(QString::fromLatin1(s));
}

TEST(CopyText, PutsTheTextOnTheClipboard) {
    QClipboard* board = QApplication::clipboard();
    copy_text(u(u8"https://127.0.0.1/i/ab12 علی"));
    EXPECT_EQ(board->text(), u(u8"https://127.0.0.1/i/ab12 علی"));
    copy_text(u(""));
    EXPECT_EQ(board->text(), u(""));
    // Puts something on the clipboard first, so that the null string after it can be seen to clear
    // it.
    copy_text(u("6037-9911"));
    copy_text(QString());
    EXPECT_EQ(board->text(), u(""));
}

TEST(ClearLayout, EmptiesNowAndDeletesWidgetsOnTheNextTurn) {
    QWidget host;
    auto* lay = new QVBoxLayout(&host);
    _clear(lay);  // empty: nothing to do
    EXPECT_EQ(lay->count(), 0);

    // A QPointer turns null when its widget is deleted, which is how the moment of deletion is
    // observed.
    QPointer<QLabel> a = new QLabel(u("a"));
    QPointer<QLabel> b = new QLabel(u("b"));
    lay->addWidget(a);
    lay->addWidget(b);
    lay->addStretch(1);
    auto* inner = new QVBoxLayout;
    QPointer<QLabel> deep = new QLabel(u("deep"));
    inner->addWidget(deep);
    lay->addLayout(inner);
    // Two labels, the stretch and the nested layout.
    ASSERT_EQ(lay->count(), 4);

    _clear(lay);
    EXPECT_EQ(lay->count(), 0);
    EXPECT_FALSE(a.isNull());  // still there until the event loop turns
    lay->addWidget(new QLabel(u("new")));  // the caller refills at once
    // No event loop is running here, so the deferred deletions are delivered by hand. The label
    // added just before must survive them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
    EXPECT_FALSE(deep.isNull());  // a nested layout's widgets are not visited
    EXPECT_EQ(lay->count(), 1);
    // A null layout is accepted and nothing happens.
    _clear(nullptr);
}

#include "helpers_test.moc"

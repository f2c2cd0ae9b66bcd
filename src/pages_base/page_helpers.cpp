#include "pages_base/page_helpers.h"

#include "base/text.h"
#include "lang/i18n.h"
#include "base/values.h"
#include "transport/errors.h"
#include "transport/reply.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLayoutItem>
#include <QLineEdit>
#include <QStyle>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace daza {

QString result_line(int code, const std::optional<Json>& body) {
    if (code == 404 || code == 501) return t("soon");
    if (code < 200 || code > 299) {
        QString msg = detail_of(body);
        return msg.isEmpty() ? t("server_silent") : msg;
    }
    QString note;
    if (body && body->is_object()) {
        const Json* pick = member(*body, "detail");
        if (!truthy(pick)) pick = member(*body, "reward");
        if (truthy(pick)) note = trim_ws(qs(text_form(*pick)));
    }
    // The service answers "none" (in Persian) when there is nothing to add.
    if (!note.isEmpty() && note != QString::fromUtf8(u8"نیست")) return note;
    return t("saved");
}

QString result_line(const Reply& reply) { return result_line(reply.status, reply.payload); }

QString result_line(const std::optional<Reply>& reply) {
    return reply ? result_line(*reply) : result_line(0, std::nullopt);
}

QString image_mime(const QByteArray& raw) {
    if (raw.startsWith(QByteArray("\x89PNG", 4))) return QStringLiteral("image/png");
    if (raw.startsWith(QByteArray("\xFF\xD8", 2))) return QStringLiteral("image/jpeg");
    if (raw.size() >= 12 && raw.startsWith("RIFF") && raw.mid(8, 4) == "WEBP") return QStringLiteral("image/webp");
    throw DazaError(t("image_bad"));
}

ImageUpload read_image(const QString& path, qint64 limit) {
    if (limit < 0) limit = 0;
    // One byte past the limit is enough to tell that the file is too large.
    const qint64 want = limit < std::numeric_limits<qint64>::max() ? limit + 1 : limit;
    QByteArray data;
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw FileReadError(ss(path + QStringLiteral(": ") + f.errorString()));
        constexpr qint64 kChunk = 64 * 1024;
        while (data.size() < want) {
            QByteArray part = f.read(qMin(kChunk, want - data.size()));
            if (part.isEmpty()) {
                if (f.error() != QFileDevice::NoError)
                    throw FileReadError(ss(path + QStringLiteral(": ") + f.errorString()));
                break;  // end of file
            }
            data += part;
        }
    }
    if (data.size() > limit) throw DazaError(t("image_big"));
    QString mime = image_mime(data);
    return ImageUpload{QString::fromLatin1(data.toBase64()), mime};
}

void open_http(const QString& url) {
    // Only web addresses reach the system: an address from a reply must not be able to
    // start another program through some other scheme.
    if (!url.startsWith(QLatin1String("http:")) && !url.startsWith(QLatin1String("https:"))) return;
    QUrl target(url, QUrl::TolerantMode);
    if (!target.isValid()) return;
    QDesktopServices::openUrl(target);
}

void open_http(const Json& url) {
    if (url.is_string()) open_http(qs(url.get<std::string>()));
}

void open_http(const char* url) {
    if (url) open_http(QString::fromUtf8(url));
}

void copy_text(const QString& text) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    QClipboard* board = QGuiApplication::clipboard();
    if (!board) return;
    board->setText(text.isNull() ? QString(QLatin1String("")) : text, QClipboard::Clipboard);
}

QLabel* plain_label(const QString& text) {
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    return l;
}

namespace {

// Passes the wheel over an unfocused box on to the widgets under it (the page's scroll area).
class FocusedWheel : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || w->hasFocus()) return false;
        // Ignored and kept from the box, the event goes on to the box's parents.
        event->ignore();
        return true;
    }
};

}  // namespace

void wheel_when_focused(QWidget* box) {
    if (!box) return;
    // Tab and click still focus it; the wheel alone no longer does.
    box->setFocusPolicy(Qt::StrongFocus);
    static FocusedWheel* filter = new FocusedWheel(QCoreApplication::instance());
    box->installEventFilter(filter);
}

void fit_hint(QLineEdit* field) {
    if (!field) return;
    // The field's own frame and the two-pixel margin a line edit keeps on either side of its text.
    const int frame = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field);
    const QMargins text = field->textMargins();
    const int room = field->fontMetrics().horizontalAdvance(field->placeholderText()) + 2 * frame + 2 * 2 +
                     text.left() + text.right() + 2;
    field->setMinimumWidth(std::max(field->minimumWidth(), room));
}

void _clear(QLayout* layout) {
    if (!layout) return;
    while (layout->count() > 0) {
        QLayoutItem* item = layout->takeAt(0);
        if (!item) break;
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
}

}  // namespace daza

#pragma once
// Helpers the service pages share: the status line after a service call, pictures picked
// for upload, the clipboard, the browser, the reading side of lines (window/reading_side.h)
// and emptying a layout before it is refilled.

#include "base/json.h"
#include "lang/amounts.h"  // amount_text: the service's amounts as pages show them
#include "transport/http.h"
#include "window/reading_side.h"

#include <QByteArray>
#include <QString>

class QLineEdit;

#include <optional>
#include <stdexcept>

class QLabel;
class QLayout;
class QWidget;

namespace daza {

// The one line a page shows after a service call: "soon" for 404/501, the reply's own
// message (or "server_silent") for any other failure, and for a success the reply's
// "detail" or "reward" note, or "saved" when it has none.
QString result_line(int code, const std::optional<Json>& body);
QString result_line(const Reply& reply);
// No reply at all counts as status 0 without a payload.
QString result_line(const std::optional<Reply>& reply);

// A picture picked for upload: its bytes in standard Base64 and its MIME type.
struct ImageUpload {
    QString base64;
    QString mime;
};

// A file that could not be opened or read; its text comes from the operating system.
class FileReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "image/png", "image/jpeg" or "image/webp" from the first bytes; DazaError(t("image_bad"))
// for anything else.
QString image_mime(const QByteArray& raw);

// Reads at most limit + 1 bytes of the file: DazaError(t("image_big")) above `limit`
// bytes, DazaError(t("image_bad")) for a file that is no PNG, JPEG or WebP, FileReadError
// when the file cannot be read. Runs on a job's thread.
ImageUpload read_image(const QString& path, qint64 limit);

// Opens an http or https address (scheme in lower case) in the user's browser; anything
// else is ignored without a word. UI thread only.
void open_http(const QString& url);
void open_http(const Json& url);
void open_http(const char* url);

// Puts the text (empty when missing) on the clipboard. UI thread only.
void copy_text(const QString& text);

// A label that shows its text as typed: outside text is never read as rich text.
QLabel* plain_label(const QString& text = QString());

// A box (theme, language, a choice of a few) that turns with the mouse wheel only once the user
// has clicked or tabbed into it: the wheel over an unfocused box scrolls the page under it,
// and a page scrolled past the box changes nothing.
void wheel_when_focused(QWidget* box);

// A field of a small dialog at least as wide as its whole hint: the dialog takes its width from
// its fields, and a hint wider than the field would show cut short ("Members, separated by co…").
void fit_hint(QLineEdit* field);

// Takes every item out of the layout; widgets are deleted on the next turn of the event
// loop, so the caller may refill the layout at once. A nested layout's content is not visited.
void _clear(QLayout* layout);

}  // namespace daza

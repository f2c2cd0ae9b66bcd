// Files and stories on the chat page: one file sent to a user under the plan's size cap,
// the inbox of files others sent (each row rejects its file), and the stories list with
// its text-story dialog. The inbox and the stories paint the thread area in place of the
// conversation until the thread view next rebuilds it.
#include "chat/chat_book.h"
#include "chat/chat_page.h"

#include "base/json_text.h"
#include "base/text.h"
#include "base/values.h"
#include "pages_base/list_helpers.h"
#include "pages_base/page_helpers.h"
#include "service/daza_api.h"
#include "service/ops_chat.h"
#include "service/ops_files.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "transport/errors.h"
#include "transport/reply.h"
#include "vpn_page/link_facts.h"
#include "window/helpers.h"
#include "window/job.h"
#include "window/row_pool.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>

// Lets a QVariant carry the shared listing from a job to its result handler. The macro specialises
// a Qt template, so it has to stand outside the namespaces.
Q_DECLARE_METATYPE(std::shared_ptr<const daza::chat::Listing>)

namespace daza {

namespace {

// Turns a refused reply into an exception, so the steps after it in the job are skipped. The
// service's own detail is preferred as the text, with a general message when there is none.
void need_2xx(const Reply& r) {
    if (r.ok()) return;
    QString text = detail_of(r.payload);
    if (text.isEmpty()) text = t("server_silent");
    throw DazaError(text);
}

// The first non-empty value of the keys, in order; null when none is present and non-empty.
const Json* rows_of(const Json& body, const char* first, const char* second) {
    if (!body.is_object()) return nullptr;
    for (const char* key : {first, second}) {
        auto it = body.find(key);
        if (it == body.end()) continue;
        const Json& v = *it;
        const bool empty = v.is_null() || (v.is_boolean() && !v.get<bool>()) ||
                           (v.is_string() && v.get_ref<const std::string&>().empty()) ||
                           ((v.is_array() || v.is_object()) && v.empty()) ||
                           (v.is_number() && v.get<double>() == 0);
        // An empty value does not end the search: with "files" as [] and "items" holding two rows,
        // the two rows are returned. A non-empty value of the wrong kind is returned as well, so
        // callers still have to check for an array.
        if (!empty) return &v;
    }
    return nullptr;
}

// A field of a row as its line shows it: the first n characters of its text; the empty text
// when it is absent or false.
QString head_of(const Json& row, const char* key, int n) {
    const Json* v = member(row, key);
    return truthy(v) ? text_head(*v, n) : QString();
}

// A list reply job's result, carried back to the UI thread.
QVariant listing_value(chat::Listing listing) {
    // The listing sits behind a shared pointer, so copying the QVariant copies a pointer and not
    // the rows.
    return QVariant::fromValue(std::shared_ptr<const chat::Listing>(std::make_shared<chat::Listing>(std::move(listing))));
}

bool in_2xx(int code) { return code >= 200 && code <= 299; }

// Spaces and middle dots removed from both ends.
QString strip_dots(const QString& s) {
    // With no author, " · hello" becomes "hello"; dots and spaces inside the text are kept.
    int a = 0, b = s.size();
    auto loose = [](QChar c) { return c == QLatin1Char(' ') || c == QChar(0x00B7); };
    while (a < b && loose(s[a])) ++a;
    while (b > a && loose(s[b - 1])) --b;
    return s.mid(a, b - a);
}

}  // namespace

namespace chat {

Listing inbox_listing(int code, const Json& body) {
    Listing out;
    const Json* rows = rows_of(body, "files", "items");
    // rows_of gives null for an empty list too, so an empty inbox takes this branch along with
    // refused replies. The hint is then the reply's detail, or the "no files" text when it has
    // none.
    if (!in_2xx(code) || !rows || !rows->is_array()) {
        out.hint = first_chars(detail_of(body), 500);
        if (out.hint.isEmpty()) out.hint = t("file_none");
        return out;
    }
    const QString dot = QStringLiteral(" \u00B7 ");
    const QString reject = t("file_reject");
    out.rows.reserve(rows->size());
    for (const Json& row : *rows) {
        if (!row.is_object()) continue;
        QString name = head_of(row, "name", 80);
        if (name.isEmpty()) name = QStringLiteral("file.bin");
        // A file row has no story to send back, so its last value stays null. A file "a.pdf" from
        // "ann" reads "a.pdf · ann · " followed by the reject word.
        out.rows.push_back({name + dot + head_of(row, "from", 32) + dot + reject, head_of(row, "id", 40), Json()});
    }
    return out;
}

Listing stories_listing(int code, const Json& body) {
    Listing out;
    const Json* rows = rows_of(body, "stories", "items");
    if (!in_2xx(code) || !rows || !rows->is_array()) {
        out.hint = first_chars(detail_of(body), 500);
        if (out.hint.isEmpty()) out.hint = t("story_none");
        return out;
    }
    out.rows.reserve(rows->size());
    for (const Json& row : *rows) {
        if (!row.is_object()) continue;
        const QString id = text_of(row, "id");
        const QString by = text_of(row, "by");
        const QString text = head_of(row, "text", 120);
        // Author "ann" and text "hi" give "ann · hi". When both are empty only the separator is
        // left, strip_dots removes it, and the start of the id stands in as the caption.
        QString caption = first_chars(strip_dots(first_chars(by, 80) + QStringLiteral(" \u00B7 ") + text), 80);
        if (caption.isEmpty()) caption = first_chars(id, 12);
        // What the view request sends back: the story's id, time and author.
        Json story = Json::object();
        // The values are copied as the service sent them, so a numeric time stays a number. An
        // absent field is left out, and _view_story supplies its default.
        for (const char* key : {"id", "at", "by"})
            if (const Json* v = member(row, key)) story[key] = *v;
        out.rows.push_back({caption, id, std::move(story)});
    }
    return out;
}

}  // namespace chat

void ChatPage::_show_listing(std::shared_ptr<const chat::Listing> listing, bool story) {
    const DazaTheme& th = themes::current();
    // The conversation's bubbles give way until the thread view next draws them.
    _thread_bubbles.clear();
    _thread_key.clear();
    _thread_shown = false;
    bubble_rows->set_count(0);
    // A null listing becomes an empty one, so the lines below can read it without a check; it
    // shows neither rows nor hint.
    if (!listing) listing = std::make_shared<const chat::Listing>();
    // Drawn first with no rows: the old list's widgets are not bound to the new one's rows.
    listing_rows->set_count(0);
    _spend(std::move(_listing));
    _listing = std::move(listing);
    _listing_story = story;
    thread_hint->setText(_listing->rows.empty() ? _listing->hint : QString());
    thread_hint->setStyleSheet(QStringLiteral("color:") + th.muted + QStringLiteral("; background:transparent; padding:16px;"));
    thread_hint->setVisible(_listing->rows.empty() && !_listing->hint.isEmpty());
    // Raised only after the new listing and its kind are in place, since the rows are bound to the
    // entries of that listing.
    listing_rows->set_count(int(_listing->rows.size()));
    // A list is read from its top.
    _at_end = false;
    thread_scroll->verticalScrollBar()->setValue(0);
}

// ---- sending one file

void ChatPage::_send_file() {
    DazaApi* api = &daza->api();
    if (!api->signed_in()) {
        daza->show_gate();
        return;
    }
    const QString path = pick_file(this, t("file_send"), QStringLiteral("*.*"));
    if (path.isEmpty()) return;
    // The open conversation's peer is the recipient. The name is asked for only when no peer is
    // set, and cancelling that question ends the send.
    QString typed = peer;
    if (typed.isEmpty() && !ask_text(this, t("file_send"), t("file_to"), typed)) return;
    const QString to = clean_id(typed);
    // The check runs on the cleaned name, which is the same one the upload uses.
    if (!looks_valid(to)) {
        _bad(t("file_to"));
        return;
    }
    // Measured before reading, so a file over the cap is never loaded.
    const std::int64_t cap = file_cap_bytes(api->session_copy());
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        _bad(t("image_bad"));
        return;
    }
    if (info.size() > cap) {
        _bad(t("file_big"));
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        _bad(t("image_bad"));
        return;
    }
    const QByteArray raw = file.readAll();
    // readAll reports no failure itself and returns whatever it got, so without this test a file
    // that broke off halfway would be sent as if complete.
    if (file.error() != QFileDevice::NoError) {
        _bad(t("image_bad"));
        return;
    }
    // Just the file's own name goes out, without the folders of its path.
    const QString name = info.fileName();
    daza->_start_for_account(
        [api, to, name, raw](const Job::Emit&) {
            // The cap is read again when the job runs, since the session may have changed after
            // the check made at picking time.
            const std::int64_t limit = file_cap_bytes(api->session_copy());
            const Reply r = file_upload(*api, to, name, raw, QStringLiteral("application/octet-stream"), limit);
            need_2xx(r);
            return json_value(r.payload && !r.payload->is_null() ? *r.payload : Json::object());
        },
        [this](const QVariant&) { daza->_set_status(t("file_sent"), false); },
        [this](const QString& error) { _bad(error); }, this);
}

// ---- the file inbox

void ChatPage::_inbox() {
    DazaApi* api = &daza->api();
    if (!api->signed_in()) {
        daza->show_gate();
        return;
    }
    daza->_start_for_account(
        [api](const Job::Emit&) {
            const Reply r = file_inbox(*api);
            // No need_2xx here: a refused reply becomes a listing whose hint explains it in the
            // thread area. The rows are built inside the job, so the UI thread receives them ready
            // to draw.
            return listing_value(chat::inbox_listing(r.status, r.payload ? *r.payload : Json::object()));
        },
        [this](const QVariant& v) { _take_listing(v, false); }, [this](const QString& error) { _bad(error); }, this);
}

void ChatPage::_show_inbox(int code, const Json& body) {
    _show_listing(std::make_shared<const chat::Listing>(chat::inbox_listing(code, body)), false);
}

void ChatPage::_take_listing(const QVariant& result, bool story) {
    // A result of another type gives a null pointer, and the thread area is then left as it is.
    auto listing = result.value<std::shared_ptr<const chat::Listing>>();
    if (listing) _show_listing(std::move(listing), story);
}

void ChatPage::_reject_file(const QString& file_id) {
    DazaApi* api = &daza->api();
    daza->_start_for_account(
        [api, file_id](const Job::Emit&) {
            // A refused rejection throws here, so the list is not fetched again and the rows on
            // screen stay as they were.
            need_2xx(file_reject(*api, file_id));
            // The inbox is fetched anew instead of removing the row locally, so the page shows
            // what the service now holds.
            const Reply r = file_inbox(*api);
            return listing_value(chat::inbox_listing(r.status, r.payload ? *r.payload : Json::object()));
        },
        [this](const QVariant& v) { _take_listing(v, false); },
        [this](const QString& error) { _bad(error); }, this);
}

// ---- stories

void ChatPage::_stories() {
    DazaApi* api = &daza->api();
    if (!api->signed_in()) {
        daza->show_gate();
        return;
    }
    QDialog dialog(this);
    dialog.setWindowTitle(t("story_list"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* text_box = new QLineEdit;
    text_box->setPlaceholderText(t("story_text"));
    fit_hint(text_box);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(text_box);
    layout->addWidget(buttons);
    // Cancel only means that nothing is posted; the stories are fetched and shown either way.
    const bool posting = run_dialog(dialog) == QDialog::Accepted;
    // Read while the dialog still exists, because the box belongs to it, and on the UI thread,
    // because the job may not touch widgets. Trimming first keeps outer spaces from using up the
    // 120 characters.
    const QString text = first_chars(trim_ws(text_box->text()), 120);
    daza->_start_for_account(
        [api, posting, text](const Job::Emit&) {
            if (posting && !text.isEmpty()) {
                Json fields = Json::object();
                fields["kind"] = "text";
                fields["text"] = ss(text);
                // Posting comes before listing so that the fetched list can include the new story.
                // A refused post throws, and the list request is then not made.
                need_2xx(stories(*api, QStringLiteral("put"), fields));
            }
            const Reply r = stories(*api, QStringLiteral("list"));
            return listing_value(chat::stories_listing(r.status, r.payload ? *r.payload : Json::object()));
        },
        [this](const QVariant& v) { _take_listing(v, true); },
        [this](const QString& error) { _bad(error); }, this);
}

void ChatPage::_show_stories(int code, const Json& body) {
    _show_listing(std::make_shared<const chat::Listing>(chat::stories_listing(code, body)), true);
}

void ChatPage::_view_story(const Json& item) {
    const QString id = chat::text_of(item, "id");
    if (id.isEmpty()) return;
    Json fields = Json::object();
    fields["id"] = ss(id);
    // The key is tested first because reading a missing key from a const Json with [] is
    // undefined.
    const Json* at = item.contains("at") ? &item["at"] : nullptr;
    // An absent or empty time, or the text "0", is sent as the number 0. Other values keep their
    // kind: 1700 goes out as a number, "1700" as a text.
    fields["at"] = (at && !chat::text_of(at).isEmpty() && chat::text_of(at) != QStringLiteral("0")) ? *at : Json(0);
    fields["by"] = ss(chat::text_of(item, "by"));
    DazaApi* api = &daza->api();
    daza->_start_for_account(
        [api, fields](const Job::Emit&) {
            // A view the service refused is not reported as saved.
            need_2xx(stories(*api, QStringLiteral("view"), fields));
            // The result handler ignores this value; reaching it is what tells that the view was
            // accepted.
            return json_value(Json::object());
        },
        [this](const QVariant&) { daza->_set_status(t("saved"), false); },
        [this](const QString& error) { _bad(error); }, this);
}

}  // namespace daza

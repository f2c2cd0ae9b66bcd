// Files and stories on the chat page: one file sent to a user under the plan's size cap,
// the inbox of files others sent (each row rejects its file), and the stories list with
// its text-story dialog. The inbox and the stories paint the thread area in place of the
// conversation until the thread view next rebuilds it.
#include "chat/chat_book.h"
#include "chat/chat_page.h"

#include "base/rows.h"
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

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace daza {

namespace {

// A reply carried back to the UI thread: its status and its payload.
Json pair_of(const Reply& r) {
    Json out = Json::object();
    out["code"] = r.status;
    out["body"] = r.payload ? *r.payload : Json();
    return out;
}

void need_2xx(const Reply& r) {
    if (r.ok()) return;
    QString text = detail_of(r.payload);
    if (text.isEmpty()) text = t("server_silent");
    throw DazaError(text);
}

// The first non-empty list of the keys, in order; null when none is present and non-empty.
Json rows_of(const Json& body, const char* first, const char* second) {
    for (const char* key : {first, second}) {
        auto it = body.find(key);
        if (it == body.end()) continue;
        const Json& v = *it;
        const bool empty = v.is_null() || (v.is_boolean() && !v.get<bool>()) ||
                           (v.is_string() && v.get_ref<const std::string&>().empty()) ||
                           ((v.is_array() || v.is_object()) && v.empty()) ||
                           (v.is_number() && v.get<double>() == 0);
        if (!empty) return v;
    }
    return Json::array();
}

QLabel* hint_label(const QString& text, const DazaTheme& th) {
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color:") + th.muted + QStringLiteral("; background:transparent; padding:16px;"));
    return l;
}

QPushButton* row_button(const QString& caption, const DazaTheme& th) {
    QPushButton* b = _btn(caption);
    b->setToolTip(plain_tip(caption));
    b->setStyleSheet(QStringLiteral("QPushButton { background:") + th.card + QStringLiteral("; color:") + th.text +
                     QStringLiteral("; text-align:left; border:none; padding:10px; }"));
    return b;
}

bool in_2xx(int code) { return code >= 200 && code <= 299; }

// Spaces and middle dots removed from both ends.
QString strip_dots(const QString& s) {
    int a = 0, b = s.size();
    auto loose = [](QChar c) { return c == QLatin1Char(' ') || c == QChar(0x00B7); };
    while (a < b && loose(s[a])) ++a;
    while (b > a && loose(s[b - 1])) --b;
    return s.mid(a, b - a);
}

}  // namespace

void ChatPage::_take_listing(const QVariant& result, void (ChatPage::*show)(int, const Json&)) {
    const Json pair = json_of(result);
    int code = 0;
    Json body = Json::object();
    if (pair.is_object()) {
        if (pair.contains("code") && pair["code"].is_number_integer()) code = pair["code"].get<int>();
        if (pair.contains("body") && pair["body"].is_object()) body = pair["body"];
    }
    (this->*show)(code, body);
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
    QString typed = peer;
    if (typed.isEmpty() && !ask_text(this, t("file_send"), t("file_to"), typed)) return;
    const QString to = clean_id(typed);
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
    if (file.error() != QFileDevice::NoError) {
        _bad(t("image_bad"));
        return;
    }
    const QString name = info.fileName();
    daza->_start_for_account(
        [api, to, name, raw](const Job::Emit&) {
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
    daza->_start_for_account([api](const Job::Emit&) { return json_value(pair_of(file_inbox(*api))); },
                 [this](const QVariant& v) { _take_listing(v, &ChatPage::_show_inbox); },
                 [this](const QString& error) { _bad(error); }, this);
}

void ChatPage::_show_inbox(int code, const Json& body) {
    const DazaTheme& th = themes::current();
    _clear(thread);
    const Json rows = body.is_object() ? rows_of(body, "files", "items") : Json::array();
    if (!in_2xx(code) || !rows.is_array() || rows.empty()) {
        QString text = detail_of(body);
        if (text.isEmpty()) text = t("file_none");
        thread->addWidget(hint_label(text, th));
        return;
    }
    const LimitedRows limited = limited_rows(rows);
    for (const Json* entry : limited.rows) {
        const Json& row = *entry;
        if (!row.is_object()) continue;
        const QString id = first_chars(chat::text_of(row, "id"), 40);
        QString name = first_chars(chat::text_of(row, "name"), 80);
        if (name.isEmpty()) name = QStringLiteral("file.bin");
        const QString from = first_chars(chat::text_of(row, "from"), 32);
        const QString dot = QStringLiteral(" \u00B7 ");
        QPushButton* b = row_button(name + dot + from + dot + t("file_reject"), th);
        connect(b, &QPushButton::clicked, this, [this, id] { _reject_file(id); });
        thread->addWidget(b);
    }
    if (QLabel* past = rows_more_label(limited.more)) thread->addWidget(past);
    thread->addStretch(1);
}

void ChatPage::_reject_file(const QString& file_id) {
    DazaApi* api = &daza->api();
    daza->_start_for_account(
        [api, file_id](const Job::Emit&) {
            need_2xx(file_reject(*api, file_id));
            return json_value(pair_of(file_inbox(*api)));
        },
        [this](const QVariant& v) { _take_listing(v, &ChatPage::_show_inbox); },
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
    const bool posting = run_dialog(dialog) == QDialog::Accepted;
    const QString text = first_chars(trim_ws(text_box->text()), 120);
    daza->_start_for_account(
        [api, posting, text](const Job::Emit&) {
            if (posting && !text.isEmpty()) {
                Json fields = Json::object();
                fields["kind"] = "text";
                fields["text"] = ss(text);
                need_2xx(stories(*api, QStringLiteral("put"), fields));
            }
            return json_value(pair_of(stories(*api, QStringLiteral("list"))));
        },
        [this](const QVariant& v) { _take_listing(v, &ChatPage::_show_stories); },
        [this](const QString& error) { _bad(error); }, this);
}

void ChatPage::_show_stories(int code, const Json& body) {
    const DazaTheme& th = themes::current();
    _clear(thread);
    const Json rows = body.is_object() ? rows_of(body, "stories", "items") : Json::array();
    if (!in_2xx(code) || !rows.is_array() || rows.empty()) {
        QString text = detail_of(body);
        if (text.isEmpty()) text = t("story_none");
        thread->addWidget(hint_label(text, th));
        return;
    }
    const LimitedRows limited = limited_rows(rows);
    for (const Json* entry : limited.rows) {
        const Json& row = *entry;
        if (!row.is_object()) continue;
        const QString id = chat::text_of(row, "id");
        const QString by = chat::text_of(row, "by");
        const QString text = first_chars(chat::text_of(row, "text"), 120);
        QString caption = first_chars(strip_dots(by + QStringLiteral(" \u00B7 ") + text), 80);
        if (caption.isEmpty()) caption = first_chars(id, 12);
        QPushButton* b = row_button(caption, th);
        const Json item = row;
        connect(b, &QPushButton::clicked, this, [this, item] { _view_story(item); });
        thread->addWidget(b);
    }
    if (QLabel* past = rows_more_label(limited.more)) thread->addWidget(past);
    thread->addStretch(1);
}

void ChatPage::_view_story(const Json& item) {
    const QString id = chat::text_of(item, "id");
    if (id.isEmpty()) return;
    Json fields = Json::object();
    fields["id"] = ss(id);
    const Json* at = item.contains("at") ? &item["at"] : nullptr;
    fields["at"] = (at && !chat::text_of(at).isEmpty() && chat::text_of(at) != QStringLiteral("0")) ? *at : Json(0);
    fields["by"] = ss(chat::text_of(item, "by"));
    DazaApi* api = &daza->api();
    daza->_start_for_account(
        [api, fields](const Job::Emit&) {
            // A view the service refused is not reported as saved.
            need_2xx(stories(*api, QStringLiteral("view"), fields));
            return json_value(Json::object());
        },
        [this](const QVariant&) { daza->_set_status(t("saved"), false); },
        [this](const QString& error) { _bad(error); }, this);
}

}  // namespace daza

// What leaves the chat page: typed messages and room commands, stickers, photos, and
// group rooms created or left. Each action runs as one job that posts the change and then
// fetches a fresh chat book, which the page takes like any other.
#include "chat/chat_book.h"
#include "chat/chat_page.h"
#include "chat/stickers.h"

#include "base/text.h"
#include "base/values.h"
#include "pages_base/page_helpers.h"
#include "service/daza_api.h"
#include "service/ops_chat.h"
#include "lang/i18n.h"
#include "transport/errors.h"
#include "transport/reply.h"
#include "window/job.h"
#include "window/picture.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace daza {

namespace {

// A chat request the service refused: its own message, else "the server did not answer".
void check(const Reply& r) {
    if (r.ok()) return;
    QString text = detail_of(r.payload);
    if (text.isEmpty()) text = t("server_silent");
    throw DazaError(text);
}

constexpr qint64 PHOTO_LIMIT = 1500000;

}  // namespace

void ChatPage::_send() {
    const QString text = trim_ws(box->text());
    if (text.isEmpty() || (peer.isEmpty() && room_id.isEmpty())) return;
    DazaApi* api = &daza->api();
    if (!api->signed_in()) {
        daza->show_gate();
        return;
    }
    box->clear();
    go->setEnabled(false);
    const QString to = peer;
    const QString room = room_id;
    const QString written_in = _conversation();
    // Named as the people column names it: "@name", or the room's title.
    const QString where = room.isEmpty() ? QStringLiteral("\u200E@") + to + QStringLiteral("\u200E") : note->text();
    // The fresh book is read for the page in the job: the UI thread takes it without a copy.
    Job::Work read_book = _book_job([api, to, room] { return room.isEmpty() ? friends_thread(*api, to) : friends_list(*api); });
    daza->_start_for_account(
        [api, to, room, text, read_book](const Job::Emit& progress) {
            if (!room.isEmpty()) {
                const bool command = text.startsWith(QLatin1Char('/'));
                Json fields = Json::object();
                fields["id"] = ss(room);
                fields["text"] = ss(first_chars(text, command ? 500 : 4000));
                fields["cid"] = ss(new_cid());
                check(friends_op(*api, command ? QStringLiteral("cmd") : QStringLiteral("say"), fields));
            } else {
                friends_send(*api, to, text);
            }
            // Delivered: from here on a failure is only the fresh book's, and the text
            // must not come back to be sent twice.
            try {
                return read_book(progress);
            } catch (const DazaError& e) {
                return json_value(Json{{"unread", ss(e.text())}});
            } catch (const std::exception& e) {
                return json_value(Json{{"unread", e.what()}});
            }
        },
        [this](const QVariant& v) {
            go->setEnabled(true);
            if (v.userType() != qMetaTypeId<Json>()) {
                _got(v);
                return;
            }
            _bad(qs(str_of(json_ref(v), "unread")));
        },
        [this, text, written_in, where](const QString& error) {
            go->setEnabled(true);
            // Not delivered: what was typed comes back to its own conversation, ahead of
            // anything typed there since; into the box only while that one is open.
            if (_conversation() == written_in) {
                const QString now = box->text();
                box->setText(trim_ws(now).isEmpty() ? text : text + QLatin1Char(' ') + now);
                _bad(error);
                return;
            }
            const QString kept = _drafts.value(written_in);
            _drafts.insert(written_in, trim_ws(kept).isEmpty() ? text : text + QLatin1Char(' ') + kept);
            _bad(where + QStringLiteral(" \u00B7 ") + error);
        },
        this);
}

void ChatPage::_new_room() {
    DazaApi* api = &daza->api();
    if (!api->signed_in()) {
        daza->show_gate();
        return;
    }
    QDialog dialog(this);
    dialog.setWindowTitle(t("room_new"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* name = new QLineEdit;
    name->setPlaceholderText(t("room_title"));
    auto* members = new QLineEdit;
    members->setPlaceholderText(t("room_members"));
    fit_hint(name);
    fit_hint(members);
    auto* open = new QCheckBox(t("room_public"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(name);
    layout->addWidget(members);
    layout->addWidget(open);
    layout->addWidget(buttons);
    if (run_dialog(dialog) != QDialog::Accepted) return;

    const QString title = trim_ws(name->text());
    if (char_count(title) < 2) {
        _bad(t("room_need"));
        return;
    }
    Json list = Json::array();
    const QString typed = members->text().replace(QChar(0x060C), QLatin1Char(','));
    for (const QString& piece : typed.split(QLatin1Char(','))) {
        const QString id = clean_id(piece);
        if (looks_valid(id)) list.push_back(ss(id));
    }
    Json fields = Json::object();
    fields["title"] = ss(first_chars(title, 40));
    fields["members"] = list;
    fields["public"] = open->isChecked() ? "1" : "0";
    fields["category"] = "";
    daza->_start_for_account(
        [api, fields, read_book = _book_job([api] { return friends_list(*api); })](const Job::Emit& progress) {
            check(friends_op(*api, QStringLiteral("create"), fields));
            return read_book(progress);
        },
        [this](const QVariant& v) { _got(v); }, [this](const QString& error) { _bad(error); }, this);
}

void ChatPage::_leave_room() {
    DazaApi* api = &daza->api();
    if (room_id.isEmpty() || !api->signed_in()) return;
    const QString room = room_id;
    daza->_start_for_account(
        [api, room, read_book = _book_job([api] { return friends_list(*api); })](const Job::Emit& progress) {
            check(friends_op(*api, QStringLiteral("leave"), Json{{"id", ss(room)}}));
            return read_book(progress);
        },
        [this](const QVariant& v) {
            // No room is open after a leave. What the box holds stays there: it was typed for
            // no one who can read it now, or for a friend opened meanwhile, whose thread stays open.
            room_id.clear();
            _got(v);
        },
        [this](const QString& error) { _bad(error); }, this);
}

void ChatPage::_send_photo() {
    DazaApi* api = &daza->api();
    if (!api->signed_in()) {
        daza->show_gate();
        return;
    }
    if (peer.isEmpty() && room_id.isEmpty()) {
        _bad(t("pick_friend"));
        return;
    }
    const QString path = pick_file(this, t("photo_send"), QStringLiteral("JPEG (*.jpg *.jpeg)"));
    if (path.isEmpty()) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        _bad(t("image_bad"));
        return;
    }
    // One byte past the limit is enough to know the photo is too large.
    const QByteArray raw = file.read(PHOTO_LIMIT + 1);
    if (file.error() != QFileDevice::NoError) {
        _bad(t("image_bad"));
        return;
    }
    if (raw.size() > PHOTO_LIMIT || !raw.startsWith(QByteArray("\xFF\xD8", 2))) {
        _bad(t("photo_jpeg"));
        return;
    }
    // Only the header is read: a photo stating more pixels than any reader accepts is not sent.
    if (picture_too_large(raw)) {
        _bad(t("image_bad"));
        return;
    }
    const std::string image = raw.toBase64().toStdString();
    const QString to = peer;
    const QString room = room_id;
    daza->_start_for_account(
        [api, to, room, image,
         read_book = _book_job([api, to, room] { return room.isEmpty() ? friends_thread(*api, to) : friends_list(*api); })](
            const Job::Emit& progress) {
            Json put = Json::object();
            put["op"] = "put";
            put["scope"] = room.isEmpty() ? "dm" : "room";
            put["image"] = image;
            if (room.isEmpty())
                put["peer"] = ss(to);
            else
                put["id"] = ss(room);
            const Reply stored = chat_media(*api, put);
            check(stored);
            const QString media = stored.payload ? chat::text_of(*stored.payload, "id") : QString();
            if (media.isEmpty()) throw DazaError(t("server_silent"));
            Json fields = Json::object();
            if (!room.isEmpty()) {
                fields["id"] = ss(room);
                fields["media"] = ss(media);
                fields["text"] = "";
                fields["cid"] = ss(new_cid());
                check(friends_op(*api, QStringLiteral("say"), fields));
                return read_book(progress);
            }
            fields["username"] = ss(to);
            fields["peer"] = ss(to);
            fields["media"] = ss(media);
            fields["text"] = "";
            fields["reply"] = "";
            fields["cid"] = ss(new_cid());
            check(friends_op(*api, QStringLiteral("msg"), fields));
            return read_book(progress);
        },
        [this](const QVariant& v) { _got(v); }, [this](const QString& error) { _bad(error); }, this);
}

void ChatPage::_sticker() {
    if (peer.isEmpty() && room_id.isEmpty()) {
        _bad(t("pick_friend"));
        return;
    }
    QDialog picker(this);
    picker.setWindowTitle(t("sticker"));
    // Rows of a few, in reading order from the leading edge: twenty in one row made the picker
    // wider than the window, its first stickers off the screen in a right-to-left layout.
    constexpr int per_row = 5;
    auto* grid = new QGridLayout(&picker);
    const QStringList& all = STICKERS();
    for (int i = 0; i < all.size(); ++i) {
        const QString icon = all.at(i);
        auto* b = new QPushButton(icon);
        connect(b, &QPushButton::clicked, this, [this, &picker, icon] { _send_sticker(&picker, icon); });
        grid->addWidget(b, i / per_row, i % per_row);
    }
    run_dialog(picker);
}

void ChatPage::_send_sticker(QDialog* dialog, const QString& icon) {
    dialog->accept();
    box->setText(icon);
    _send();
}

}  // namespace daza

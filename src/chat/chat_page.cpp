// The chat page's frame: widgets, theme, poll timers, the page protocol and the taking of
// chat books.
#include "chat/chat_page.h"

#include "window/palette.h"
#include "chat/chat_book.h"

#include "pages_base/list_helpers.h"
#include "pages_base/page_helpers.h"
#include "service/daza_api.h"
#include "service/ops_chat.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "window/job.h"
#include "window/quiet_rows.h"
#include "window/row_pool.h"
#include "window/style_sheet.h"

#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

// Builds the chat page and keeps one read book, _view, from which the people column and the thread
// area are painted. A fetch runs as a job started with _start_for_account; the job reads the reply
// with chat::view_of for the account and conversation captured when it was built, and _got hands
// the result to take_view, which repaints. Books that are replaced collect in _spent until the
// next job of the page takes them along and frees them. The two poll timers run between on_show
// and on_hide, and signing out empties the book, the conversation, the drafts and the rows
// together.
Q_DECLARE_METATYPE(std::shared_ptr<const daza::chat::BookView>)

namespace daza {

namespace {

// A scroll area whose content is a widget holding a vertical layout closed by a stretch.
QScrollArea* list_area(QWidget*& host, QVBoxLayout*& layout) {
    // The area has no parent yet: the caller must put it in a layout, which gives it one. The host
    // belongs to the area from setWidget on.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    host = new QWidget;
    layout = new QVBoxLayout(host);
    // Takes the spare height, so rows inserted before it stay packed at the top. A row added after
    // it would be pushed to the bottom.
    layout->addStretch(1);
    // Called once the host has its layout: QScrollArea does not show a widget whose layout is
    // added later.
    scroll->setWidget(host);
    return scroll;
}

}  // namespace

ChatPage::ChatPage(WindowOps* daza_, QWidget* parent) : QWidget(parent), daza(daza_) {
    run_dialog = [](QDialog& dialog) { return dialog.exec(); };
    pick_file = [](QWidget* owner, const QString& caption, const QString& filter) {
        return QFileDialog::getOpenFileName(owner, caption, QString(), filter);
    };
    // A cancelled dialog leaves the answer empty, just as accepting an empty line does, so callers
    // must go by the returned bool and not by the text.
    ask_text = [](QWidget* owner, const QString& caption, const QString& label, QString& answer) {
        bool ok = false;
        answer = QInputDialog::getText(owner, caption, label, QLineEdit::Normal, QString(), &ok);
        return ok;
    };
    // Both timers are only set up here; nothing polls until on_show starts them.
    _thread_timer = new QTimer(this);
    _thread_timer->setInterval(8000);
    connect(_thread_timer, &QTimer::timeout, this, &ChatPage::refresh_thread);
    _friends_timer = new QTimer(this);
    _friends_timer->setInterval(60000);
    connect(_friends_timer, &QTimer::timeout, this, &ChatPage::refresh_friends);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    head = plain_label(t("chat"));
    head->setContentsMargins(28, 18, 28, 4);
    note = plain_label(QStringLiteral("Same friends as the phone. Synced from the server."));
    note->setContentsMargins(28, 0, 28, 8);
    align_reading(note);
    root->addWidget(head);
    root->addWidget(note);

    room_btn = _btn(t("room_new"));
    leave_btn = _btn(t("room_leave"));
    file_btn = _btn(t("file_send"));
    inbox_btn = _btn(t("file_inbox"));
    photo_btn = _btn(t("photo_send"));
    story_btn = _btn(t("story_list"));
    sticker_btn = _btn(t("sticker"));
    call_btn = _btn(t("call"));
    // This list drives both the tool row below and the styling in restyle. A button missing from
    // it would be neither placed nor themed.
    _tools = {room_btn, leave_btn, file_btn, inbox_btn, photo_btn, story_btn, sticker_btn, call_btn};
    connect(room_btn, &QPushButton::clicked, this, &ChatPage::_new_room);
    connect(leave_btn, &QPushButton::clicked, this, &ChatPage::_leave_room);
    connect(photo_btn, &QPushButton::clicked, this, &ChatPage::_send_photo);
    connect(file_btn, &QPushButton::clicked, this, &ChatPage::_send_file);
    connect(inbox_btn, &QPushButton::clicked, this, &ChatPage::_inbox);
    connect(story_btn, &QPushButton::clicked, this, &ChatPage::_stories);
    connect(sticker_btn, &QPushButton::clicked, this, &ChatPage::_sticker);
    connect(call_btn, &QPushButton::clicked, this, &ChatPage::_call);
    _call_open = false;
    auto* tools = new QHBoxLayout;
    tools->setContentsMargins(16, 0, 16, 6);
    for (QPushButton* b : _tools) tools->addWidget(b);
    tools->addStretch(1);
    root->addLayout(tools);

    auto* body = new QHBoxLayout;
    // Sets people_host and people, so it has to run before anything that uses either pointer; the
    // thread area below follows the same order.
    people_scroll = list_area(people_host, people);
    people_scroll->setFixedWidth(220);
    _build_people();
    body->addWidget(people_scroll);
    auto* right = new QVBoxLayout;
    thread_scroll = list_area(thread_host, thread);
    _build_thread();
    right->addWidget(thread_scroll, 1);
    auto* send_row = new QHBoxLayout;
    send_row->setContentsMargins(12, 6, 16, 12);
    box = new QLineEdit;
    box->setPlaceholderText(t("write_friend"));
    connect(box, &QLineEdit::returnPressed, this, &ChatPage::_send);
    go = _btn(t("send"));
    connect(go, &QPushButton::clicked, this, &ChatPage::_send);
    send_row->addWidget(box, 1);
    send_row->addWidget(go);
    right->addLayout(send_row);
    body->addLayout(right, 1);
    root->addLayout(body, 1);

    // Last, because restyle uses the labels, the box, the send button and both scroll areas
    // without checking for null.
    restyle();
}

void ChatPage::restyle() {
    // Each call reads the current theme and sets whole sheets in place of the earlier ones, so it
    // can be run again at any time after construction.
    const DazaTheme& th = themes::current();
    // Named, so that the page's dialogs (stickers, files, posts) keep their own look.
    setStyleSheet(ground_sheet(this, th.bg));
    head->setStyleSheet(QStringLiteral("color:") + th.text +
                        QStringLiteral("; font-family:Georgia; font-size:32px; background:transparent;"));
    note->setStyleSheet(QStringLiteral("color:") + th.muted + QStringLiteral("; font-size:13px; background:transparent;"));
    box->setStyleSheet(QStringLiteral("QLineEdit { background:") + th.card + QStringLiteral("; color:") + th.text +
                       QStringLiteral("; border:none; padding:8px 10px; font-size:14px; }"));
    go->setStyleSheet(QStringLiteral("QPushButton { background:") + th.primary + QStringLiteral("; color:") + seen_on(th.ink, th.primary) +
                      QStringLiteral("; border:none; font-weight:600; padding:0 14px; }"));
    const QString tool = QStringLiteral("QPushButton { background:transparent; color:") + th.text +
                         QStringLiteral("; border:1px solid ") + th.line + QStringLiteral("; padding:0 8px; }");
    for (QPushButton* b : _tools) b->setStyleSheet(tool);
    // The selectors limit this to the scroll area and its own viewport. Without them the
    // transparent ground would also pass down to the rows inside.
    const QString scroll = QStringLiteral("QScrollArea { background:transparent; border:none; }"
                                          "QScrollArea > #qt_scrollarea_viewport { background:transparent; }");
    people_scroll->setStyleSheet(scroll);
    thread_scroll->setStyleSheet(scroll);
    // A sheet without a selector also reaches the child widgets, so this ground lies behind the
    // column's rows unless a row sets its own.
    people_host->setStyleSheet(QStringLiteral("background:") + th.ink + QLatin1Char(';'));
    thread_host->setStyleSheet(QStringLiteral("background:transparent;"));
}

void ChatPage::on_show() {
    // Fetched at once because a started timer first fires after a full interval: the friends would
    // otherwise wait 60 seconds. A direct thread's own poll first comes 8 seconds after the page
    // is shown.
    refresh_friends();
    _thread_timer->start();
    _friends_timer->start();
}

void ChatPage::on_hide() {
    // Only the polling ends. A job already started is not cancelled here, and its book can still
    // be taken while the page is hidden.
    _thread_timer->stop();
    _friends_timer->stop();
}

void ChatPage::on_signed_out() {
    // Replies still on their way are skipped by the session era (_start_for_account);
    // what they would have re-enabled is enabled here.
    _spend(std::move(_view));
    peer.clear();
    room_id.clear();
    _drafts.clear();
    box->clear();
    go->setEnabled(true);
    note->setText(QStringLiteral("Same friends as the phone. Synced from the server."));
    // May hold the same book as _view. A book is freed only when its last holder lets go, so both
    // pointers have to be given up.
    _spend(std::move(_people_of));
    _people_key.clear();
    no_friends->hide();
    rooms_head->hide();
    friend_rows->set_count(0);
    room_rows->set_count(0);
    // The bubbles, their key and the shown flag describe one drawing of the thread area, so they
    // are reset together with the rows.
    _thread_bubbles.clear();
    _thread_key.clear();
    _thread_shown = false;
    _spend(std::move(_listing));
    thread_hint->hide();
    bubble_rows->set_count(0);
    listing_rows->set_count(0);
}

const Json& ChatPage::book() const {
    // Lets callers have a valid reference before the first book. A reference into a real book
    // lasts only as long as that book is held, so don't keep it across a take_view or a sign-out.
    static const Json none = Json::object();
    return _view && _view->book ? *_view->book : none;
}

void ChatPage::take_book(const Json& given) {
    if (!given.is_object()) return;
    // Copies the JSON and reads it on the calling thread, so the page is already repainted on
    // return. For a large book, take_shared_book does the reading in a job instead.
    take_view(chat::view_of(std::make_shared<const Json>(given), daza->api().username(), peer, room_id));
}

void ChatPage::take_shared_book(const SharedJson& given) {
    if (!given || !given->is_object()) return;
    // The name and conversation are copied now, since the user may open another thread before the
    // job runs. The lambda is mutable because it empties its own captured list.
    daza->_start_for_account(
        [given, user = daza->api().username(), who = peer, room = room_id, spent = _let_go()](const Job::Emit&) mutable {
            spent.clear();
            return QVariant::fromValue(chat::view_of(given, user, who, room));
        },
        [this](const QVariant& v) { take_view(v.value<std::shared_ptr<const chat::BookView>>()); },
        [this](const QString& text) { _bad(text); }, this);
}

void ChatPage::take_view(std::shared_ptr<const chat::BookView> view) {
    // Checked before the old book is let go, so an unusable view leaves the page as it was.
    if (!view || !view->book || !view->book->is_object()) return;
    // The book this one replaces goes with the next job of the page: a large one is freed there.
    _spend(std::move(_view));
    // Set before any painting, because book() and _own_name() read from it.
    _view = std::move(view);
    _render_people();
    // With no conversation open the thread area is left alone. Otherwise the view's conversation
    // is compared with the open one: if a job began with friend A open and the user has since
    // moved to B, the view's peer is still A, so its bubbles are passed over and _render_thread
    // draws B.
    if (peer.isEmpty() && room_id.isEmpty()) return;
    // The bubbles were read with the book when it was read for the conversation open now.
    if (_view->peer == peer && _view->room_id == room_id && _view->me == _own_name())
        _show_bubbles(_view->bubbles, _thread_key_now(), !room_id.isEmpty());
    else
        _render_thread();
}

void ChatPage::_got(const QVariant& result) {
    if (result.canConvert<std::shared_ptr<const chat::BookView>>()) {
        const auto view = result.value<std::shared_ptr<const chat::BookView>>();
        // take_view makes the same test, but returning here also keeps an unusable view from being
        // reported as synced and from starting a call poll.
        if (!view || !view->book || !view->book->is_object()) return;
        take_view(view);
    } else {
        const Json& given = json_ref(result);
        if (!given.is_object()) return;
        take_book(given);
    }
    daza->_set_status(QStringLiteral("Chat synced"), false);
    _peek_call();
}

// Call this on the UI thread, right where the job is started: building it already reads peer and
// room_id and empties _spent. An exception from fetch passes through to the caller, which _send
// relies on to tell a failed refresh from a failed delivery.
Job::Work ChatPage::_book_job(std::function<Json()> fetch) {
    return [fetch = std::move(fetch), user = daza->api().username(), who = peer, room = room_id,
            spent = _let_go()](const Job::Emit&) mutable {
        // Before the fetch, so the old books are let go even when the fetch throws.
        spent.clear();
        return QVariant::fromValue(chat::view_of(std::make_shared<const Json>(fetch()), user, who, room));
    };
}

void ChatPage::_spend(std::shared_ptr<const void> gone) {
    // Moved-from pointers arrive here, and before the first book there is nothing to keep. The
    // void pointer type lets books and lists share one queue, and each is still destroyed as its
    // real type.
    if (!gone) return;
    // Without a job for a long time (the page hidden), the oldest go here.
    if (_spent.size() >= 8) _spent.erase(_spent.begin());
    // With eight held, the oldest was dropped just above, so the queue never exceeds eight.
    _spent.push_back(std::move(gone));
}

void ChatPage::_bad(const QString& text) { daza->_set_status(text, true); }

void ChatPage::refresh() {
    refresh_friends();
    refresh_thread();
}

void ChatPage::refresh_friends() {
    // The job keeps this bare pointer, so the service object must outlive every job started with
    // it.
    DazaApi* api = &daza->api();
    if (!api->signed_in()) {
        note->setText(t("same_account"));
        return;
    }
    daza->_start_for_account(_book_job([api] { return friends_list(*api); }), [this](const QVariant& v) { _got(v); },
                             [this](const QString& text) { _bad(text); }, this);
}

void ChatPage::refresh_thread() {
    // Decided before the active-window test below, so an open room is fetched on each 8-second
    // tick even while another window is in use.
    if (!room_id.isEmpty()) {
        // Room lines travel inside the whole book.
        refresh_friends();
        return;
    }
    DazaApi* api = &daza->api();
    if (peer.isEmpty() || !api->signed_in()) return;
    // No polling for a friend while the user works in another window.
    if (QWidget* top = window(); top && !top->isActiveWindow()) return;
    // Copied for the job, which must not read the page's peer later. _book_job captures the same
    // peer in this call, so the thread fetched and the thread read are the same.
    const QString who = peer;
    daza->_start_for_account(_book_job([api, who] { return friends_thread(*api, who); }),
                             [this](const QVariant& v) { _got(v); }, [this](const QString& text) { _bad(text); }, this);
}

// Works before the first book too, as book() then gives an empty object. take_view compares the
// result with the name its view was read for, and reuses the bubbles only if they agree.
QString ChatPage::_own_name() const { return chat::own_name(book(), daza->api().username()); }

}  // namespace daza

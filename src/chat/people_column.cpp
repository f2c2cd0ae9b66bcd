// The people and rooms column: friends with their online marks, then the group rooms. Both
// lists hold widgets only for the rows near the view, so a column of any length costs what
// is on screen; every row stays reachable by scrolling.
#include "chat/chat_book.h"
#include "window/palette.h"
#include "chat/chat_page.h"

#include "base/text.h"
#include "pages_base/list_helpers.h"
#include "pages_base/page_helpers.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "window/row_pool.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace daza {

namespace {

// The most characters of a name or room label a row shows.
constexpr int ROW_TEXT_MAX = 64;

QString row_sheet(const DazaTheme& th, bool selected) {
    return QStringLiteral("QPushButton { background:") + (selected ? th.card : QStringLiteral("transparent")) +
           QStringLiteral("; color:") + th.text + QStringLiteral("; text-align:left; border:none; border-left:2px solid ") +
           (selected ? th.primary : QStringLiteral("transparent")) +
           QStringLiteral("; padding:10px 12px; font-size:13px; }");
}

QPushButton* row_button(QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(row_sheet(themes::current(), false));
    return b;
}

// A row shows the caption with the look of its state; the style sheet is set only when it
// changes (setting one restyles the widget).
void show_row(QPushButton* b, const QString& caption, bool selected) {
    const QString text = as_typed(caption);
    if (b->text() != text) b->setText(text);
    const QString sheet = row_sheet(themes::current(), selected);
    if (b->styleSheet() != sheet) b->setStyleSheet(sheet);
}

QLabel* column_label(const QString& text) {
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->hide();
    return l;
}

}  // namespace

void ChatPage::_build_people() {
    no_friends = column_label(QStringLiteral("No friends on this account yet."));
    no_friends->setWordWrap(true);
    rooms_head = column_label(t("room_new"));
    friend_rows = new RowPool([](QWidget* parent) { return row_button(parent); },
                              [this](QWidget* w, int k) {
                                  // A row bound while the pool's count still follows the last list.
                                  if (std::size_t(k) >= _people().friends.size()) return;
                                  const chat::FriendRow& f = _people().friends[static_cast<std::size_t>(k)];
                                  const QString mark = f.online ? QStringLiteral("\u25CF ") : QStringLiteral("\u25CB ");
                                  const bool selected = room_id.isEmpty() && f.name.toLower() == peer.toLower();
                                  // The left-to-right mark keeps "@name" in its order inside a right-to-left row.
                                  show_row(static_cast<QPushButton*>(w),
                                           mark + QStringLiteral("\u200E@") + first_chars(f.name, ROW_TEXT_MAX), selected);
                              });
    room_rows = new RowPool([](QWidget* parent) { return row_button(parent); },
                            [this](QWidget* w, int k) {
                                if (std::size_t(k) >= _people().rooms.size()) return;
                                const chat::RoomRow& r = _people().rooms[static_cast<std::size_t>(k)];
                                show_row(static_cast<QPushButton*>(w), r.label, r.id == room_id);
                            });
    // A click opens the row the widget shows at the time of the click.
    connect(friend_rows, &RowPool::rebound, this, [this] {
        for (QWidget* w : friend_rows->made()) {
            if (w->property("chat_wired").toBool()) continue;
            w->setProperty("chat_wired", true);
            connect(static_cast<QPushButton*>(w), &QPushButton::clicked, this, [this, w] {
                const int k = friend_rows->index_of(w);
                if (k >= 0 && std::size_t(k) < _people().friends.size()) _open(_people().friends[std::size_t(k)].name);
            });
        }
    });
    connect(room_rows, &RowPool::rebound, this, [this] {
        for (QWidget* w : room_rows->made()) {
            if (w->property("chat_wired").toBool()) continue;
            w->setProperty("chat_wired", true);
            connect(static_cast<QPushButton*>(w), &QPushButton::clicked, this, [this, w] {
                const int k = room_rows->index_of(w);
                if (k < 0 || std::size_t(k) >= _people().rooms.size()) return;
                const chat::RoomRow r = _people().rooms[std::size_t(k)];
                _open_room(r.id, r.label);
            });
        }
    });
    // The column's items stand before its closing stretch.
    people->insertWidget(0, no_friends);
    people->insertWidget(1, friend_rows);
    people->insertWidget(2, rooms_head);
    people->insertWidget(3, room_rows);
}

const chat::People& ChatPage::_people() const {
    static const chat::People none;
    return _people_of ? _people_of->people : none;
}

void ChatPage::_render_people() {
    const DazaTheme& th = themes::current();
    static const chat::People none;
    const chat::People& now = _view ? _view->people : none;

    // A book that changes nothing the column shows (each sync of the same friends brings one)
    // leaves its rows as they are.
    const QString key = th.id + QChar(0) + peer.toLower() + QChar(0) + room_id;
    if (key == _people_key && now == _people()) return;
    _people_key = key;
    _spend(std::move(_people_of));
    _people_of = _view;
    no_friends->setStyleSheet(QStringLiteral("color:") + th.muted + QStringLiteral("; background:transparent; padding:12px;"));
    rooms_head->setStyleSheet(QStringLiteral("color:") + seen_on(th.primary, th.ink) +
                              QStringLiteral("; background:transparent; padding:8px 12px;"));
    no_friends->setVisible(_people().friends.empty());
    rooms_head->setVisible(_people().room_section);
    friend_rows->set_count(int(_people().friends.size()));
    room_rows->set_count(int(_people().rooms.size()));
}

void ChatPage::_open(const QString& name) {
    _park_draft();
    peer = name;
    room_id.clear();
    _take_draft();
    note->setText(QStringLiteral("@") + first_chars(name, ROW_TEXT_MAX));
    _render_people();
    refresh();
}

void ChatPage::_open_room(const QString& id, const QString& title) {
    _park_draft();
    room_id = id;
    peer.clear();
    _take_draft();
    note->setText(title);
    _render_people();
    _render_thread();
}

QString ChatPage::_conversation() const {
    if (!room_id.isEmpty()) return QStringLiteral("room\x1f") + room_id;
    if (!peer.isEmpty()) return QStringLiteral("peer\x1f") + peer.toLower();
    return QString();
}

void ChatPage::_park_draft() {
    const QString key = _conversation();
    const QString text = box->text();
    // Typed before any conversation was open: it goes with the first one opened.
    if (key.isEmpty()) return;
    if (text.trimmed().isEmpty())
        _drafts.remove(key);
    else
        _drafts.insert(key, text);
    box->clear();
}

void ChatPage::_take_draft() {
    const QString kept = _drafts.take(_conversation());
    if (kept.isEmpty()) return;
    const QString now = box->text();
    box->setText(now.trimmed().isEmpty() ? kept : kept + QLatin1Char(' ') + now);
}

}  // namespace daza

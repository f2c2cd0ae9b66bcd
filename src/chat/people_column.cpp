// The people and rooms column: friends with their online marks, then the group rooms.
#include "chat/chat_book.h"
#include "window/palette.h"
#include "chat/chat_page.h"

#include "pages_base/list_helpers.h"
#include "pages_base/page_helpers.h"
#include "lang/i18n.h"
#include "lang/themes.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace daza {

namespace {

QString row_sheet(const DazaTheme& th, bool selected) {
    return QStringLiteral("QPushButton { background:") + (selected ? th.card : QStringLiteral("transparent")) +
           QStringLiteral("; color:") + th.text + QStringLiteral("; text-align:left; border:none; border-left:2px solid ") +
           (selected ? th.primary : QStringLiteral("transparent")) +
           QStringLiteral("; padding:10px 12px; font-size:13px; }");
}

QPushButton* row_button(const QString& caption, const DazaTheme& th, bool selected) {
    auto* b = new QPushButton(as_typed(caption));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(row_sheet(th, selected));
    return b;
}

}  // namespace

void ChatPage::_render_people() {
    const DazaTheme& th = themes::current();
    std::size_t friends_past = 0;
    const QStringList names = chat::friend_names(book, &friends_past);
    std::size_t rooms_past = 0;
    const std::vector<chat::RoomRow> rooms = chat::room_rows(book, &rooms_past);
    const bool room_section = chat::has_room_entries(book);

    // Everything the column shows, as one text: a book that changes none of it (each sync
    // of the same friends brings one) leaves the rows standing instead of building them again.
    QStringList shown{th.id, peer.toLower(), room_id, QString::number(friends_past), QString::number(rooms_past),
                      room_section ? QStringLiteral("rooms") : QString()};
    for (const QString& name : names) shown << (chat::is_online(book, name) ? QStringLiteral("+") : QStringLiteral("-")) + name;
    for (const chat::RoomRow& r : rooms) shown << r.id << r.label;
    const QString key = shown.join(QChar(0));
    if (key == _people_key) return;
    _people_key = key;
    _clear(people);
    if (names.isEmpty()) {
        auto* empty = new QLabel(QStringLiteral("No friends on this account yet."));
        empty->setTextFormat(Qt::PlainText);
        empty->setWordWrap(true);
        empty->setStyleSheet(QStringLiteral("color:") + th.muted +
                             QStringLiteral("; background:transparent; padding:12px;"));
        people->addWidget(empty);
    }
    for (const QString& name : names) {
        const QString mark = chat::is_online(book, name) ? QStringLiteral("\u25CF ") : QStringLiteral("\u25CB ");
        const bool selected = room_id.isEmpty() && name.toLower() == peer.toLower();
        // The left-to-right mark keeps "@name" in its order inside a right-to-left row.
        QPushButton* row = row_button(mark + QStringLiteral("\u200E@") + name, th, selected);
        connect(row, &QPushButton::clicked, this, [this, name] { _open(name); });
        people->addWidget(row);
    }
    if (QLabel* past = rows_more_label(friends_past)) people->addWidget(past);

    if (room_section) {
        auto* section = new QLabel(t("room_new"));
        section->setTextFormat(Qt::PlainText);
        section->setStyleSheet(QStringLiteral("color:") + seen_on(th.primary, th.ink) +
                               QStringLiteral("; background:transparent; padding:8px 12px;"));
        people->addWidget(section);
    }
    for (const chat::RoomRow& r : rooms) {
        QPushButton* row = row_button(r.label, th, r.id == room_id);
        const QString id = r.id;
        const QString label = r.label;
        connect(row, &QPushButton::clicked, this, [this, id, label] { _open_room(id, label); });
        people->addWidget(row);
    }
    if (QLabel* past = rows_more_label(rooms_past)) people->addWidget(past);
    people->addStretch(1);
}

void ChatPage::_open(const QString& name) {
    _park_draft();
    peer = name;
    room_id.clear();
    _take_draft();
    note->setText(QStringLiteral("@") + name);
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

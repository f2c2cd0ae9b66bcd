// The people and rooms column: friends with their online marks, then the group rooms.
#include "chat/chat_book.h"
#include "window/palette.h"
#include "chat/chat_page.h"

#include "pages_base/list_helpers.h"
#include "pages_base/page_helpers.h"
#include "lang/i18n.h"
#include "lang/themes.h"

#include <QLabel>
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
    _clear(people);

    const QStringList names = chat::friend_names(book);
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

    if (chat::has_room_entries(book)) {
        auto* section = new QLabel(t("room_new"));
        section->setTextFormat(Qt::PlainText);
        section->setStyleSheet(QStringLiteral("color:") + seen_on(th.primary, th.ink) +
                               QStringLiteral("; background:transparent; padding:8px 12px;"));
        people->addWidget(section);
    }
    for (const chat::RoomRow& r : chat::room_rows(book)) {
        QPushButton* row = row_button(r.label, th, r.id == room_id);
        const QString id = r.id;
        const QString label = r.label;
        connect(row, &QPushButton::clicked, this, [this, id, label] { _open_room(id, label); });
        people->addWidget(row);
    }
    people->addStretch(1);
}

void ChatPage::_open(const QString& name) {
    peer = name;
    room_id.clear();
    note->setText(QStringLiteral("@") + name);
    _render_people();
    refresh();
}

void ChatPage::_open_room(const QString& id, const QString& title) {
    room_id = id;
    peer.clear();
    note->setText(title);
    _render_people();
    _render_thread();
}

}  // namespace daza

// The thread view: the open direct thread or group room as bubbles, scrolled to the newest.
#include "chat/chat_book.h"
#include "chat/chat_page.h"

#include "pages_base/page_helpers.h"
#include "lang/i18n.h"
#include "lang/themes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace daza {

namespace {

QLabel* hint(const QString& text, const DazaTheme& th) {
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("color:") + th.muted + QStringLiteral("; background:transparent; padding:16px;"));
    return l;
}

QLabel* bubble(const chat::Bubble& b, const DazaTheme& th) {
    auto* l = new QLabel(b.text);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setMaximumWidth(460);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setStyleSheet(QStringLiteral("background:") + (b.mine ? th.ink : th.card) + QStringLiteral("; color:") + th.text +
                     QStringLiteral("; padding:8px 12px; font-size:14px;"));
    return l;
}

}  // namespace

void ChatPage::_render_thread() {
    const DazaTheme& th = themes::current();
    _clear(thread);
    const QString me = _own_name();
    if (!room_id.isEmpty()) {
        _render_room(th, me);
        return;
    }
    const std::vector<chat::Bubble> bubbles = chat::direct_bubbles(book, peer, me);
    if (peer.isEmpty())
        thread->addWidget(hint(t("pick_friend"), th));
    else if (bubbles.empty())
        thread->addWidget(hint(t("no_messages"), th));
    for (const chat::Bubble& b : bubbles) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        if (b.mine) {
            line->addStretch(1);
            line->addWidget(bubble(b, th));
        } else {
            line->addWidget(bubble(b, th));
            line->addStretch(1);
        }
        thread->addWidget(row);
    }
    thread->addStretch(1);
    QTimer::singleShot(30, this, &ChatPage::_bottom);
}

void ChatPage::_render_room(const DazaTheme& skin, const QString& me) {
    const std::vector<chat::Bubble> bubbles = chat::room_bubbles(chat::current_room(book, room_id), me);
    if (bubbles.empty()) thread->addWidget(hint(t("no_messages"), skin));
    for (const chat::Bubble& b : bubbles) thread->addWidget(bubble(b, skin));
    thread->addStretch(1);
    QTimer::singleShot(30, this, &ChatPage::_bottom);
}

void ChatPage::_bottom() {
    QScrollBar* bar = thread_scroll->verticalScrollBar();
    bar->setValue(bar->maximum());
}

}  // namespace daza

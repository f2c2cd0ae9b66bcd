// The thread view: the open direct thread or group room as bubbles, scrolled to the newest.
// A book that brings the same lines leaves the view as it is; one that brings new lines adds
// only their bubbles (and drops those that fell out of the newest 80).
#include "chat/chat_book.h"
#include "chat/chat_page.h"

#include "pages_base/page_helpers.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "window/quiet_rows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace daza {

namespace {

QLabel* hint(const QString& text, const DazaTheme& th) {
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("color:") + th.muted + QStringLiteral("; background:transparent; padding:16px;"));
    return l;
}

QLabel* bubble(const chat::Bubble& b, const DazaTheme& th, QWidget* parent) {
    auto* l = new QLabel(b.text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setMaximumWidth(460);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setStyleSheet(QStringLiteral("background:") + (b.mine ? th.ink : th.card) + QStringLiteral("; color:") + th.text +
                     QStringLiteral("; padding:8px 12px; font-size:14px;"));
    return l;
}

// One bubble of a direct thread in its row: own bubbles at the right, the others' at the left,
// in either layout direction.
QWidget* direct_row(const chat::Bubble& b, const DazaTheme& th, QWidget* host) {
    auto* row = new QWidget(host);
    auto* line = new QHBoxLayout(row);
    // A right-to-left layout puts its first item at the right.
    const bool first_at_right = row->layoutDirection() == Qt::RightToLeft;
    if (b.mine != first_at_right) line->addStretch(1);
    line->addWidget(bubble(b, th, row));
    if (b.mine == first_at_right) line->addStretch(1);
    return row;
}

bool same_bubble(const chat::Bubble& a, const chat::Bubble& b) { return a.mine == b.mine && a.text == b.text; }

// How many bubbles at the front of `old` to drop so that what is left of it begins `now`;
// -1 when `now` does not continue `old` that way.
int dropped_front(const std::vector<chat::Bubble>& old, const std::vector<chat::Bubble>& now) {
    for (std::size_t drop = 0; drop < old.size(); ++drop) {
        const std::size_t keep = old.size() - drop;
        if (keep > now.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < keep && same; ++i) same = same_bubble(old[drop + i], now[i]);
        if (same) return static_cast<int>(drop);
    }
    return -1;
}

}  // namespace

bool ChatPage::_thread_intact() const {
    // The file inbox and the stories paint this area too; then the bubbles are gone.
    if (_thread_rows.size() + 1 != thread->count()) return false;
    for (int i = 0; i < _thread_rows.size(); ++i)
        if (_thread_rows[i].isNull() || thread->itemAt(i)->widget() != _thread_rows[i]) return false;
    return true;
}

void ChatPage::_render_thread() {
    const DazaTheme& th = themes::current();
    const QString me = _own_name();
    const bool room = !room_id.isEmpty();
    const std::vector<chat::Bubble> bubbles =
        room ? chat::room_bubbles(chat::current_room(book, room_id), me) : chat::direct_bubbles(book, peer, me);
    const QString key = (room ? QStringLiteral("room\x1f") + room_id : QStringLiteral("peer\x1f") + peer) +
                        QLatin1Char('\x1f') + me + QLatin1Char('\x1f') + th.ink + th.card + th.text + th.muted;

    // The same conversation as on show, with bubbles before and after: keep what is there.
    if (key == _thread_key && !bubbles.empty() && !_thread_bubbles.empty() && (room || !peer.isEmpty()) &&
        _thread_intact()) {
        const int drop = dropped_front(_thread_bubbles, bubbles);
        if (drop >= 0) {
            const std::size_t kept = _thread_bubbles.size() - static_cast<std::size_t>(drop);
            if (drop == 0 && kept == bubbles.size()) return;  // nothing new: nothing to do
            for (int i = 0; i < drop; ++i) {
                QLayoutItem* item = thread->takeAt(0);
                if (QWidget* w = item->widget()) {
                    w->hide();
                    w->deleteLater();
                }
                delete item;
                _thread_rows.removeFirst();
            }
            for (std::size_t i = kept; i < bubbles.size(); ++i) {
                QWidget* w = room ? bubble(bubbles[i], th, thread_host) : direct_row(bubbles[i], th, thread_host);
                thread->insertWidget(thread->count() - 1, w);
                _thread_rows << w;
            }
            _thread_bubbles = bubbles;
            _follow_end();
            return;
        }
    }

    // A new conversation, or lines that changed in between: the area is built again, hidden
    // meanwhile, so that it is laid out once (long messages wrap at one width only once).
    QuietRows quiet(thread_host);
    take_rows(thread);
    _thread_rows.clear();
    _thread_key = key;
    _thread_bubbles = bubbles;
    if (room) {
        _render_room(th, me);
        return;
    }
    if (peer.isEmpty())
        thread->addWidget(hint(t("pick_friend"), th));
    else if (bubbles.empty())
        thread->addWidget(hint(t("no_messages"), th));
    for (const chat::Bubble& b : bubbles) {
        QWidget* row = direct_row(b, th, thread_host);
        thread->addWidget(row);
        _thread_rows << row;
    }
    thread->addStretch(1);
    _follow_end();
}

void ChatPage::_render_room(const DazaTheme& skin, const QString&) {
    // Drawn from the lines _render_thread has just read for the open room.
    if (_thread_bubbles.empty()) thread->addWidget(hint(t("no_messages"), skin));
    for (const chat::Bubble& b : _thread_bubbles) {
        QLabel* l = bubble(b, skin, thread_host);
        thread->addWidget(l);
        _thread_rows << l;
    }
    thread->addStretch(1);
    _follow_end();
}

// After every rebuild the thread shows its newest line: it goes to its end now and again each
// time its scroll range grows (the rows are laid out and long messages wrapped later, in steps),
// until the reader scrolls away from the end or the next rebuild.
void ChatPage::_follow_end() {
    QScrollBar* bar = thread_scroll->verticalScrollBar();
    if (!_end_watched) {
        _end_watched = true;
        connect(bar, &QScrollBar::rangeChanged, this, [this](int, int max) {
            if (_at_end) thread_scroll->verticalScrollBar()->setValue(max);
        });
        // A growing range leaves the value alone; only a move of the reader's (or a shrinking
        // range, which lands on the end) changes it.
        connect(bar, &QScrollBar::valueChanged, this, [this](int value) {
            if (value < thread_scroll->verticalScrollBar()->maximum()) _at_end = false;
        });
    }
    _at_end = true;
    _bottom();
}

void ChatPage::_bottom() {
    QScrollBar* bar = thread_scroll->verticalScrollBar();
    bar->setValue(bar->maximum());
}

}  // namespace daza

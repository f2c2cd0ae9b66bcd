// The thread view: the open direct thread or group room as bubbles, scrolled to the newest.
// The bubbles are rows of a pool: widgets exist only for those near the view, each row as tall
// as its text needs at the area's width (measured once per text and width). A book that
// brings the same lines leaves the view as it is; one that brings new lines shows them and
// follows the end.
#include "chat/chat_book.h"
#include "chat/chat_page.h"

#include "pages_base/list_helpers.h"
#include "pages_base/page_helpers.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "window/helpers.h"
#include "window/row_pool.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace daza {

namespace {

QString bubble_sheet(bool mine, const DazaTheme& th) {
    return QStringLiteral("background:") + (mine ? th.ink : th.card) + QStringLiteral("; color:") + th.text +
           QStringLiteral("; padding:8px 12px; font-size:14px;");
}

// One bubble in its row, with a stretch beside it in a direct thread (which side puts the
// bubble at the other).
QWidget* bubble_row(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    // Qt's own margins of a row, kept to give them back to a direct thread's row after a room's.
    const QMargins m = line->contentsMargins();
    row->setProperty("chat_margins", QRect(m.left(), m.top(), m.right(), m.bottom()));
    auto* l = new QLabel(row);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setMaximumWidth(460);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(l);
    return row;
}

QLabel* bubble_of(QWidget* row) { return row->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly); }

// Shows a bubble in a row: own bubbles at the right and the others' at the left in a direct
// thread, in either layout direction; a room's lines all stand alike, apart by colour.
void show_bubble(QWidget* row, const chat::Bubble& b, bool room, const DazaTheme& th) {
    auto* line = static_cast<QHBoxLayout*>(row->layout());
    QLabel* l = bubble_of(row);
    if (l->text() != b.text) l->setText(b.text);
    const QString sheet = bubble_sheet(b.mine, th);
    if (l->styleSheet() != sheet) l->setStyleSheet(sheet);
    // Where the stretch stands now: -1 none, 0 before the bubble, 1 after it.
    int now = -1;
    for (int i = 0; i < line->count(); ++i)
        if (line->itemAt(i)->spacerItem()) now = i;
    int want = -1;
    if (room) {
        line->setContentsMargins(0, 3, 0, 3);
    } else {
        const QRect m = row->property("chat_margins").toRect();
        line->setContentsMargins(m.x(), m.y(), m.width(), m.height());
        // A right-to-left layout puts its first item at the right.
        const bool first_at_right = row->layoutDirection() == Qt::RightToLeft;
        want = b.mine != first_at_right ? 0 : 1;
    }
    if (now == want) return;
    if (now >= 0) delete line->takeAt(now);
    if (want >= 0) line->insertStretch(want, 1);
    // A row already on screen shows the bubble on its new side at once.
    line->activate();
}

}  // namespace

void ChatPage::_build_thread() {
    thread_hint = new QLabel;
    thread_hint->setTextFormat(Qt::PlainText);
    thread_hint->setWordWrap(true);
    thread_hint->hide();
    bubble_rows = new RowPool([](QWidget* parent) { return bubble_row(parent); },
                              [this](QWidget* w, int k) { _bind_bubble(w, k); });
    bubble_rows->set_heights([this](int k) { return _bubble_height(k); });
    bubble_rows->installEventFilter(this);
    listing_rows = new RowPool(
        [](QWidget* parent) {
            auto* b = new QPushButton(parent);
            b->setCursor(Qt::PointingHandCursor);
            b->setFixedHeight(34);
            return b;
        },
        [this](QWidget* w, int k) {
            auto* b = static_cast<QPushButton*>(w);
            // A row bound while the pool's count still follows the last list.
            if (!_listing || std::size_t(k) >= _listing->rows.size()) return;
            const QString& caption = _listing->rows[std::size_t(k)].caption;
            if (b->text() != caption) {
                b->setText(as_typed(caption));
                b->setToolTip(plain_tip(caption));
            }
            const DazaTheme& th = themes::current();
            const QString sheet = QStringLiteral("QPushButton { background:") + th.card + QStringLiteral("; color:") +
                                  th.text + QStringLiteral("; text-align:left; border:none; padding:10px; }");
            if (b->styleSheet() != sheet) b->setStyleSheet(sheet);
        });
    connect(listing_rows, &RowPool::rebound, this, [this] {
        for (QWidget* w : listing_rows->made()) {
            if (w->property("chat_wired").toBool()) continue;
            w->setProperty("chat_wired", true);
            connect(static_cast<QPushButton*>(w), &QPushButton::clicked, this, [this, w] {
                const int k = listing_rows->index_of(w);
                if (!_listing || k < 0 || std::size_t(k) >= _listing->rows.size()) return;
                const chat::ListingRow row = _listing->rows[std::size_t(k)];
                if (_listing_story)
                    _view_story(row.story);
                else
                    _reject_file(row.id);
            });
        }
    });
    listing_rows->setContentsMargins(0, 0, 0, 0);
    thread->insertWidget(0, thread_hint);
    thread->insertWidget(1, bubble_rows);
    thread->insertWidget(2, listing_rows);
}

QString ChatPage::_thread_key_now() const {
    const DazaTheme& th = themes::current();
    const bool room = !room_id.isEmpty();
    return (room ? QStringLiteral("room\x1f") + room_id : QStringLiteral("peer\x1f") + peer) + QLatin1Char('\x1f') +
           _own_name() + QLatin1Char('\x1f') + th.ink + th.card + th.text + th.muted;
}

void ChatPage::_render_thread() {
    const QString me = _own_name();
    _show_bubbles(chat::thread_bubbles(book(), peer, room_id, me), _thread_key_now(), !room_id.isEmpty());
}

void ChatPage::_show_bubbles(std::vector<chat::Bubble> bubbles, const QString& key, bool room) {
    const DazaTheme& th = themes::current();
    // The inbox or the stories painted this area: they go.
    if (_listing) {
        listing_rows->set_count(0);
        _spend(std::move(_listing));
        _thread_shown = false;
    }
    // The same conversation and look with the same lines: nothing to do (the reader's place
    // in the thread stays).
    if (_thread_shown && key == _thread_key && bubbles == _thread_bubbles) return;

    QString hint;
    if (!room && peer.isEmpty())
        hint = t("pick_friend");
    else if (bubbles.empty())
        hint = t("no_messages");
    thread_hint->setText(hint);
    thread_hint->setStyleSheet(QStringLiteral("color:") + th.muted + QStringLiteral("; background:transparent; padding:16px;"));
    thread_hint->setVisible(!hint.isEmpty());

    _thread_key = key;
    _thread_room = room;
    _thread_bubbles = std::move(bubbles);
    _thread_shown = true;
    bubble_rows->set_count(int(_thread_bubbles.size()));
    _follow_end();
}

void ChatPage::_bind_bubble(QWidget* row, int k) {
    // A row bound while the pool's count still follows the last bubbles.
    if (std::size_t(k) >= _thread_bubbles.size()) return;
    const chat::Bubble& b = _thread_bubbles[std::size_t(k)];
    show_bubble(row, b, _thread_room, themes::current());
    // The row's text laid out at the pool's width: its height is known from now on, and the
    // rows are placed again when it differs from the guess.
    const int width = bubble_rows->width();
    if (width != _heights_width) return;
    const QString key = _height_key(b);
    if (_heights.contains(key)) return;
    row->ensurePolished();
    bubble_of(row)->ensurePolished();
    int h = row->heightForWidth(std::max(1, width));
    if (h <= 0) h = row->sizeHint().height();
    _heights.insert(key, h);
    if (h != bubble_rows->top_of(k + 1) - bubble_rows->top_of(k)) _replace_bubbles();
}

void ChatPage::_replace_bubbles() {
    if (_reheight) return;
    _reheight = true;
    QTimer::singleShot(0, this, [this] {
        _reheight = false;
        bubble_rows->set_count(int(_thread_bubbles.size()));
        if (_at_end) _bottom();
    });
}

int ChatPage::_bubble_height(int k) {
    const int width = bubble_rows->width();
    if (width != _heights_width) {
        _heights.clear();
        _heights_width = width;
    }
    if (std::size_t(k) >= _thread_bubbles.size()) return 1;
    const chat::Bubble& b = _thread_bubbles[std::size_t(k)];
    const auto at = _heights.constFind(_height_key(b));
    if (at != _heights.constEnd()) return at.value();
    // Not laid out yet: a guess from the text's length, made good when the row is first
    // bound (laying out every long text at once held the window for seconds).
    if (!_probe) {
        _probe = bubble_row(bubble_rows);
        _probe->hide();
        show_bubble(_probe, chat::Bubble{QStringLiteral("x"), false}, false, themes::current());
        _probe->ensurePolished();
        bubble_of(_probe)->ensurePolished();
    }
    QLabel* l = bubble_of(_probe);
    const QFontMetrics fm(l->font());
    const int one_line = _probe->heightForWidth(std::max(1, width));
    const int text_width = std::max(1, std::min(460, width) - 48);
    int lines = 1 + int(b.text.count(QLatin1Char('\n')));
    lines += int(qint64(b.text.size()) * fm.averageCharWidth() / text_width);
    return one_line + (lines - 1) * fm.lineSpacing();
}

QString ChatPage::_height_key(const chat::Bubble& b) const {
    return (_thread_room ? QStringLiteral("r") : QStringLiteral("d")) + b.text;
}

bool ChatPage::eventFilter(QObject* watched, QEvent* event) {
    // A new width wraps the bubbles anew: their heights are measured again (once the resize
    // is over, not inside it).
    if (watched == bubble_rows && event->type() == QEvent::Resize && bubble_rows->width() != _heights_width &&
        !_thread_bubbles.empty())
        _replace_bubbles();
    return QWidget::eventFilter(watched, event);
}

// After every change the thread shows its newest line: it goes to its end now and again each
// time its scroll range grows (the rows are laid out later, in steps), until the reader
// scrolls away from the end or the next change.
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

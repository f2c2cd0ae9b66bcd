/*
 * Feeds rows into a list step by step from the event loop. start() builds the first batch
 * directly, then _ask() queues _step(), which measures where the newest row lies and either grows
 * the list and asks again, or stops. Scrolling, resizing or showing then calls _ask() to take it
 * up again. RowBlocks reads the feed's step counter to decide when rows need a new block.
 */
#include "window/row_feed.h"

#include "window/row_pool.h"

#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

namespace daza {

namespace {

const char* const BLOCK_NAME = "rows_block";

QAbstractScrollArea* scroll_area_around(QWidget* w) {
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) return area;
    return nullptr;
}

}  // namespace

RowFeed::RowFeed(QWidget* host) : QObject(host), _host(host) {
    if (_host) _host->installEventFilter(this);
}

void RowFeed::start(int count, Build build) {
    // A _grow() loop may still be running when its callback gets here; the new number makes it
    // return without touching the new list's counters.
    ++_generation;
    _build = std::move(build);
    _count = std::max(0, count);
    _built = 0;
    _last = nullptr;
    _grow(FIRST, false);
    _ask();
}

void RowFeed::stop() {
    ++_generation;
    _build = nullptr;
    _count = 0;
    _built = 0;
    _last = nullptr;
}

// With 48 rows built of 80, build_to(100) asks for 32; an n already reached gives zero or less,
// and _grow() does nothing.
void RowFeed::build_to(int n) { _grow(std::min(n, _count) - _built, false); }

// Works on a copy of the callback, because a start() or stop() from inside it replaces _build
// while it is still running.
void RowFeed::_grow(int most, bool timed) {
    if (!_build || most <= 0) return;
    QElapsedTimer clock;
    clock.start();
    const int to = std::min(_count, _built + most);
    // The callback may start the list over; then this step is done.
    const Build build = _build;
    const int generation = _generation;
    // Counted before the rows are made, so RowBlocks sees a new step at the first of them and
    // opens a new block.
    ++_steps;
    while (_built < to) {
        QWidget* row = build(_built);
        if (_generation != generation) return;
        if (row) _last = row;
        ++_built;
        // Checked after a row is made, so even a slow row leaves the list one longer.
        if (timed && clock.elapsed() >= STEP_MS) break;
    }
    emit stepped();
}

void RowFeed::_ask() {
    // One queued step answers any number of scroll or resize events that come before it runs.
    if (_asked || _built >= _count) return;
    _asked = true;
    QTimer::singleShot(0, this, &RowFeed::_step);
}

void RowFeed::_step() {
    _asked = false;
    if (_built >= _count || !_host || !_host->isVisible()) return;  // a Show brings us back
    // After three turns the step goes on regardless; a row still hidden then skips the distance
    // test below, and more rows are built.
    if (_last && !_last->isVisible() && _waits < 3) {
        // The newest rows are shown (and placed) on the next turn of the loop; measure then.
        ++_waits;
        _ask();
        return;
    }
    _waits = 0;
    // Lay out what is waiting, so the places of the rows are current.
    const QPointer<RowFeed> alive(this);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Delivering those events runs other code, which may delete this feed, replace its list or
    // hide the host.
    if (!alive || _built >= _count || !_host->isVisible()) return;
    QAbstractScrollArea* area = scroll_area_around(_host);
    _follow(area);
    QWidget* view = area ? area->viewport() : nullptr;
    if (view && _last && _last->isVisible() && view->isAncestorOf(_last)) {
        // Measured from the top of the view: in a view 600 high, a bottom at 1300 waits and one at
        // 1100 builds more.
        const int bottom = _last->mapTo(view, QPoint(0, _last->height())).y();
        // Rows more than a screen below the view wait until the user comes closer.
        if (bottom > 2 * view->height()) return;
    }
    _grow(STEP, true);
    _ask();
}

void RowFeed::_follow(QAbstractScrollArea* area) {
    // Called at every step, so an unchanged area must return here, or each step would connect the
    // scroll bar once more.
    if (area == _area) return;
    if (_area) {
        _area->viewport()->removeEventFilter(this);
        disconnect(_area->verticalScrollBar(), nullptr, this, nullptr);
    }
    _area = area;
    if (!area) return;
    area->viewport()->installEventFilter(this);
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &RowFeed::_ask);
}

bool RowFeed::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::Resize) {
        if (watched == _host || (_area && watched == _area->viewport())) _ask();
    }
    return QObject::eventFilter(watched, event);
}

RowBlocks::RowBlocks(QBoxLayout* list, int at, const RowFeed* feed) : _list(list), _at(at), _feed(feed) {}

QWidget* RowBlocks::next_parent() {
    const int step = _feed ? _feed->steps() : -1;
    // A feed's 48 first rows fill one block and its next 32 open another; without a feed the step
    // stays -1 and only the limit of 64 splits them.
    if (_blocks.isEmpty() || !_blocks.last() || _in_last >= BLOCK_ROWS || step != _step) {
        _step = step;
        auto* block = new QWidget(_list->parentWidget());
        block->setObjectName(QLatin1String(BLOCK_NAME));
        auto* lay = new QVBoxLayout(block);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(_list->spacing());
        // Blocks take consecutive places from _at, so items that stood behind that place stay
        // behind the rows.
        _list->insertWidget(_at + _blocks.size(), block);
        _blocks.append(block);
        _in_last = 0;
    }
    return _blocks.last();
}

void RowBlocks::add(QWidget* row) {
    // Gives the block the row was made in, as long as add() follows next_parent() within the same
    // step.
    QWidget* block = next_parent();
    static_cast<QBoxLayout*>(block->layout())->addWidget(row);
    ++_rows;
    ++_in_last;
}

void RowBlocks::clear() {
    // take_rows() deletes widgets only later, so without this new rows could still go into a block
    // that is about to go.
    _blocks.clear();
    _rows = 0;
    _in_last = 0;
}

// The object name is the only mark of a block, so no other widget in a list may carry it.
bool is_row_block(const QWidget* w) { return w && w->objectName() == QLatin1String(BLOCK_NAME); }

QList<QWidget*> laid_out_rows(QLayout* list) {
    QList<QWidget*> out;
    if (!list) return out;
    for (int i = 0; i < list->count(); ++i) {
        QLayoutItem* item = list->itemAt(i);
        QWidget* w = item ? item->widget() : nullptr;
        if (!w) continue;
        if (is_row_block(w))
            out << laid_out_rows(w->layout());
        else if (auto* pool = qobject_cast<RowPool*>(w))
            for (QWidget* row : pool->bound()) out << row;
        else
            out << w;
    }
    return out;
}

}  // namespace daza

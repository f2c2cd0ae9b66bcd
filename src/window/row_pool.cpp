#include "window/row_pool.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace daza {

namespace {

QAbstractScrollArea* scroll_area_around(QWidget* w) {
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) return area;
    return nullptr;
}

// What a row widget asks for: its fixed height, else its hinted one.
int wanted_height(const QWidget* w) {
    if (w->minimumHeight() == w->maximumHeight()) return w->minimumHeight();
    return std::max(1, std::max(w->sizeHint().height(), w->minimumHeight()));
}

}  // namespace

RowPool::RowPool(Make make, Bind bind, QWidget* parent) : QWidget(parent), _make(std::move(make)), _bind(std::move(bind)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(0);
}

void RowPool::set_heights(Height height) {
    _height = std::move(height);
    _fixed_h = false;
}

void RowPool::set_row_height(int px) {
    _height = nullptr;
    _row_h = std::max(1, px);
    _fixed_h = true;
}

void RowPool::set_count(int count) {
    _count = std::max(0, count);
    const int was = height();
    _layout_heights();
    _step();
    if (isVisible() && height() != was) {
        // Lay out the page at the new height now, so the view is where it will be shown (a short
        // list after a long one is seen from its top) and the rows bound are the right ones.
        // (The page's layout, then the scroll area's: each asks for the next.)
        const QPointer<RowPool> alive(this);
        for (int i = 0; i < 3 && alive; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (!alive) return;
    }
    _update(true);
}

void RowPool::_layout_heights() {
    _tops.clear();
    if (_height) {
        _tops.resize(_count + 1);
        int y = 0;
        for (int k = 0; k < _count; ++k) {
            _tops[k] = y;
            y += std::max(0, _height(k));
        }
        _tops[_count] = y;
    } else if (_row_h <= 0 && _count > 0) {
        // The first widget made tells the height of every row.
        QWidget* w = _make(this);
        _made << w;
        _spare << w;
        w->hide();
        _bind(w, 0);
        _row_h = wanted_height(w);
    }
    setFixedHeight(top_of(_count));
}

int RowPool::top_of(int k) const {
    if (!_tops.isEmpty()) return _tops[std::clamp(k, 0, _count)];
    return std::clamp(k, 0, _count) * std::max(0, _row_h);
}

int RowPool::_height_of(int k) const { return top_of(k + 1) - top_of(k); }

int RowPool::_row_at(int y) const {
    if (_count == 0) return 0;
    if (!_tops.isEmpty()) {
        // The last row whose top is at or above y.
        const auto it = std::upper_bound(_tops.begin(), _tops.begin() + _count, y);
        return std::max(0, static_cast<int>(it - _tops.begin()) - 1);
    }
    return _row_h > 0 ? std::max(0, y) / _row_h : 0;
}

void RowPool::rebind(int k) {
    if (QWidget* w = widget_of(k)) _bind(w, k);
}

void RowPool::rebind_all() {
    for (int i = 0; i < _bound.size(); ++i) _bind(_bound[i], _first + i);
}

QWidget* RowPool::widget_of(int k) const {
    if (k < _first || k >= end()) return nullptr;
    return _bound[k - _first];
}

int RowPool::index_of(const QWidget* row) const {
    for (int i = 0; i < _bound.size(); ++i)
        if (_bound[i] == row) return _first + i;
    return -1;
}

QSize RowPool::sizeHint() const {
    const int w = _made.isEmpty() ? 0 : _made.first()->sizeHint().width();
    return {w, top_of(_count)};
}

void RowPool::_place(QWidget* w, int k) { w->setGeometry(0, top_of(k), width(), _height_of(k)); }

void RowPool::_update(bool all) {
    if (_busy) return;
    _busy = true;
    QAbstractScrollArea* area = scroll_area_around(this);
    _follow(area);

    // The rows to hold: those within half a screen of the view.
    int f = 0;
    int l = std::min(FIRST, _count);
    if (isVisible()) {
        QWidget* view = area ? area->viewport() : nullptr;
        if (view && view->isAncestorOf(this)) {
            const int y0 = mapFrom(view, QPoint(0, 0)).y();
            const int h = view->height();
            _top = y0 - h / 2;
            _bottom = y0 + h + h / 2;
        } else {
            const QRect seen = visibleRegion().boundingRect();
            _top = seen.isEmpty() ? 0 : seen.top() - seen.height() / 2;
            _bottom = seen.isEmpty() ? -1 : seen.bottom() + seen.height() / 2;
        }
    }
    if (_bottom >= _top) {
        if (_bottom < 0 || _top >= top_of(_count)) {
            f = l = 0;
        } else {
            f = std::clamp(_row_at(_top), 0, _count);
            l = std::clamp(_row_at(_bottom) + 1, f, _count);
        }
    }

    const bool wider = width() != _width;
    _width = width();
    QVector<QWidget*> next(l - f, nullptr);
    // A row that stays in view keeps its widget, also when every row is bound again: the
    // focus (a row the user clicked or reached by Tab) stays on the row it was on.
    QVector<bool> again(l - f, all);
    for (int i = 0; i < _bound.size(); ++i) {
        const int k = _first + i;
        if (k >= f && k < l)
            next[k - f] = _bound[i];
        else
            _spare << _bound[i];
    }
    for (int k = f; k < l; ++k) {
        QWidget*& w = next[k - f];
        if (w && !again[k - f]) {
            if (wider || !_tops.isEmpty()) _place(w, k);
            continue;
        }
        if (!w) {
            if (_spare.isEmpty()) {
                w = _make(this);
                _made << w;
            } else {
                w = _spare.takeLast();
            }
            // A widget that had the focus now shows another row: the focus does not go with it.
            if (QWidget* focus = QApplication::focusWidget(); focus && (focus == w || w->isAncestorOf(focus)))
                focus->clearFocus();
        }
        _bind(w, k);
        _place(w, k);
        if (w->isHidden()) w->show();
    }
    for (QWidget* w : std::as_const(_spare))
        if (!w->isHidden()) w->hide();
    const bool changed = all || f != _first || next != _bound;
    _first = f;
    _bound = next;
    _busy = false;
    if (changed) emit rebound();
}

void RowPool::_follow(QAbstractScrollArea* area) {
    if (area == _area) return;
    if (_area) {
        _area->viewport()->removeEventFilter(this);
        disconnect(_area->verticalScrollBar(), nullptr, this, nullptr);
    }
    _plain_ground();
    _area = area;
    if (!area) return;
    area->viewport()->installEventFilter(this);
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _update(false); });
    _step();

    // Qt moves a scrolled widget's pixels only when the widget covers them all; a transparent
    // one is painted again in full, with every row on it, at every step of the scroll bar. So
    // the scrolled widget paints the page's ground itself (another pool in the same area may
    // have seen to it already).
    QWidget* moved = _scrolled();
    if (moved && !moved->testAttribute(Qt::WA_OpaquePaintEvent) && _ground(moved).isValid()) {
        _opaque = moved;
        moved->installEventFilter(this);
        moved->setAttribute(Qt::WA_OpaquePaintEvent, true);
        moved->update();
    }
}

RowPool::~RowPool() { _plain_ground(); }

void RowPool::_plain_ground() {
    // The scrolled widget is left to paint as it did before.
    if (!_opaque) return;
    _opaque->removeEventFilter(this);
    _opaque->setAttribute(Qt::WA_OpaquePaintEvent, false);
    _opaque->update();
    _opaque = nullptr;
}

void RowPool::_step() {
    if (!_area || _count <= 0) return;
    const int row = std::max(1, top_of(_count) / _count);
    QScrollBar* bar = _area->verticalScrollBar();
    if (bar->singleStep() < row) bar->setSingleStep(row);
}

QWidget* RowPool::_scrolled() const {
    if (!_area) return nullptr;
    const QWidget* view = _area->viewport();
    for (QWidget* w = const_cast<RowPool*>(this); w; w = w->parentWidget())
        if (w->parentWidget() == view) return w;
    return nullptr;
}

QColor RowPool::_ground(const QWidget* from) {
    // The first widget from `from` outwards that paints a ground: its colour when it is one
    // solid colour; none when it lets what is behind it show through in part, or is a pattern.
    for (const QWidget* w = from; w; w = w->parentWidget()) {
        const bool paints = w->testAttribute(Qt::WA_StyledBackground) || w->autoFillBackground() ||
                            (w->isWindow() && !w->testAttribute(Qt::WA_NoSystemBackground) &&
                             !w->testAttribute(Qt::WA_TranslucentBackground));
        if (!paints) continue;
        const QBrush brush = w->palette().brush(w->backgroundRole());
        if (brush.style() == Qt::NoBrush || brush.color().alpha() == 0) {
            if (w->isWindow()) return {};
            continue;
        }
        if (brush.style() != Qt::SolidPattern || brush.color().alpha() != 255) return {};
        return brush.color();
    }
    return {};
}

bool RowPool::event(QEvent* event) {
    const bool done = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::ParentChange:
        _update(false);
        break;
    default:
        break;
    }
    return done;
}

bool RowPool::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && _opaque && watched == _opaque) {
        const QColor ground = _ground(_opaque);
        if (!ground.isValid()) {
            // The page no longer has one solid ground: the widget is transparent again.
            _plain_ground();
            return false;
        }
        QPainter p(_opaque);
        for (const QRect& r : static_cast<QPaintEvent*>(event)->region()) p.fillRect(r, ground);
        return false;
    }
    if (event->type() == QEvent::Resize && _area && watched == _area->viewport()) _update(false);
    return QWidget::eventFilter(watched, event);
}

QList<QWidget*> laid_out_rows(QLayout* list) {
    QList<QWidget*> out;
    if (!list) return out;
    for (int i = 0; i < list->count(); ++i) {
        QLayoutItem* item = list->itemAt(i);
        QWidget* w = item ? item->widget() : nullptr;
        if (!w) continue;
        if (auto* pool = qobject_cast<RowPool*>(w))
            for (QWidget* row : pool->bound()) out << row;
        else
            out << w;
    }
    return out;
}

}  // namespace daza

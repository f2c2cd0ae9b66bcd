#pragma once
// Long lists that cost what is on screen.
//
// A RowPool stands for `count` rows stacked top to bottom, but holds widgets only for the rows
// near the view: about two screens' worth, made once and bound again to other rows as the user
// scrolls. Memory and work stay the same at ten rows or ten thousand.
//
// Everything a row shows comes from the caller's data through `bind`, so a row looks the same
// whichever widget shows it. Keep the list's state in that data, not in widgets: the filter is
// the order of indices handed to set_count, the numbers come from the index, the playing mark
// and the covers from the caller's own fields; after a change call rebind() for one row or
// rebind_all() (both touch only the widgets that exist).
//
// Use:
//     auto* pool = new RowPool(
//         [](QWidget* parent) { return new MyRow(parent); },                // a fresh widget
//         [this](QWidget* w, int k) { static_cast<MyRow*>(w)->show_item(items[k]); });
//     layout->addWidget(pool);          // in a widget inside a QScrollArea, like other rows
//     pool->set_count(items.size());    // a new list or a new order: every row bound again
// A widget's click handler asks index_of(widget) for the row it shows at the time of the click.
//
// The pool is as tall as all its rows (each row as tall as its widget asks for, or as the
// `Height` given) and follows the scroll area around it. While it is hidden it keeps the rows
// it last showed, or the first FIRST rows. With no scroll area around it, it binds the rows
// inside its visible part.
//
// Scrolling costs the rows that come into view, not the whole view: the scrolled widget of
// the area around the pool is made opaque (it paints the solid ground of the page behind it
// itself), so that Qt moves what is already drawn and paints only the strip uncovered; and a
// step of the area's scroll bar is at least one row, so a turn of the wheel moves a few rows
// (three at the system's usual setting), as in Qt's own item views.

#include <QColor>
#include <QList>
#include <QPointer>
#include <QVector>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;
class QLayout;

namespace daza {

class RowPool : public QWidget {
    Q_OBJECT
public:
    // Makes an empty row widget, child of `parent` (the pool).
    using Make = std::function<QWidget*(QWidget* parent)>;
    // Shows the k-th row (0 ≤ k < count) in a widget made by Make.
    using Bind = std::function<void(QWidget* row, int k)>;
    // The height of the k-th row in pixels (for lists whose rows differ in height).
    using Height = std::function<int(int k)>;

    RowPool(Make make, Bind bind, QWidget* parent = nullptr);
    ~RowPool() override;

    // A new list (or a new order of it) of `count` rows: every widget is bound again.
    void set_count(int count);
    int count() const { return _count; }

    // Rows of different heights: read at each set_count for every row (keep it cheap); the widgets
    // must take any of those heights (no fixed height of their own). Without
    // one, every row is as tall as the first widget made asks for (its fixed or hinted height).
    void set_heights(Height height);
    // Every row `px` tall.
    void set_row_height(int px);

    // The k-th row's data changed: its widget (if it has one) shows it again.
    void rebind(int k);
    // Every widget shows its row again (a theme change, new covers).
    void rebind_all();

    // The widget showing the k-th row, or null when that row is far from the view.
    QWidget* widget_of(int k) const;
    // The row a widget shows, or -1 (a spare widget, or not one of this pool's).
    int index_of(const QWidget* row) const;
    // The rows that have widgets: first() ≤ k < end(), in order, and their widgets.
    int first() const { return _first; }
    int end() const { return _first + _bound.size(); }
    const QVector<QWidget*>& bound() const { return _bound; }
    // Every widget made, bound or spare (to restyle them all); the count stays small.
    const QVector<QWidget*>& made() const { return _made; }

    // The top of the k-th row in the pool.
    int top_of(int k) const;

    QSize sizeHint() const override;

    // Rows bound while the pool has not been shown yet.
    static constexpr int FIRST = 24;

signals:
    // The rows with widgets changed (scrolled, resized, a new count).
    void rebound();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _update(bool all);
    void _follow(QAbstractScrollArea* area);
    int _row_at(int y) const;
    int _height_of(int k) const;
    void _layout_heights();
    void _place(QWidget* w, int k);
    void _step();
    QWidget* _scrolled() const;
    // Gives the scrolled widget back its own (transparent) painting.
    void _plain_ground();
    // The solid colour painted behind `from`, or an invalid one.
    static QColor _ground(const QWidget* from);

    Make _make;
    Bind _bind;
    Height _height;
    int _count = 0;
    // Uniform row height (0: not known yet), or the tops of all rows plus the end.
    int _row_h = 0;
    bool _fixed_h = false;
    QVector<int> _tops;
    int _first = 0;
    QVector<QWidget*> _bound;
    QVector<QWidget*> _spare;
    QVector<QWidget*> _made;
    // The part of the pool last looked at, in its own coordinates.
    int _top = 0;
    int _bottom = -1;
    int _width = -1;
    bool _busy = false;
    QPointer<QAbstractScrollArea> _area;
    // The area's scrolled widget while it paints the page's ground itself.
    QPointer<QWidget> _opaque;
};

// The rows of a list in display order: the widgets of the layout, with the rows a RowPool in it
// holds now (those near the view) in its place; spacers are left out.
QList<QWidget*> laid_out_rows(QLayout* list);

}  // namespace daza

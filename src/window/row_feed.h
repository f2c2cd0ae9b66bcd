#pragma once
// Long lists that stay quick at any length.
//
// A RowFeed builds the rows of a list a few at a time: the first FIRST at once, the next ones
// only as they come within a screen of the view (the user scrolls, the window grows, the page
// is shown). Each later step is bounded in rows and in time, so the window keeps answering
// while a list of ten thousand rows is on show, and rows nobody scrolls to are never made.
//
// RowBlocks places the rows: they sit in blocks of BLOCK_ROWS, each block a widget of its own.
// A block is shown once with all the rows it holds, and when a row moves Qt only looks at its
// siblings in the block, not at every row of the list.

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractScrollArea;
class QBoxLayout;
class QLayout;
class QWidget;

namespace daza {

class RowFeed : public QObject {
    Q_OBJECT
public:
    // Makes the k-th row and hands back its widget (the one that ends lowest on screen so far).
    using Build = std::function<QWidget*(int k)>;

    // `host` is the widget the rows end up in; the feed follows the scroll area around it.
    explicit RowFeed(QWidget* host);

    // A new list of `count` rows; nothing of the last list is built after this.
    void start(int count, Build build);
    // No more rows (the caller is about to empty the list).
    void stop();
    // Builds every row up to (not including) the n-th now.
    void build_to(int n);

    int built() const { return _built; }
    int count() const { return _count; }
    // Counts the steps taken; each step ends with stepped().
    int steps() const { return _steps; }

    // Rows built at once by start(): more than the tallest window shows.
    static constexpr int FIRST = 48;
    // Rows of one later step, and its time limit.
    static constexpr int STEP = 32;
    static constexpr int STEP_MS = 12;

signals:
    // A step has made its rows (start(), build_to() and every later step).
    void stepped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _ask();
    void _step();
    void _grow(int most, bool timed);
    void _follow(QAbstractScrollArea* area);

    QWidget* _host;
    Build _build;
    int _count = 0;
    int _built = 0;
    // Counts the lists started, so a step knows when its list was replaced under it.
    int _generation = 0;
    int _steps = 0;
    QPointer<QWidget> _last;
    QPointer<QAbstractScrollArea> _area;
    bool _asked = false;
    // Turns waited for the newest row to show.
    int _waits = 0;
};

class RowBlocks {
public:
    // Blocks go into `list` from item `at` on, in order. With a feed, each of its steps opens a
    // block of its own: a block that is on show already would show and lay out its new rows one
    // by one.
    RowBlocks(QBoxLayout* list, int at = 0, const RowFeed* feed = nullptr);

    // The widget the next row is to be made in (as its parent); then add() the row.
    QWidget* next_parent();
    void add(QWidget* row);
    // Forgets the blocks; the caller takes them out of the list (take_rows).
    void clear();

    int rows() const { return _rows; }

    static constexpr int BLOCK_ROWS = 64;

private:
    QBoxLayout* _list;
    int _at;
    QPointer<const RowFeed> _feed;
    // The feed's step that opened the newest block.
    int _step = -1;
    int _rows = 0;
    // Rows in the newest block.
    int _in_last = 0;
    QList<QPointer<QWidget>> _blocks;
};

// The rows of a list in display order, looking into the blocks it holds and the rows a RowPool
// holds now (those near the view); spacers are left out.
QList<QWidget*> laid_out_rows(QLayout* list);

// True for the widgets RowBlocks makes.
bool is_row_block(const QWidget* w);

}  // namespace daza

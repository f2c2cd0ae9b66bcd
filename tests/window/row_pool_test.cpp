// Long lists that hold widgets only for the rows near the view: how many widgets a long list
// keeps while the user scrolls through it, what each shows, and clicks on re-used widgets.
#include "window/row_pool.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

using namespace daza;

namespace {

class Line : public QLabel {
public:
    using QLabel::QLabel;
    int clicks = 0;

protected:
    void mouseReleaseEvent(QMouseEvent*) override { ++clicks; }
};

// A scrolling page of the window's kind: a heading, the pool, a closing stretch.
struct Page {
    QScrollArea area;
    QWidget* host = new QWidget;
    QVBoxLayout* lay = new QVBoxLayout(host);
    QStringList items;
    int binds = 0;
    QList<int> picked;
    RowPool* pool = nullptr;

    explicit Page(int n, int row_px = 20) {
        for (int i = 0; i < n; ++i) items << QStringLiteral("row %1").arg(i);
        lay->setSpacing(0);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(new QLabel(QStringLiteral("Heading")));
        pool = new RowPool(
            [row_px](QWidget* parent) -> QWidget* {
                auto* l = new Line(parent);
                if (row_px > 0) l->setFixedHeight(row_px);
                return l;
            },
            [this](QWidget* w, int k) {
                ++binds;
                static_cast<QLabel*>(w)->setText(items[k]);
            });
        lay->addWidget(pool);
        lay->addStretch(1);
        area.setWidgetResizable(true);
        area.setWidget(host);
        area.resize(400, 300);
        pool->set_count(n);
    }
    void settle() {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }
    // The text of the row under a point of the view (the user's eye).
    QString seen_at(int view_y) {
        QWidget* w = area.viewport()->childAt(10, view_y);
        auto* l = qobject_cast<QLabel*>(w);
        return l ? l->text() : QString();
    }
};

}  // namespace

TEST(RowPool, TenThousandRowsHoldAFewWidgetsWhileEveryRowIsSeenInOrder) {
    Page page(10000);
    page.area.show();
    page.settle();
    QScrollBar* bar = page.area.verticalScrollBar();
    EXPECT_EQ(bar->maximum() + page.area.viewport()->height(), page.host->height());
    EXPECT_EQ(page.seen_at(1), QStringLiteral("Heading"));

    // Scroll down half a screen at a time to the end, reading the rows as they pass.
    std::set<int> seen;
    size_t most = 0;
    for (int v = 0;; v = std::min(bar->maximum(), v + 150)) {
        bar->setValue(v);
        for (int y = 0; y < page.area.viewport()->height(); y += 20) {
            const QString text = page.seen_at(y);
            if (text.startsWith(QLatin1String("row "))) seen.insert(text.mid(4).toInt());
        }
        most = std::max<size_t>(most, page.pool->made().size());
        if (v == bar->maximum()) break;
    }
    EXPECT_EQ(seen.size(), 10000u);
    EXPECT_EQ(*seen.rbegin(), 9999);
    EXPECT_EQ(page.seen_at(page.area.viewport()->height() - 2), QStringLiteral("row 9999"));
    // Two screens of 15 rows at most, whatever the length of the list.
    EXPECT_LE(most, 32u);
    EXPECT_GE(page.pool->bound().size(), 15);

    // And back to the top with the wheel's own path: still the same few widgets.
    bar->setValue(0);
    page.settle();
    EXPECT_EQ(page.seen_at(25), QStringLiteral("row 0"));
    EXPECT_LE(page.pool->made().size(), 32);
    const QList<QWidget*> rows = laid_out_rows(page.lay);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(qobject_cast<QLabel*>(rows[0])->text(), QStringLiteral("Heading"));
    EXPECT_EQ(qobject_cast<QLabel*>(rows[1])->text(), QStringLiteral("row 0"));
    EXPECT_LE(rows.size(), 33);
}

TEST(RowPool, ClicksReachTheRowTheWidgetShowsNow) {
    Page page(1000);
    page.area.show();
    page.settle();
    QScrollBar* bar = page.area.verticalScrollBar();
    bar->setValue(20 * 500);
    page.settle();
    const QString text = page.seen_at(100);
    auto* w = page.area.viewport()->childAt(10, 100);
    ASSERT_NE(w, nullptr);
    const int k = page.pool->index_of(w);
    EXPECT_EQ(page.items[k], text);
    EXPECT_EQ(page.pool->widget_of(k), w);
    EXPECT_EQ(page.pool->index_of(page.host), -1);
    EXPECT_EQ(page.pool->widget_of(0), nullptr);  // far above the view
}

TEST(RowPool, NewCountsAndChangedRowsAreShownAgainWithoutTouchingTheOthers) {
    Page page(500);
    page.area.show();
    page.settle();
    // A filter's new order: the rows on show are bound again.
    page.items = QStringList({QStringLiteral("only"), QStringLiteral("two")});
    page.pool->set_count(2);
    page.settle();
    EXPECT_EQ(page.seen_at(25), QStringLiteral("only"));
    EXPECT_EQ(page.seen_at(45), QStringLiteral("two"));
    EXPECT_EQ(page.pool->bound().size(), 2);
    EXPECT_EQ(page.pool->height(), 40);
    for (QWidget* w : page.pool->made())
        if (page.pool->index_of(w) < 0) {
            EXPECT_TRUE(w->isHidden());
        }

    // One row changed: that row alone is bound again; a row without a widget costs nothing.
    page.items[1] = QStringLiteral("changed");
    const int before = page.binds;
    page.pool->rebind(1);
    page.pool->rebind(7);
    EXPECT_EQ(page.binds, before + 1);
    EXPECT_EQ(page.seen_at(45), QStringLiteral("changed"));

    page.items.clear();
    page.pool->set_count(0);
    page.settle();
    EXPECT_TRUE(page.pool->bound().isEmpty());
    EXPECT_EQ(page.pool->height(), 0);
}

TEST(RowPool, RowsOfDifferentHeightsAndHiddenOrUnscrolledLists) {
    // Every third row twice as tall: each row sits under the one before it.
    Page page(3000, 0);
    page.pool->set_heights([](int k) { return k % 3 == 0 ? 40 : 20; });
    page.pool->set_count(3000);
    EXPECT_EQ(page.pool->height(), 1000 * 40 + 2000 * 20);
    // Not shown yet: the first rows are there for a first look.
    EXPECT_EQ(page.pool->first(), 0);
    EXPECT_EQ(page.pool->bound().size(), RowPool::FIRST);
    page.area.show();
    page.settle();
    QScrollBar* bar = page.area.verticalScrollBar();
    bar->setValue(page.pool->top_of(2400) + page.pool->y());
    page.settle();
    EXPECT_EQ(page.seen_at(1), QStringLiteral("row 2400"));
    EXPECT_EQ(page.seen_at(41), QStringLiteral("row 2401"));
    EXPECT_EQ(page.seen_at(61), QStringLiteral("row 2402"));
    EXPECT_EQ(page.seen_at(81), QStringLiteral("row 2403"));
    EXPECT_EQ(page.pool->widget_of(2403)->height(), 40);

    // Hidden with the page: the rows it showed stay bound where they were.
    page.area.hide();
    page.items[2401] = QStringLiteral("renamed");
    page.pool->rebind_all();
    EXPECT_EQ(qobject_cast<QLabel*>(page.pool->widget_of(2401))->text(), QStringLiteral("renamed"));

    // In a plain window without scrolling, the rows inside the window are made.
    QWidget plain;
    auto* lay = new QVBoxLayout(&plain);
    int made = 0;
    auto* pool = new RowPool(
        [&made](QWidget* parent) -> QWidget* {
            ++made;
            auto* l = new QLabel(parent);
            l->setFixedHeight(25);
            return l;
        },
        [](QWidget* w, int k) { static_cast<QLabel*>(w)->setText(QString::number(k)); });
    lay->addWidget(pool);
    pool->set_count(4);
    plain.show();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(pool->bound().size(), 4);
    EXPECT_EQ(made, 4);
    EXPECT_EQ(qobject_cast<QLabel*>(pool->widget_of(3))->text(), QStringLiteral("3"));
}

namespace {

// A row painted all over in a colour of its own, counting its paints.
class Swatch : public QWidget {
public:
    using QWidget::QWidget;
    int k = -1;
    int paints = 0;
    static QColor colour_of(int k) { return QColor(k % 256, (k / 256) % 256, 200); }

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), colour_of(k));
    }
};

// A page of `n` swatch rows, 30 pixels each, under a heading, in a scroll area of ten rows;
// the page paints its ground as the case says.
struct SwatchPage {
    QWidget window;
    QScrollArea* area = new QScrollArea;
    QWidget* host = new QWidget;
    RowPool* pool = nullptr;
    int binds = 0;
    static constexpr int ROW = 30;

    SwatchPage(int n, const QString& page_sheet) {
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(area);
        if (!page_sheet.isEmpty()) {
            // The window's pages: a ground of their own, the area and its rows see-through.
            window.setStyleSheet(page_sheet);
            area->setStyleSheet(QStringLiteral("QScrollArea { background:transparent; border:none; }"));
            area->viewport()->setStyleSheet(QStringLiteral("background:transparent;"));
            host->setStyleSheet(QStringLiteral("background:transparent;"));
        }
        auto* lay = new QVBoxLayout(host);
        lay->setSpacing(0);
        lay->setContentsMargins(0, 0, 0, 40);
        auto* heading = new QLabel(QStringLiteral("Heading"));
        heading->setFixedHeight(ROW);
        lay->addWidget(heading);
        pool = new RowPool(
            [](QWidget* parent) -> QWidget* {
                auto* w = new Swatch(parent);
                w->setFixedHeight(ROW);
                return w;
            },
            [this](QWidget* w, int k) {
                ++binds;
                static_cast<Swatch*>(w)->k = k;
                w->update();
            });
        lay->addWidget(pool);
        lay->addStretch(1);
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidget(host);
        window.resize(400, 10 * ROW);
        pool->set_count(n);
    }

    QScrollBar* bar() const { return area->verticalScrollBar(); }
    QList<Swatch*> on_screen() const {
        QList<Swatch*> out;
        const QRect view = area->viewport()->rect();
        for (QWidget* w : pool->bound())
            if (view.intersects(QRect(w->mapTo(area->viewport(), QPoint(0, 0)), w->size())))
                out << static_cast<Swatch*>(w);
        return out;
    }
    // What the window shows now: its pixels as they went to the screen.
    QImage screen() { return window.screen()->grabWindow(window.winId()).toImage(); }
    // One notch of the mouse wheel over the list, towards its end (or back).
    void wheel(int notches) {
        const QPoint at(200, 150);
        QWheelEvent e(QPointF(at), QPointF(area->viewport()->mapToGlobal(at)), QPoint(), QPoint(0, -120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area->viewport(), &e);
    }
    // Waits until every row on screen has been painted since `since` was taken.
    bool painted(const QHash<Swatch*, int>& since) const {
        return QTest::qWaitFor(
            [&] {
                for (Swatch* w : on_screen())
                    if (w->paints == 0 && since.value(w, -1) != w->k) return false;
                return true;
            },
            30000);
    }
};

struct WheelCase {
    const char* name;
    QString page_sheet;
    QColor ground;
};

}  // namespace

// A notch of the wheel moves three rows, as in Qt's own lists; the rows that stay in view are
// moved as they were drawn, not bound or painted again; only the rows uncovered are painted;
// what the screen shows is the right rows, and the page's ground below the last row.
TEST(RowPoolWheel, ANotchMovesThreeRowsAndPaintsOnlyTheRowsItUncovers) {
    const WheelCase cases[] = {
        {"plain window", QString(), QColor()},
        {"page with a ground of its own", QStringLiteral("background:#203040;"), QColor(0x20, 0x30, 0x40)},
    };
    for (const WheelCase& c : cases) {
        SCOPED_TRACE(c.name);
        SwatchPage page(10000, c.page_sheet);
        page.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.window));
        const int top = page.pool->y() + 500 * SwatchPage::ROW;
        page.bar()->setValue(top);
        ASSERT_TRUE(page.painted({}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.screen().pixelColor(5, 5) == Swatch::colour_of(500); }, 30000));

        for (int notches : {1, 1, -1, 2}) {
            SCOPED_TRACE(notches);
            const int from = page.bar()->value();
            QHash<Swatch*, int> before;
            for (Swatch* w : page.on_screen()) before.insert(w, w->k);
            for (QWidget* w : page.pool->made()) static_cast<Swatch*>(w)->paints = 0;
            const int binds = page.binds;

            page.wheel(notches);
            EXPECT_EQ(page.bar()->value(), from + notches * 3 * SwatchPage::ROW);
            ASSERT_TRUE(page.painted(before));
            const int first = (page.bar()->value() - page.pool->y()) / SwatchPage::ROW;
            // The screen: row by row, the rows three further on for each notch.
            const QImage shown = page.screen();
            for (int r = 0; r < 10; ++r)
                EXPECT_EQ(shown.pixelColor(200, r * SwatchPage::ROW + 15), Swatch::colour_of(first + r)) << "line " << r;

            int kept = 0, repainted = 0, new_rows = 0;
            for (Swatch* w : page.on_screen()) {
                if (before.value(w, -1) == w->k) {
                    ++kept;
                    repainted += w->paints;
                } else {
                    ++new_rows;
                }
            }
            EXPECT_EQ(new_rows, 3 * std::abs(notches));
            EXPECT_EQ(kept, 10 - 3 * std::abs(notches));
            EXPECT_EQ(repainted, 0) << "rows that stayed in view were painted again";
            // The rows bound are those that came near the view: a notch's worth.
            EXPECT_LE(page.binds - binds, 3 * std::abs(notches));
        }

        // At the end of the list, below the last row, the page's own ground.
        page.bar()->setValue(page.bar()->maximum());
        ASSERT_TRUE(page.painted({}));
        const QColor ground = c.ground.isValid() ? c.ground : page.window.palette().color(QPalette::Window);
        EXPECT_TRUE(QTest::qWaitFor([&] { return page.screen().pixelColor(200, 10 * SwatchPage::ROW - 10) == ground; }, 30000));
        EXPECT_EQ(page.screen().pixelColor(200, 10 * SwatchPage::ROW - 55), Swatch::colour_of(9999));
    }
}

// The keyboard focus belongs to the row the user clicked or reached, not to the widget that
// showed it: the list bound again keeps it on that row, and a widget that scrolls on to show
// another row takes no focus with it (a Space would act on a row the user never chose).
TEST(RowPool, TheFocusStaysWithTheRowNotTheWidget) {
    Page page(1000);
    page.area.show();
    QApplication::setActiveWindow(&page.area);
    page.settle();
    for (QWidget* w : page.pool->made()) w->setFocusPolicy(Qt::StrongFocus);
    QWidget* chosen = page.pool->widget_of(1);
    ASSERT_NE(chosen, nullptr);
    chosen->setFocus();
    page.settle();
    ASSERT_EQ(QApplication::focusWidget(), chosen);

    // Bound again (a refresh of the same list): the focus is still on row 1.
    page.pool->set_count(1000);
    page.settle();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(page.pool->index_of(focus), 1);
    EXPECT_EQ(static_cast<QLabel*>(focus)->text(), QStringLiteral("row 1"));

    // Scrolled far on: whatever widget shows a row now, none holds the focus for another row.
    page.area.verticalScrollBar()->setValue(20 * 500);
    page.settle();
    for (QWidget* w : page.pool->made()) {
        const int k = page.pool->index_of(w);
        if (w->hasFocus()) {
            EXPECT_EQ(k, 1) << static_cast<QLabel*>(w)->text().toStdString();
        }
    }
}

// Long lists that hold widgets only for the rows near the view: how many widgets a long list
// keeps while the user scrolls through it, what each shows, and clicks on re-used widgets.
#include "window/row_pool.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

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
        if (page.pool->index_of(w) < 0) EXPECT_TRUE(w->isHidden());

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

// Long lists made a few rows at a time: what is made at once, what waits for the user to
// scroll, the order of the rows across their blocks, and a list replaced while it grows.
#include "window/row_feed.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace daza;

namespace {

// A scrolling list of the window's kind: a host in a scroll area, rows in blocks, a closing stretch.
struct List {
    QScrollArea area;
    QWidget* host = new QWidget;
    QVBoxLayout* lay = new QVBoxLayout(host);
    RowFeed* feed = new RowFeed(host);
    RowBlocks blocks{lay, 0, feed};
    int made = 0;

    List() {
        lay->setSpacing(0);
        lay->addStretch(1);
        area.setWidgetResizable(true);
        area.setWidget(host);
        area.resize(400, 300);
    }
    void start(int count, const QString& tag = QStringLiteral("row")) {
        feed->start(count, [this, tag](int k) -> QWidget* {
            ++made;
            auto* l = new QLabel(tag + QLatin1Char(' ') + QString::number(k), blocks.next_parent());
            l->setFixedHeight(20);
            blocks.add(l);
            return l;
        });
    }
    // Lets the feed take every step it wants to take now.
    void settle() {
        for (int i = 0; i < 200; ++i) QCoreApplication::processEvents();
    }
    void scroll_to_end() {
        for (int i = 0; i < 2000 && feed->built() < feed->count(); ++i) {
            area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
        }
    }
    QStringList texts() const {
        QStringList out;
        for (QWidget* w : laid_out_rows(lay))
            if (auto* l = qobject_cast<QLabel*>(w)) out << l->text();
        return out;
    }
};

QStringList numbered(const QString& tag, int n) {
    QStringList out;
    for (int i = 0; i < n; ++i) out << tag + QLatin1Char(' ') + QString::number(i);
    return out;
}

}  // namespace

TEST(RowFeed, AShownListMakesAFewScreensAndTheRestAsTheUserScrolls) {
    List list;
    list.area.show();
    list.start(10000);
    EXPECT_EQ(list.feed->built(), RowFeed::FIRST);
    list.settle();
    // 300 px of view, rows of 20 px: rows reach about a screen below the view, not the whole list.
    EXPECT_GE(list.feed->built(), 30);
    EXPECT_LT(list.feed->built(), 200);

    const int before = list.feed->built();
    list.area.verticalScrollBar()->setValue(list.area.verticalScrollBar()->maximum());
    list.settle();
    EXPECT_GT(list.feed->built(), before);

    list.scroll_to_end();
    EXPECT_EQ(list.feed->built(), 10000);
    EXPECT_EQ(list.made, 10000);
    EXPECT_EQ(list.texts(), numbered(QStringLiteral("row"), 10000));
    // Every block holds at most BLOCK_ROWS rows; the stretch stays last.
    int blocks = 0;
    for (int i = 0; i < list.lay->count(); ++i)
        if (QWidget* w = list.lay->itemAt(i)->widget(); is_row_block(w)) {
            ++blocks;
            EXPECT_LE(w->layout()->count(), RowBlocks::BLOCK_ROWS);
        }
    EXPECT_GE(blocks, (10000 + RowBlocks::BLOCK_ROWS - 1) / RowBlocks::BLOCK_ROWS);
    EXPECT_NE(list.lay->itemAt(list.lay->count() - 1)->spacerItem(), nullptr);
}

TEST(RowFeed, RowsAddedBelowLeaveTheViewWhereTheUserPutIt) {
    List list;
    list.area.show();
    list.start(5000);
    list.settle();
    QScrollBar* bar = list.area.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const int at = bar->value();
    const QString top_row = list.host->childAt(10, at + 1) ? qobject_cast<QLabel*>(list.host->childAt(10, at + 1))->text()
                                                           : QString();
    bar->setValue(bar->maximum());
    list.settle();
    bar->setValue(at);
    list.settle();
    EXPECT_EQ(bar->value(), at);
    ASSERT_FALSE(top_row.isEmpty());
    auto* now = qobject_cast<QLabel*>(list.host->childAt(10, bar->value() + 1));
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->text(), top_row);
}

TEST(RowFeed, AHiddenListWaitsUntilItIsShownAndAListWithoutScrollingIsMadeWhole) {
    List list;
    list.start(500);
    list.settle();
    EXPECT_EQ(list.feed->built(), RowFeed::FIRST);  // nobody sees it yet
    list.area.show();
    list.settle();
    EXPECT_GT(list.feed->built(), RowFeed::FIRST - 1);
    EXPECT_LT(list.feed->built(), 500);

    // Rows in a plain widget with no scroll area around it are all made, a step at a time.
    QWidget plain;
    auto* lay = new QVBoxLayout(&plain);
    auto* feed = new RowFeed(&plain);
    RowBlocks blocks(lay, 0, feed);
    int made = 0;
    plain.show();
    feed->start(300, [&](int k) -> QWidget* {
        ++made;
        auto* l = new QLabel(QString::number(k), blocks.next_parent());
        blocks.add(l);
        return l;
    });
    EXPECT_EQ(made, RowFeed::FIRST);
    for (int i = 0; i < 200 && made < 300; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(made, 300);
    EXPECT_EQ(laid_out_rows(lay).size(), 300);
}

TEST(RowFeed, ANewListStopsTheOldOneAndBuildToMakesRowsAtOnce) {
    List list;
    list.area.show();
    list.start(10000, QStringLiteral("old"));
    list.settle();
    // The caller empties the list and starts another: nothing of the old one is made after that.
    list.feed->stop();
    while (list.lay->count() > 0) {
        QLayoutItem* item = list.lay->takeAt(0);
        delete item->widget();
        delete item;
    }
    list.blocks.clear();
    list.lay->addStretch(1);
    list.start(100, QStringLiteral("new"));
    list.scroll_to_end();
    EXPECT_EQ(list.texts(), numbered(QStringLiteral("new"), 100));

    // A list started inside a step of the old one: the step ends there.
    List again;
    int old_made = 0;
    again.feed->start(1000, [&](int k) -> QWidget* {
        ++old_made;
        if (k == 5) again.start(3, QStringLiteral("fresh"));
        auto* l = new QLabel(QStringLiteral("stale"), again.blocks.next_parent());
        again.blocks.add(l);
        return l;
    });
    EXPECT_EQ(old_made, 6);
    again.feed->build_to(50);
    EXPECT_EQ(again.feed->built(), 3);
    QStringList fresh = again.texts();
    fresh.removeAll(QStringLiteral("stale"));
    EXPECT_EQ(fresh, numbered(QStringLiteral("fresh"), 3));

    List hidden;
    hidden.start(1000);
    hidden.feed->build_to(400);
    EXPECT_EQ(hidden.feed->built(), 400);
    hidden.feed->build_to(5000);
    EXPECT_EQ(hidden.feed->built(), 1000);
}

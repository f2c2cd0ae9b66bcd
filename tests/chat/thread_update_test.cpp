// The open thread at the page's polls: a book without new lines leaves the thread as it is
// (widgets and scroll), new lines show and the view follows them, and own bubbles keep to the
// right.
#include "page_fixture.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

using namespace daza::test;

namespace {

Json book_of(int lines, const QString& long_text = QString()) {
    Json book = {{"me", "ali"}, {"msgs", Json::array()}};
    for (int i = 1; i <= lines; ++i)
        book["msgs"].push_back({{"from", i % 2 ? "sara" : "ali"},
                                {"to", i % 2 ? "ali" : "sara"},
                                {"text", (i == 3 && !long_text.isEmpty() ? long_text : QString::number(i)).toStdString()},
                                {"at", i}});
    return book;
}

QStringList numbered(int from, int to) {
    QStringList out;
    for (int i = from; i <= to; ++i) out << QString::number(i);
    return out;
}

QList<QPointer<QWidget>> kept(QLayout* layout) {
    QList<QPointer<QWidget>> out;
    for (QWidget* w : widgets_of(layout)) out << w;
    return out;
}

}  // namespace

TEST_F(ChatPageTest, APollWithoutNewLinesLeavesTheThreadAndItsScroll) {
    sign_in("ali");
    activate();
    const QString long_text(4000, QLatin1Char('w'));
    page->peer = QStringLiteral("sara");
    page->take_book(book_of(60, long_text));
    QScrollBar* bar = page->thread_scroll->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([bar] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }, 30000));
    QStringList want = numbered(1, 60);
    want[2] = long_text;
    EXPECT_EQ(thread_lines(), want);

    // The reader scrolls up; a poll brings the same lines: nothing moves, nothing is rebuilt.
    bar->setValue(0);
    QTest::qWait(50);
    const QList<QPointer<QWidget>> before = kept(page->thread);
    page->take_book(book_of(60, long_text));
    QTest::qWait(200);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(bar->value(), 0);
    const QList<QWidget*> now = widgets_of(page->thread);
    ASSERT_EQ(now.size(), before.size());
    for (int i = 0; i < now.size(); ++i) EXPECT_EQ(now[i], before[i].data()) << i;
}

TEST_F(ChatPageTest, NewLinesShowAndTheThreadFollowsToTheNewest) {
    sign_in("ali");
    activate();
    page->peer = QStringLiteral("sara");
    page->take_book(book_of(60));
    QScrollBar* bar = page->thread_scroll->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([bar] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }, 30000));

    struct Step {
        int lines;       // the book's lines after the poll
        int first_kept;  // the line whose bubble is now at the top
    };
    // 61 lines: one more bubble; 83: the newest 80, so the three oldest go.
    for (const Step& s : {Step{61, 1}, Step{83, 4}}) {
        bar->setValue(0);
        page->take_book(book_of(s.lines));
        // The view has gone to the newest line, which sits on its sender's side.
        EXPECT_TRUE(QTest::qWaitFor([bar] { return bar->value() > 0 && bar->value() == bar->maximum(); }, 30000))
            << s.lines;
        const QList<QWidget*> now = widgets_of(page->thread);
        ASSERT_FALSE(now.isEmpty());
        QWidget* last = now.last();
        EXPECT_EQ(shown(last), QString::number(s.lines));
        EXPECT_EQ(bubble_at_right(last), s.lines % 2 == 0) << s.lines;
        // Every line is there, in order, for the reader who scrolls up.
        EXPECT_EQ(thread_lines(), numbered(s.first_kept, s.lines)) << s.lines;
    }

    // A line changed in between: the thread still reads in order, with the change.
    Json edited = book_of(83);
    edited["msgs"][50]["text"] = "changed";
    page->take_book(edited);
    QStringList want = numbered(4, 83);
    want[50 - 3] = QStringLiteral("changed");
    EXPECT_EQ(thread_lines(), want);
}

TEST_F(ChatPageTest, OwnBubblesSitAtTheRightInBothDirections) {
    sign_in("ali");
    for (const Qt::LayoutDirection dir : {Qt::LeftToRight, Qt::RightToLeft}) {
        page->setLayoutDirection(dir);
        activate();
        page->peer = dir == Qt::LeftToRight ? QStringLiteral("sara") : QStringLiteral("SARA");
        page->take_book(book_of(2));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QWidget*> rows = widgets_of(page->thread);
        ASSERT_EQ(rows.size(), 2);
        QLabel* theirs = rows[0]->findChild<QLabel*>();
        QLabel* mine = rows[1]->findChild<QLabel*>();
        ASSERT_TRUE(QTest::qWaitFor([&] { return mine->isVisible() && mine->width() > 0; }, 30000));
        const int middle = page->thread_host->width() / 2;
        const int mine_x = mine->mapTo(page->thread_host, QPoint(mine->width() / 2, 0)).x();
        const int theirs_x = theirs->mapTo(page->thread_host, QPoint(theirs->width() / 2, 0)).x();
        EXPECT_GT(mine_x, middle) << (dir == Qt::RightToLeft ? "right to left" : "left to right");
        EXPECT_LT(theirs_x, middle) << (dir == Qt::RightToLeft ? "right to left" : "left to right");
        page->hide();
    }
}

// Opening a thread of long messages shows its newest line, every time: the view follows its
// end while the rows are laid out and the long messages wrapped, however long that takes.
TEST_F(ChatPageTest, AThreadOfLongMessagesOpensAtItsNewestLineEveryTime) {
    sign_in("ali");
    activate();
    Json book = {{"me", "ali"}, {"msgs", Json::array()}};
    for (int i = 1; i <= 40; ++i) {
        const std::string text = (i == 40 ? std::string("newest ") : std::string()) + std::string(600 + i, 'w');
        for (const char* friend_name : {"sara", "reza"})
            book["msgs"].push_back({{"from", friend_name}, {"to", "ali"}, {"text", text}, {"at", i}});
    }
    QScrollBar* bar = page->thread_scroll->verticalScrollBar();
    QWidget* view = page->thread_scroll->viewport();
    auto newest_seen = [&] {
        const QList<QWidget*> rows = widgets_of(page->thread);
        if (rows.isEmpty() || bar->maximum() == 0) return false;
        QWidget* last = rows.last();
        const QRect on_view(last->mapTo(view, QPoint(0, 0)), last->size());
        // Its last line is inside the view.
        return view->rect().contains(QPoint(on_view.center().x(), on_view.bottom() - 2));
    };
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        page->peer = QString::fromLatin1(round % 2 ? "reza" : "sara");
        page->take_book(book);
        ASSERT_TRUE(QTest::qWaitFor(newest_seen, 30000));
        EXPECT_EQ(bar->value(), bar->maximum());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

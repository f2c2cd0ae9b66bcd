// The newest part of a long list, and the standard action button.
#include "pages_base/list_helpers.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

using namespace daza;

namespace {

// Both ends are included: numbers(21, 100) holds 100 - 21 + 1 = 80 values. `to` must not be below
// from - 1, since the count is cast to an unsigned size.
std::vector<int> numbers(int from, int to) {
    std::vector<int> v(static_cast<std::size_t>(to - from + 1));
    std::iota(v.begin(), v.end(), from);
    return v;
}

}  // namespace

TEST(LastItems, KeepsTheNewestInTheirOrder) {
    struct Case {
        const char* name;
        std::vector<int> items;
        int limit;
        std::vector<int> want;
    };
    // The rows walk the limit from both sides. With 100 items and a limit of 80, the first 20 go
    // and 21 to 100 stay in order; a limit of zero or less gives an empty list instead of the
    // whole one.
    const Case cases[] = {
        {"100 with the default limit", numbers(1, 100), 80, numbers(21, 100)},
        {"exactly the limit", numbers(1, 80), 80, numbers(1, 80)},
        {"one over drops only the first", numbers(1, 81), 80, numbers(2, 81)},
        {"fewer than the limit", numbers(1, 3), 80, numbers(1, 3)},
        {"empty", {}, 80, {}},
        {"zero limit gives nothing", numbers(1, 5), 0, {}},
        {"negative limit gives nothing", numbers(1, 5), -3, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(last_items(c.items, c.limit), c.want) << c.name;
    EXPECT_EQ(last_items(numbers(1, 100)), numbers(21, 100)) << "default limit is 80";
}

// Writing to the result must not reach the source, for a std::vector as well as for a QList, whose
// copies share their data until one is changed.
TEST(LastItems, ResultIsAFreshListAndTheInputStays) {
    std::vector<int> items = numbers(1, 90);
    std::vector<int> got = last_items(items);
    got[0] = -1;
    got.push_back(7);
    EXPECT_EQ(items, numbers(1, 90));

    QList<QString> list{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    QList<QString> tail = last_items(list, 2);
    EXPECT_EQ(tail, (QList<QString>{QStringLiteral("b"), QStringLiteral("c")}));
    tail[0] = QStringLiteral("x");
    EXPECT_EQ(list.at(1), QStringLiteral("b"));
    EXPECT_TRUE(last_items(QList<QString>{}).isEmpty());
}

TEST(ActionButton, CaptionCursorAndFixedHeight) {
    // The button comes back without a parent, so the caller owns it until a layout or parent takes
    // it.
    std::unique_ptr<QPushButton> b(_btn(QStringLiteral("Group")));
    EXPECT_EQ(b->text(), QStringLiteral("Group"));
    EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(b->parent(), nullptr);
    EXPECT_TRUE(b->objectName().isEmpty());
    EXPECT_TRUE(b->styleSheet().isEmpty());
    EXPECT_TRUE(b->toolTip().isEmpty());

    // An ampersand is shown as typed, not taken as a shortcut mark.
    std::unique_ptr<QPushButton> amp(_btn(QStringLiteral("Tom & Jerry")));
    // Qt takes a single ampersand in a button's text as a shortcut mark and draws a doubled one as
    // one, so text() holds the doubled form.
    EXPECT_EQ(amp->text(), QStringLiteral("Tom && Jerry"));
}

TEST(ActionButton, StaysThirtyFourPixelsHighWhateverTheRoom) {
    for (int room : {10, 34, 300}) {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        QPushButton* b = _btn(QStringLiteral("Send"));
        // Adding the button to the layout makes `host` its parent, which deletes it at the end of
        // each round.
        layout->addWidget(b);
        host.resize(200, room);
        host.show();
        // Lays the widgets out now, so the height can be read without waiting for the event loop.
        layout->activate();
        EXPECT_EQ(b->height(), 34) << "room " << room;
    }
}

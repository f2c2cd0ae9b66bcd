#include "base/rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using daza::Json;
using daza::limited_rows;

namespace {

Json numbers(int n) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i) list.push_back(i);
    return list;
}

TEST(LimitedRows, TakesTheFirstEntriesAndCountsTheRest) {
    struct Case {
        const char* name;
        Json list;
        std::size_t max;
        std::size_t rows;
        std::size_t more;
    };
    const std::vector<Case> cases = {
        {"empty list", Json::array(), 3, 0, 0},
        {"under the limit", numbers(2), 3, 2, 0},
        {"at the limit", numbers(3), 3, 3, 0},
        {"one past", numbers(4), 3, 3, 1},
        {"330,000 friends", numbers(330000), daza::SERVICE_ROWS_MAX, daza::SERVICE_ROWS_MAX,
         330000 - daza::SERVICE_ROWS_MAX},
        {"a limit of none", numbers(5), 0, 0, 5},
        {"an object is no list", Json{{"a", 1}, {"b", 2}}, 3, 0, 0},
        {"a text is no list", Json("abc"), 3, 0, 0},
        {"null", Json(), 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const daza::LimitedRows got = limited_rows(c.list, c.max);
        ASSERT_EQ(got.rows.size(), c.rows);
        EXPECT_EQ(got.more, c.more);
        for (std::size_t i = 0; i < got.rows.size(); ++i) EXPECT_EQ(*got.rows[i], c.list[i]);
    }
    EXPECT_TRUE(limited_rows(nullptr).rows.empty());
    EXPECT_EQ(limited_rows(nullptr).more, 0u);
}

TEST(LimitedRows, AListCutAtItsReaderKeepsItsCountBesideIt) {
    struct Case {
        const char* name;
        Json list;
        std::size_t max;
        Json kept;        // what obj["friends"] holds
        Json more;        // obj["friends_more"], null when absent
        std::size_t total;  // rows_total, as a page counts the friends
    };
    const std::vector<Case> cases = {
        {"under the limit", numbers(2), 3, numbers(2), Json(), 2},
        {"at the limit", numbers(3), 3, numbers(3), Json(), 3},
        {"past the limit", numbers(10), 3, numbers(3), 7u, 10},
        {"no list", Json("x"), 3, Json("x"), Json(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A count from an earlier cut never stays beside a new list.
        Json obj = {{"friends_more", 99u}};
        daza::keep_limited(obj, "friends", c.list, c.max);
        EXPECT_EQ(obj["friends"], c.kept);
        EXPECT_EQ(obj.contains("friends_more") ? obj["friends_more"] : Json(), c.more);
        EXPECT_EQ(daza::rows_total(obj, "friends"), c.total);
        // Read again with the same limit: the same rows, and the count of the whole list.
        const daza::LimitedRows again = daza::limited_rows_of(obj, "friends", c.max);
        EXPECT_EQ(again.rows.size(), c.kept.is_array() ? c.kept.size() : 0u);
        EXPECT_EQ(again.more, c.list.is_array() ? c.total - again.rows.size() : 0u);
    }
    // A book read whole, never cut, counts its own list; a count without a list is nothing.
    EXPECT_EQ(daza::limited_rows_of(Json{{"rooms", numbers(250)}}, "rooms").more, 50u);
    EXPECT_EQ(daza::rows_total(Json{{"rooms_more", 5u}}, "rooms"), 0u);
    EXPECT_EQ(daza::rows_total(Json::array(), "rooms"), 0u);
}

}  // namespace

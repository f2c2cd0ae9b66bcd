/*
 * Checks how a JSON list is cut to a limit and how its full length is told. One table runs
 * limited_rows, whose result points at the first entries of the list and counts those left over;
 * the other runs rows_total, which adds a stored "_more" number to the entries still kept. A value
 * that is no list gives zero in both.
 */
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
        // Fatal on a mismatch, because the loop below uses this size to index c.list.
        ASSERT_EQ(got.rows.size(), c.rows);
        EXPECT_EQ(got.more, c.more);
        for (std::size_t i = 0; i < got.rows.size(); ++i) EXPECT_EQ(*got.rows[i], c.list[i]);
    }
    // A null pointer counts as an empty list.
    EXPECT_TRUE(limited_rows(nullptr).rows.empty());
    EXPECT_EQ(limited_rows(nullptr).more, 0u);
}

TEST(LimitedRows, AListCutWhereItIsKeptCountsTheWholeList) {
    struct Case {
        const char* name;
        Json obj;
        std::size_t total;  // rows_total, as a page counts the friends
    };
    const std::vector<Case> cases = {
        {"kept whole", Json{{"friends", numbers(3)}}, 3},
        {"cut, with its count beside it", Json{{"friends", numbers(3)}, {"friends_more", 7u}}, 10},
        {"a count that is no count", Json{{"friends", numbers(3)}, {"friends_more", "7"}}, 3},
        {"a count without a list", Json{{"friends_more", 5u}}, 0},
        {"no list", Json{{"friends", "x"}}, 0},
        {"not an object", Json::array(), 0},
    };
    // The cut list gives 3 kept + 7 beside it = 10. The text "7" is ignored, which leaves 3, and a
    // count without its list gives 0, not 5.
    for (const Case& c : cases) EXPECT_EQ(daza::rows_total(c.obj, "friends"), c.total) << c.name;
}

}  // namespace

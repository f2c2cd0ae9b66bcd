#pragma once
// Lists from the service, read with a row limit: a page never builds more rows than a
// person scrolls through, however long the list that came, and says how many it left out.

#include "base/json.h"

#include <cstddef>
#include <vector>

namespace daza {

// The most entries read from one list of the service.
inline constexpr std::size_t SERVICE_ROWS_MAX = 200;

struct LimitedRows {
    std::vector<const Json*> rows;  // the first entries, in the list's order, of any kind
    std::size_t more = 0;           // the entries past the limit, counted and not read
};

// The first `max` entries of `list` and the count of the rest; nothing for no list or a
// value that is not one. The entries point into `list`, which must outlive the result.
LimitedRows limited_rows(const Json* list, std::size_t max = SERVICE_ROWS_MAX);
LimitedRows limited_rows(const Json& list, std::size_t max = SERVICE_ROWS_MAX);

}  // namespace daza

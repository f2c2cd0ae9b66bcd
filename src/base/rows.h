#pragma once
// The first entries of a list and the count of the rest. A list the user owns reaches its page
// whole (pooled rows make its length cost nothing on screen); these serve the few places that
// keep only a head of a list: a list whose own rule shows its first entries, and the bounded
// summary the session file keeps, whose count stays beside it.

#include "base/json.h"

#include <cstddef>
#include <string>
#include <vector>

namespace daza {

// The most entries of a list kept where only a head is kept (the session's summary).
inline constexpr std::size_t SERVICE_ROWS_MAX = 200;

struct LimitedRows {
    std::vector<const Json*> rows;  // the first entries, in the list's order, of any kind
    std::size_t more = 0;           // the entries past the limit, counted and not read
};

// The first `max` entries of `list` and the count of the rest; nothing for no list or a
// value that is not one. The entries point into `list`, which must outlive the result.
LimitedRows limited_rows(const Json* list, std::size_t max = SERVICE_ROWS_MAX);
LimitedRows limited_rows(const Json& list, std::size_t max = SERVICE_ROWS_MAX);

// A list cut where it is kept keeps its count beside it: obj["<key>_more"] holds how many
// entries were left out.
std::string rows_more_key(const char* key);
// How many entries the list obj[key] had when the service sent it: its size and the count
// kept beside it; 0 when obj[key] is no list.
std::size_t rows_total(const Json& obj, const char* key);

}  // namespace daza

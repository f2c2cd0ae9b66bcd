#include "base/rows.h"

#include <algorithm>

namespace daza {

LimitedRows limited_rows(const Json* list, std::size_t max) {
    LimitedRows out;
    if (!list || !list->is_array()) return out;
    const std::size_t take = std::min(list->size(), max);
    out.rows.reserve(take);
    for (std::size_t i = 0; i < take; ++i) out.rows.push_back(&(*list)[i]);
    out.more = list->size() - take;
    return out;
}

LimitedRows limited_rows(const Json& list, std::size_t max) { return limited_rows(&list, max); }

}  // namespace daza

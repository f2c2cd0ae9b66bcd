/*
 * Cuts a JSON list to pointers at its first entries, and adds a kept leftover count back to
 * recover the full length.
 */
#include "base/rows.h"

#include <algorithm>

namespace daza {

LimitedRows limited_rows(const Json* list, std::size_t max) {
    LimitedRows out;
    if (!list || !list->is_array()) return out;
    const std::size_t take = std::min(list->size(), max);
    out.rows.reserve(take);
    for (std::size_t i = 0; i < take; ++i) out.rows.push_back(&(*list)[i]);
    // With 250 entries and a max of 200, take is 200 and more is 50.
    out.more = list->size() - take;
    return out;
}

LimitedRows limited_rows(const Json& list, std::size_t max) { return limited_rows(&list, max); }

namespace {

// The count kept beside obj[key]; 0 when there is none or it is not a count.
std::size_t kept_more(const Json& obj, const char* key) {
    const Json* v = member(obj, rows_more_key(key));
    // A negative, real or signed-stored number reads as 0, so the count must be stored from an
    // unsigned type.
    return v && v->is_number_unsigned() ? v->get<std::size_t>() : 0;
}

}  // namespace

std::string rows_more_key(const char* key) { return std::string(key) + "_more"; }

std::size_t rows_total(const Json& obj, const char* key) {
    const Json* list = obj.is_object() ? member(obj, key) : nullptr;
    if (!list || !list->is_array()) return 0;
    return list->size() + kept_more(obj, key);
}

}  // namespace daza

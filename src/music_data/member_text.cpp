/*
 * Picks the first set member among several keys, in the caller's order of preference, as text.
 */
#include "music_data/member_text.h"

namespace daza {

QString first_set(const Json& obj, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const Json* v = member(obj, key);
        if (truthy(v)) return QString::fromStdString(text_form(*v));
    }
    return {};
}

}  // namespace daza

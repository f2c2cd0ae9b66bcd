#include "vpn_page/vpn_page_parts.h"

#include "base/text.h"
#include "window/job.h"

namespace daza::vpn_page_parts {

// The texts of a JSON list (other entries are passed over).
QStringList texts_of(const Json* list) {
    QStringList out;
    if (!list || !list->is_array()) return out;
    for (const Json& v : *list)
        if (v.is_string()) out << qs(v.get<std::string>());
    return out;
}

// A reply as a job result: {"code": status, "body": payload or null}.
QVariant reply_value(const Reply& r) { return json_value(Json{{"code", r.status}, {"body", r.payload.value_or(Json())}}); }

}  // namespace daza::vpn_page_parts

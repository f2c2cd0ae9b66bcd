/*
 * Packs a reply into a two-element JSON array and unpacks it again; a missing payload travels as
 * null, so a null one returns missing.
 */
#include "account/reply_pair.h"

#include "window/job.h"

namespace daza {

QVariant pair_value(const Reply& reply) {
    return json_value(Json::array({reply.status, reply.payload ? *reply.payload : Json()}));
}

Reply reply_of(const QVariant& value) {
    const Json j = json_of(value);
    Reply r;
    if (!j.is_array() || j.size() != 2) return r;
    if (j[0].is_number_integer()) r.status = j[0].get<int>();
    if (!j[1].is_null()) r.payload = j[1];
    return r;
}

}  // namespace daza

#pragma once
// What the VPN page's files share: reading a list of links and carrying a service reply
// through a job.

#include "base/json.h"
#include "transport/http.h"

#include <QStringList>
#include <QVariant>

namespace daza::vpn_page_parts {

// The texts of a JSON list (other entries are passed over).
QStringList texts_of(const Json* list);

// A reply as a job result: {"code": status, "body": payload or null}.
QVariant reply_value(const Reply& r);

}  // namespace daza::vpn_page_parts

#pragma once
// A service reply carried through a job's result: (status, payload) as a JSON pair.
// Anything that is not such a pair reads as status 0 without a payload.

#include "transport/http.h"

#include <QVariant>

namespace daza {

QVariant pair_value(const Reply& reply);
Reply reply_of(const QVariant& value);

}  // namespace daza

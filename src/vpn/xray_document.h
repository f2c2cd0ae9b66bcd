#pragma once
// The core's configuration document built around one outbound.

#include "base/json.h"

namespace daza {

// The whole configuration: local SOCKS and HTTP inbounds, the outbound tagged "proxy",
// then "direct" and "block"; private addresses go direct. The outbound is not changed.
Json _document(const Json& outbound);

// Takes the private "_fragment" record out of the first outbound and, when there was
// one, puts the fragmenting outbound right behind it. Changes `body` in place.
Json& _apply_fragment(Json& body);

}  // namespace daza

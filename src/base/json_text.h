#pragma once
// Texts of JSON values cut for a line of the window: a service text of megabytes is decoded
// no further than the line keeps.

#include "base/json.h"

#include <QString>

namespace daza {

// The first n characters of text_form(v), counted as first_chars counts them. Of a long
// string only the bytes that many characters can take are decoded.
QString text_head(const Json& v, int n);

}  // namespace daza

#pragma once
// Texts of JSON values cut for a line of the window: a service text of megabytes is decoded
// no further than the line keeps.

#include "base/json.h"

#include <QString>

namespace daza {

// The first n characters of text_form(v), counted as first_chars counts them. Of a long
// string only the bytes that many characters can take are decoded.
QString text_head(const Json& v, int n);

// The same text as a label shows it: its first n characters, and "…" after them when the
// text goes on. Decodes no more of a long string than text_head does.
QString shown_head(const Json& v, int n);

}  // namespace daza

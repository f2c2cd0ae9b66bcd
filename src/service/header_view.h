#pragma once
// Flat views of service replies: the plain fields of a reply and the header numbers
// merged from the account sync.

#include <cstdint>

#include "base/json.h"

namespace daza {

// Scalars are strings, numbers, booleans and null.
bool is_scalar(const Json& v);

// True when the field name, lower-cased, names a secret or bulky field.
bool is_secret_field(const std::string& name);

// The scalar fields of a reply object, minus the secret ones, in the reply's order.
Json _scalars(const Json& payload);

// _scalars of the reply, updated by _scalars of its nested groups "account", "fields",
// "user", "progress" and "wallet" (later groups win). Empty unless payload is an object.
Json _merge_scalars(const Json& payload);

// The header numbers from the bundle's pulse, snapshot and progress (later sources win;
// an empty value never erases an earlier one).
Json header_view(const Json& bundle);

// A whole-number reading of a value: numbers directly, texts as decimal numbers
// (blanks around allowed), cut toward zero. No reading (or one outside 64 bits) gives dflt.
std::int64_t _num(const Json& value, std::int64_t dflt = 0);

}  // namespace daza

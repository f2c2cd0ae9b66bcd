#pragma once
// The one JSON value type of the program and its exact written forms.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace daza {

using Json = nlohmann::ordered_json;

// Indented form of session.json: two spaces, ": " after keys, non-ASCII raw,
// CR LF line ends, no final line break.
std::string dump_session(const Json& v);

// One-line form: ", " between members, ": " after keys. With ascii=true every
// character outside ASCII is written as a \u escape (surrogate pairs above the BMP);
// with ascii=false UTF-8 is written raw.
std::string dump_line(const Json& v, bool ascii = true);

// Deepest nesting of arrays and objects taken from outside (a reply, a feed, a mirror):
// far above any real document, far below what a small thread stack survives when a value
// is copied or written out.
constexpr int JSON_MAX_DEPTH = 128;
// The program's own files (the session) keep replies a few levels down inside them.
constexpr int JSON_FILE_DEPTH = 2 * JSON_MAX_DEPTH;

// Strict reader: a leading byte-order mark, invalid UTF-8, invalid JSON, anything after
// the value but white space (a NUL byte included) or arrays and objects nested deeper
// than max_depth give no value. The depth is checked before anything is built, without
// recursion, so no input can exhaust the stack. Every member of an object is kept, in the
// order read; a name given twice keeps its first place and its last value. An object of
// n members is read in about n log n steps.
std::optional<Json> parse_strict(std::string_view bytes, int max_depth = JSON_MAX_DEPTH);

// True when the arrays and objects of a JSON text (strings skipped) nest at most
// max_depth deep. Looks at brackets only: the text need not be valid JSON.
bool nesting_within(std::string_view bytes, int max_depth);

// Truthiness: false for null, false, 0, 0.0, "", [] and {}; true for everything else.
bool truthy(const Json& v);
// Pointer form: a missing member counts as not set.
bool truthy(const Json* v);
// Exactly the JSON value true / false.
bool is_true(const Json& v);
bool is_false(const Json& v);

// Member lookup that never inserts: the member's address, or nullptr.
const Json* member(const Json& obj, std::string_view key);

// Text of a member when it is a JSON string, else the fallback.
std::string str_of(const Json& obj, std::string_view key, const std::string& fallback = {});

// The text form of a value: a text unchanged; an integer in decimal digits; a real in
// its shortest round-trip form with at least one digit after the point ("12.0"),
// exponent form at magnitude >= 1e16 or below 1e-4 ("1e+16", "1e-05"); true/false as
// "True"/"False"; null as "None"; arrays and objects in the one-line form with raw UTF-8.
std::string text_form(const Json& v);

// The real text form used by text_form.
std::string real_text(double x);

}  // namespace daza

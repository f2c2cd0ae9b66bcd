#pragma once
// Compares two JSON values member by member, key order included, and names the first
// place where they part.

#include "base/json.h"

#include <string>

namespace daza::test {

inline std::string first_difference(const Json& want, const Json& got, const std::string& at = "$") {
    // Integers compare by value whether signed or not; an integer never equals a real.
    if (want.is_number_integer() && got.is_number_integer())
        return want == got ? std::string() : at + ": want " + dump_line(want) + ", got " + dump_line(got);
    if (want.type() != got.type()) return at + ": want " + dump_line(want) + ", got " + dump_line(got);
    if (want.is_object()) {
        auto w = want.begin();
        auto g = got.begin();
        for (; w != want.end() && g != got.end(); ++w, ++g) {
            if (w.key() != g.key()) return at + ": member \"" + w.key() + "\" expected where \"" + g.key() + "\" is";
            const std::string d = first_difference(w.value(), g.value(), at + "." + w.key());
            if (!d.empty()) return d;
        }
        if (w != want.end()) return at + ": missing member \"" + w.key() + "\"";
        if (g != got.end()) return at + ": extra member \"" + g.key() + "\"";
        return {};
    }
    if (want.is_array()) {
        if (want.size() != got.size())
            return at + ": " + std::to_string(want.size()) + " items expected, got " + std::to_string(got.size());
        for (size_t i = 0; i < want.size(); ++i) {
            const std::string d = first_difference(want[i], got[i], at + "[" + std::to_string(i) + "]");
            if (!d.empty()) return d;
        }
        return {};
    }
    if (want != got) return at + ": want " + dump_line(want) + ", got " + dump_line(got);
    return {};
}

}  // namespace daza::test

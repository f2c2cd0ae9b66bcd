#pragma once
// Amounts as the service may send them (a price, a balance, gold) and what a page shows for
// each in English: the whole amount in digits, or nothing at all for a value that is no
// amount. Every place that shows a received amount runs this one table.

#include "base/json.h"

#include <limits>
#include <vector>

namespace daza::test {

struct AmountCase {
    const char* name;
    Json value;
    const char* shown;  // nullptr: the amount is left out
};

inline std::vector<AmountCase> amount_cases() {
    return {
        {"whole number", Json(120), "120"},
        {"zero", Json(0), "0"},
        {"whole number with a point", Json(120.0), "120"},
        {"fraction is cut", Json(12.7), "12"},
        {"exponent number", Json(12e3), "12000"},
        {"text", Json("120"), "120"},
        {"text with blanks", Json(" 120 "), "120"},
        {"text with a fraction", Json("90000.7"), "90000"},
        {"text with an exponent", Json("12e3"), "12000"},
        {"grouped text", Json("120,000"), "120000"},
        {"Persian digits grouped", Json(u8"۱۲۰٬۰۰۰"), "120000"},
        {"Arabic-Indic digits", Json(u8"١٢٠"), "120"},
        {"the largest amount", Json(1000000000000000LL), "1000000000000000"},
        {"huge exponent", Json(1e30), nullptr},
        {"huge exponent as text", Json("1e30"), nullptr},
        {"largest 64-bit number", Json(std::numeric_limits<std::int64_t>::max()), nullptr},
        {"largest 64-bit number as text", Json("9223372036854775807"), nullptr},
        {"past the largest amount", Json(1000000000000001LL), nullptr},
        {"negative", Json(-5), nullptr},
        {"negative text", Json("-5"), nullptr},
        {"word", Json("lots"), nullptr},
        {"amount with a unit", Json("120 gold"), nullptr},
        {"true", Json(true), nullptr},
        {"list", Json::array({1}), nullptr},
    };
}

}  // namespace daza::test

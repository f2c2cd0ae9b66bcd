/*
 * Turns a received amount into display text: received_amount parses and filters the value, and
 * fa_digits renders the integer.
 */
#include "lang/amounts.h"

#include "base/values.h"
#include "lang/i18n.h"

#include <optional>

namespace daza {

QString amount_text(const Json* value) {
    const std::optional<std::int64_t> n = received_amount(value);
    return n ? fa_digits(*n) : QString();
}

QString amount_text(const Json& value) { return amount_text(&value); }

}  // namespace daza

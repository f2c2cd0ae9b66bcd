#pragma once
// Amounts the service sent, as the interface shows them.

#include "base/json.h"

#include <QString>

namespace daza {

// An amount the service sent (a price, a balance, gold, coins), shown as a whole number in the
// interface's digits: "120000.0", "12e3" or "۱۲۰٬۰۰۰" read as received_amount (base/values.h)
// reads them. The empty text when the value is no sane amount (1e30, a negative, a word, a
// number past AMOUNT_MAX): the caller then leaves the amount out rather than showing it raw.
QString amount_text(const Json* value);
QString amount_text(const Json& value);

}  // namespace daza

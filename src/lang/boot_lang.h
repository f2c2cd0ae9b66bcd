#pragma once
// The interface language the program starts with.

#include "base/json.h"

#include <QString>
#include <Qt>

#include <optional>

namespace daza {

// The session's "lang" when it is exactly "fa" or "en"; no value otherwise (the
// language then stays as it is, Persian by default).
std::optional<QString> boot_lang(const Json& saved);

// Right to left for Persian, left to right for anything else.
Qt::LayoutDirection direction_for(const QString& lang);

}  // namespace daza

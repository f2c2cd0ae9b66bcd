#pragma once
// The reply convention: the user-facing message of a failed reply and the automatic sign-out.

#include "base/json.h"

#include <QString>

#include <functional>
#include <optional>

namespace daza {

// The most characters of a text from outside that a label shows: enough for any message a
// person reads through; a longer one is cut there and ends in an ellipsis.
inline constexpr int SHOWN_TEXT_MAX = 300;

// The text cut to `max` characters (never inside a surrogate pair), with "…" after a cut.
QString shown_text(const QString& text, int max = SHOWN_TEXT_MAX);

// The message of a failed reply, cut to SHOWN_TEXT_MAX characters.
QString detail_of(const std::optional<Json>& payload);
QString detail_of(const Json& payload);

// Fires the sign-out hook when a refused reply says the token is no longer accepted. The
// hook learns which token the request carried (the body's "key").
void _maybe_drop(int code, const QString& url, const std::optional<Json>& body,
                 const std::optional<Json>& payload = std::nullopt);

// The hook the service client installs; empty to remove it. It gets the token the refused
// request carried, so that a late refusal of a token given up since ends nothing.
void set_token_drop(std::function<void(const QString& token)> hook);
// The same for a hook that does not ask which token it was.
void set_auth_drop(std::function<void()> hook);

}  // namespace daza

#pragma once
// The sign-in token's stored form: protected for the current user, as Base64 text.

#include <QString>

#include <stdexcept>

namespace daza {

// The stored text could not be turned back into a token (not sealed for this user,
// damaged, or not UTF-8).
class ProtectError : public std::runtime_error {
public:
    ProtectError() : std::runtime_error("dpapi") {}
};

// The stored form of `text`, protected afresh (two calls give two different texts);
// the empty text for an empty token or when the system refuses.
QString _protect(const QString& text);

// The token behind a stored form; the empty text when the stored form decodes to no
// bytes. Throws std::invalid_argument when it is not Base64 and ProtectError when it
// cannot be opened.
QString _unprotect(const QString& text);

}  // namespace daza

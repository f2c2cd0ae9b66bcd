#pragma once
// Small readers the feed files share.

#include "base/json.h"
#include "transport/http.h"

#include <QString>

#include <optional>

namespace daza::daily {

// A public service's origin: the override variable when it names this machine, else
// the built-in public host.
QString origin_or_override(const char* variable, const QString& fallback);

// A GET of a public feed. A lost network and a reply that breaks HTTP (cut short, a
// malformed status line) are the same to a feed: no value, and the user-facing network
// text in `why` when asked for. Error statuses are replies. Besides the idle `timeout`, the
// whole request ends after public_total() seconds: a feed that drips is a lost network.
std::optional<TextReply> public_get(const QString& url, const Headers& headers, double timeout,
                                    QString* why = nullptr);

// A reply value read as a real: numbers (true/false as 1/0) and texts holding a decimal
// numeral; no value for anything else or for a value that is not finite.
std::optional<double> real_of(const Json& v);
// A reply value read as a whole number: an integer, a real cut toward zero, true/false,
// or a text holding an integer numeral; no value for anything else.
std::optional<long long> integer_of(const Json& v);
// Member text: a text as it stands, any other present value in its text form, empty when
// the member counts as missing.
QString text_of(const Json& obj, const char* key);
// The same text trimmed and cut for one line of the window ("…" after a cut): of a text of
// megabytes only the head is decoded.
QString shown_of(const Json& obj, const char* key);

}  // namespace daza::daily

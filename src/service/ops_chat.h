#pragma once
// Friends, direct messages, rooms, stories, chat media and calls.

#include <QString>

#include "service/ops_table.h"

namespace daza {

// The name a chat book gives one friend entry: the entry itself when it is a text, else its
// "username" (its "name" when that is empty), trimmed; empty when it has none.
QString friend_name(const Json& entry);

// The friends overview (the chat book), whole; throws DazaError on any failure.
Json friends_list(const DazaApi& api);
// The overview with one direct thread; throws DazaError on any failure.
Json friends_thread(const DazaApi& api, const QString& peer);
// One direct message (trimmed, at most 4000 characters); throws DazaError when refused.
void friends_send(const DazaApi& api, const QString& peer, const Text& text);

// The chat's other requests: "op" first, then extra in its own order ("op" in extra
// replaces the given one in place). The reply pair comes back whatever the status.
Reply friends_op(const DazaApi& api, const Text& op, const Json& extra = Json());
Reply stories(const DazaApi& api, const Text& op, const Json& extra = Json());
// Chat media and calls: the caller's fields alone ("op" among them).
Reply chat_media(const DazaApi& api, const Json& extra = Json());

// A fresh client message id: 24 lower-case hexadecimal digits.
QString new_cid();

}  // namespace daza

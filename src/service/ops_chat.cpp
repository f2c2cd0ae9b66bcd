/*
 * Sends the chat requests in two styles. The list, thread and message functions judge the reply
 * here and turn a failure into a DazaError through refuse, while friends_op, stories and
 * chat_media return the reply for the caller to judge. A thread is the list request with a peer
 * added, so both end in book_or_throw.
 */
#include "service/ops_chat.h"

#include <QUuid>

#include "base/text.h"
#include "transport/data_dir.h"
#include "transport/errors.h"
#include "transport/reply.h"

namespace daza {

namespace {

// The service's own message, else the fixed sentence with the status.
[[noreturn]] void refuse(const Reply& r, const char* lead) {
    QString text = detail_of(r.payload);
    // The lead must end with an open bracket, which is closed here: "Chat did not open (" and
    // status 500 give "Chat did not open (500)."
    if (text.isEmpty()) text = QLatin1String(lead) + QString::number(r.status) + QStringLiteral(").");
    throw DazaError(text);
}

// Taken by value so the payload can be moved out instead of copying a whole book. A good status
// with a body that is not an object is refused too.
Json book_or_throw(Reply r) {
    // Taken whole: the reply's byte cap bounds it, and every friend and room in it is the user's.
    if (r.ok() && r.payload && r.payload->is_object()) return std::move(*r.payload);
    refuse(r, "Chat did not open (");
}

// "op" first, then every extra item; an extra "op" keeps the first place.
Json op_then(const Text& op, const Json& extra) {
    Json fields = Json::object();
    fields["op"] = json_text(op);
    if (extra.is_object())
        for (auto it = extra.begin(); it != extra.end(); ++it) fields[it.key()] = it.value();
    return fields;
}

}  // namespace

QString friend_name(const Json& entry) {
    if (entry.is_string()) return trim_ws(qs(entry.get<std::string>()));
    if (!entry.is_object()) return {};
    const Json* user = member(entry, "username");
    // An empty "username" counts as missing: {"username": "", "name": " kit "} gives "kit".
    const Json* name = truthy(user) ? user : member(entry, "name");
    return truthy(name) ? trim_ws(qs(text_form(*name))) : QString();
}

QString new_cid() {
    // Id128 is the form without braces or dashes, 32 hexadecimal digits, of which the first 24 are
    // kept.
    return QUuid::createUuid().toString(QUuid::Id128).left(24).toLower();
}

Json friends_list(const DazaApi& api) {
    Json fields = Json::object();
    fields["op"] = "list";
    return book_or_throw(send(api, ops::FRIENDS_CHAT, fields));
}

Json friends_thread(const DazaApi& api, const QString& peer) {
    Json fields = Json::object();
    fields["op"] = "list";
    fields["peer"] = ss(peer);
    fields["username"] = ss(peer);
    return book_or_throw(send(api, ops::FRIENDS_CHAT, fields));
}

void friends_send(const DazaApi& api, const QString& peer, const Text& text) {
    Json fields = Json::object();
    fields["op"] = "msg";
    fields["username"] = ss(peer);
    fields["peer"] = ss(peer);
    fields["text"] = ss(first_chars(trim_ws(text_or_empty(text)), 4000));
    fields["reply"] = "";
    // Made anew on each call, so sending the same text again carries a different id.
    fields["cid"] = ss(new_cid());
    const Reply r = send(api, ops::FRIENDS_CHAT, fields);
    // Only the status is judged; the body of an accepted message is not read.
    if (!r.ok()) refuse(r, "The message stayed here (");
    log(QStringLiteral("WRITTEN — chat: sent"));
}

Reply friends_op(const DazaApi& api, const Text& op, const Json& extra) {
    return send(api, ops::FRIENDS_CHAT, op_then(op, extra));
}

Reply stories(const DazaApi& api, const Text& op, const Json& extra) {
    return send(api, ops::STORIES, op_then(op, extra));
}

Reply chat_media(const DazaApi& api, const Json& extra) {
    return send(api, ops::CHAT_MEDIA, extra.is_object() ? extra : Json::object());
}

}  // namespace daza

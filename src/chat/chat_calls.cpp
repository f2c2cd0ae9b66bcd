// Calls from the chat page: the Call button and the incoming-call watch.
#include "chat/chat_page.h"

#include "chat/call_dialog.h"
#include "chat/chat_book.h"

#include "service/daza_api.h"
#include "service/ops_chat.h"
#include "lang/i18n.h"
#include "window/job.h"

#include <QPointer>

namespace daza {

void ChatPage::_call() {
    if (!daza->api().signed_in()) {
        daza->show_gate();
        return;
    }
    if (peer.isEmpty()) {
        _bad(t("pick_friend"));
        return;
    }
    // The dialog deletes itself once finished, so a plain pointer could be left dangling after
    // run_dialog; the QPointer turns null instead.
    QPointer<CallDialog> dialog = new CallDialog(daza, window(), peer);
    run_dialog(*dialog);
}

void ChatPage::_peek_call() {
    if (_call_open || !daza->api().signed_in()) return;
    DazaApi* api = &daza->api();
    daza->_start_for_account(
        [api](const Job::Emit&) {
            const Reply r = chat_media(*api, Json{{"op", "call_poll"}});
            Json out = Json::object();
            out["code"] = r.status;
            // A reply without a payload travels as null, which the object check in the result
            // handler then turns away.
            out["body"] = r.payload ? *r.payload : Json();
            return json_value(out);
        },
        [this](const QVariant& result) {
            const Json pair = json_of(result);
            const Json* code = pair.is_object() ? member(pair, "code") : nullptr;
            // A missing or odd code becomes 0 and fails the 2xx test below.
            const int status = code && code->is_number_integer() ? code->get<int>() : 0;
            const Json* body = pair.is_object() ? member(pair, "body") : nullptr;
            // The flag is tested again because an earlier poll's reply may have opened a dialog
            // while this request was under way.
            if (status < 200 || status > 299 || !body || !body->is_object() || _call_open) return;
            const QString me = _own_name();
            const Json* calls = member(*body, "calls");
            if (!calls || !calls->is_array()) return;
            for (const Json& entry : *calls) {
                if (!entry.is_object()) continue;
                if (chat::text_of(entry, "state") != QLatin1String("ring")) continue;
                if (chat::text_of(entry, "to").toLower() != me) continue;
                // Set before the dialog shows and cleared when it finishes, so later polls open no
                // second incoming dialog meanwhile. The loop stops at the first ringing call
                // addressed to the user; another one has to be found by a later poll.
                _call_open = true;
                auto* dialog = new CallDialog(daza, window(), chat::text_of(entry, "from"), chat::text_of(entry, "id"), true);
                connect(dialog, &QDialog::finished, this, [this] { _call_open = false; });
                dialog->show();
                break;
            }
        },
        [](const QString&) {}, this);
}

}  // namespace daza

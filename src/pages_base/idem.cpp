#include "pages_base/idem.h"

#include "base/text.h"
#include "service/daza_api.h"

#include <QUuid>

#include <string>

namespace daza {

namespace {
const char* const kStore = "gold_idem";

// QUuid draws version-4 UUIDs from the system's cryptographic random source.
std::string new_key() { return ss(QUuid::createUuid().toString(QUuid::Id128)); }
}  // namespace

QString _idem_get(SessionAccess& api, const QString& slot) {
    std::string key;
    bool made = false;
    api.edit([&](Json& session) {
        if (!session.is_object()) session = Json::object();
        const std::string name = DazaApi::idem_slot(session, slot);
        auto it = session.find(kStore);
        if (it == session.end() || !it->is_object()) {
            session[kStore] = Json::object();  // a damaged store is replaced
            it = session.find(kStore);
        }
        Json& store = *it;
        const Json* entry = member(store, name);
        if (!truthy(entry)) {
            store[name] = new_key();
            made = true;
            entry = member(store, name);
        }
        key = text_form(*entry);
    });
    if (made) api.save();
    return qs(key);
}

void _idem_drop(SessionAccess& api, const QString& slot) {
    bool dropped = false;
    api.edit([&](Json& session) {
        if (!session.is_object()) return;
        auto it = session.find(kStore);
        if (it == session.end() || !it->is_object()) return;
        dropped = it->erase(DazaApi::idem_slot(session, slot)) > 0;
    });
    if (dropped) api.save();
}

QString _idem_held(SessionAccess& api, const QString& slot) {
    QString key;
    api.edit([&](Json& session) {
        const Json* store = member(session, kStore);
        const Json* entry = store ? member(*store, DazaApi::idem_slot(session, slot)) : nullptr;
        if (truthy(entry)) key = qs(text_form(*entry));
    });
    return key;
}

}  // namespace daza

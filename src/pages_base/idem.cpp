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

namespace {

// The slot's key under the account the session names now, made when it has none.
IdemKey take(SessionAccess& api, const QString& slot, bool& made) {
    IdemKey out;
    made = false;
    api.edit([&](Json& session) {
        if (!session.is_object()) session = Json::object();
        out.name = DazaApi::idem_slot(session, slot);
        auto it = session.find(kStore);
        if (it == session.end() || !it->is_object()) {
            session[kStore] = Json::object();  // a damaged store is replaced
            it = session.find(kStore);
        }
        Json& store = *it;
        const Json* entry = member(store, out.name);
        if (!truthy(entry)) {
            store[out.name] = new_key();
            made = true;
            entry = member(store, out.name);
        }
        out.key = qs(text_form(*entry));
    });
    return out;
}

}  // namespace

IdemKey _idem_take(SessionAccess& api, const QString& slot) {
    bool made = false;
    IdemKey out = take(api, slot, made);
    if (made) {
        try {
            api.save();
        } catch (const std::exception&) {
            // Kept in memory: the next save writes it.
        }
    }
    return out;
}

void _idem_forget(SessionAccess& api, const std::string& name) {
    bool dropped = false;
    api.edit([&](Json& session) {
        if (!session.is_object()) return;
        auto it = session.find(kStore);
        if (it == session.end() || !it->is_object()) return;
        dropped = it->erase(name) > 0;
    });
    if (!dropped) return;
    try {
        api.save();
    } catch (const std::exception&) {
        // Gone from memory; the next save writes the session without it.
    }
}

QString _idem_get(SessionAccess& api, const QString& slot) {
    bool made = false;
    const IdemKey k = take(api, slot, made);
    if (made) api.save();
    return k.key;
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

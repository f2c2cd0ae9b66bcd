#pragma once
// Idempotency keys for requests that move value: the same operation (slot) keeps the same
// key until the service has answered, across crashes, restarts and sign-outs, because the
// keys live in the session under "gold_idem". Each slot is kept under the account the
// session names (DazaApi::idem_slot): another account never reuses or sees it.

#include "base/json.h"

#include <QString>

#include <functional>
#include <string>
#include <type_traits>

namespace daza {

// What the key store needs of the service client's session.
class SessionAccess {
public:
    virtual ~SessionAccess() = default;
    // Runs `change` on the session dictionary while no other thread changes it.
    virtual void edit(const std::function<void(Json& session)>& change) = 0;
    // Writes the whole session to the session file; throws when it cannot.
    virtual void save() = 0;
};

// The slot's key (32 lower-case hex digits, a random version-4 UUID), made and saved at
// once when the slot has none. A save failure reaches the caller with the key already kept
// in memory.
QString _idem_get(SessionAccess& api, const QString& slot);

// Forgets the slot's key and saves, when the slot is there; otherwise does nothing.
void _idem_drop(SessionAccess& api, const QString& slot);

// The slot's key as held in memory (empty when it has none), without making or saving one:
// for a caller whose _idem_get could not save.
QString _idem_held(SessionAccess& api, const QString& slot);

// A key as taken at the press: the slot's name under the account the session named then,
// and the key. The reply to the request drops that very name, whoever is signed in when it
// comes, so the key of one account is never dropped from, or left to, another.
struct IdemKey {
    std::string name;
    QString key;
};

// _idem_get for the slot, with its name. A save failure is not raised: the key is kept in
// memory and reaches the file with the next save.
IdemKey _idem_take(SessionAccess& api, const QString& slot);

// Forgets the key kept under exactly this name (as _idem_take gave it) and saves; does
// nothing when it is not there. A save failure is not raised (the next save writes it).
void _idem_forget(SessionAccess& api, const std::string& name);

// The same for a service client that offers with_session(fn) and save(), as DazaApi does.
template <class Api>
class SessionOf : public SessionAccess {
public:
    explicit SessionOf(Api& api) : api_(api) {}
    void edit(const std::function<void(Json&)>& change) override {
        api_.with_session([&](Json& s) { change(s); });
    }
    void save() override { api_.save(); }

private:
    Api& api_;
};

template <class Api, class = std::enable_if_t<!std::is_base_of_v<SessionAccess, Api>>>
QString _idem_get(Api& api, const QString& slot) {
    SessionOf<Api> access(api);
    return _idem_get(static_cast<SessionAccess&>(access), slot);
}

template <class Api, class = std::enable_if_t<!std::is_base_of_v<SessionAccess, Api>>>
void _idem_drop(Api& api, const QString& slot) {
    SessionOf<Api> access(api);
    _idem_drop(static_cast<SessionAccess&>(access), slot);
}

template <class Api, class = std::enable_if_t<!std::is_base_of_v<SessionAccess, Api>>>
QString _idem_held(Api& api, const QString& slot) {
    SessionOf<Api> access(api);
    return _idem_held(static_cast<SessionAccess&>(access), slot);
}

template <class Api, class = std::enable_if_t<!std::is_base_of_v<SessionAccess, Api>>>
IdemKey _idem_take(Api& api, const QString& slot) {
    SessionOf<Api> access(api);
    return _idem_take(static_cast<SessionAccess&>(access), slot);
}

template <class Api, class = std::enable_if_t<!std::is_base_of_v<SessionAccess, Api>>>
void _idem_forget(Api& api, const std::string& name) {
    SessionOf<Api> access(api);
    _idem_forget(static_cast<SessionAccess&>(access), name);
}

}  // namespace daza

#include "service/daza_api.h"

#include <QDateTime>
#include <atomic>

#include "base/text.h"
#include "lang/i18n.h"
#include "transport/constants.h"
#include "transport/data_dir.h"
#include "transport/errors.h"
#include "transport/reply.h"
#include "transport/session.h"

namespace daza {

namespace {

// The client whose drop_key sits in the transport's hook slot (the last one built).
std::atomic<DazaApi*> g_hooked{nullptr};

// A session value as text: missing and false-like values give the empty text.
QString text_of(const Json& v) { return truthy(v) ? qs(text_form(v)) : QString(); }

double wall_clock() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

// The sign-in token of a reply: the first set value of "key", "phone_key", "daza_key",
// trimmed (empty when that one is blank).
QString token_of(const Json& payload) {
    for (const char* name : {"key", "phone_key", "daza_key"}) {
        const Json* v = member(payload, name);
        if (truthy(v)) return trim_ws(qs(text_form(*v)));
    }
    return {};
}

}  // namespace

DazaApi::DazaApi() : session_(load_session()), clock_(wall_clock) {
    if (!session_.is_object()) session_ = Json::object();
    // Nobody is signed in: what a file from an older run still holds of an account is not
    // shown to whoever signs in next. It leaves the file with the next save.
    if (!signed_in()) drop_account_keys(session_);
    own_idem_slots(session_);
    // The hook goes in only once the session is loaded: a failed load leaves no dangling hook.
    g_hooked.store(this);
    set_token_drop([this](const QString& token) { drop_token(token); });
}

DazaApi::~DazaApi() {
    DazaApi* self = this;
    if (g_hooked.compare_exchange_strong(self, nullptr)) set_auth_drop({});
}

// ---- session -------------------------------------------------------------------------

Json DazaApi::session_copy() const {
    std::lock_guard<std::mutex> lock(session_mu_);
    return session_;
}

Json DazaApi::session_get(const std::string& name) const {
    std::lock_guard<std::mutex> lock(session_mu_);
    const Json* v = member(session_, name);
    return v ? *v : Json();
}

void DazaApi::session_set(const std::string& name, const Json& value) {
    std::lock_guard<std::mutex> lock(session_mu_);
    session_[name] = value;
}

void DazaApi::session_remove(const std::string& name) {
    std::lock_guard<std::mutex> lock(session_mu_);
    session_.erase(name);
}

void DazaApi::save() {
    QString why;
    try {
        // The copy is taken inside the save lock so a later state is never overwritten by an earlier one.
        std::lock_guard<std::mutex> saving(save_mu_);
        save_session(session_copy());
        return;
    } catch (const std::exception& e) {
        why = QString::fromUtf8(e.what());
    }
    // The user reads it in their language; the system's own words (and the path) go to the log.
    const QString failure = t("data_folder_unwritable");
    log(QStringLiteral("FAILED — session save: ") + why);
    std::function<void(const QString&)> hook;
    {
        std::lock_guard<std::mutex> lock(hooks_mu_);
        hook = save_failed_hook_;
    }
    if (hook) hook(failure);
    throw DazaError(failure);
}

bool DazaApi::save_told() {
    try {
        save();
        return true;
    } catch (const DazaError&) {
        // Told by save() already: the hook and the log have it.
        return false;
    }
}

void DazaApi::set_save_failed_hook(std::function<void(const QString&)> hook) {
    std::lock_guard<std::mutex> lock(hooks_mu_);
    save_failed_hook_ = std::move(hook);
}

QString DazaApi::mid() const { return text_of(session_get("mid")); }
QString DazaApi::key() const { return trim_ws(text_of(session_get("key"))); }
QString DazaApi::username() const { return trim_ws(text_of(session_get("username"))); }
bool DazaApi::signed_in() const { return !key().isEmpty() && !username().isEmpty(); }

void DazaApi::add_signed_out_hook(Hook hook) {
    std::lock_guard<std::mutex> lock(hooks_mu_);
    signed_out_hooks_.push_back(std::move(hook));
}

std::uint64_t DazaApi::automatic_sign_outs() const { return sign_outs_.load(); }

std::uint64_t DazaApi::sign_outs() const { return eras_.load(); }

// ---- requests ------------------------------------------------------------------------

Json DazaApi::_phone() const {
    Json body = Json::object();
    body["mark"] = ss(MARK);
    body["mid"] = ss(mid());
    body["client"] = "daza";
    const QString k = key();
    if (!k.isEmpty()) body["key"] = ss(k);
    return body;
}

Reply DazaApi::call(const Operation& op, const Json& fields, const QString& path_tail) const {
    Json body = _phone();
    if (op.form == Form::Read) {
        body["op"] = "get";
        if (fields.is_object())
            for (auto it = fields.begin(); it != fields.end(); ++it) {
                const std::string& name = it.key();
                if (name == "mark" || name == "mid" || name == "key" || name == "op" || it.value().is_null()) continue;
                body[name] = text_form(it.value());
            }
    } else if (fields.is_object()) {
        for (auto it = fields.begin(); it != fields.end(); ++it)
            if (!it.value().is_null()) body[it.key()] = it.value();
    }
    const QString url = BASE() + QLatin1String(op.path) + path_tail;
    return request_json(QLatin1String(op.method), url, body, {}, op.timeout, op.drop_auth);
}

Reply DazaApi::_post(const QString& path, const Json& extra, double timeout) const {
    Json body = _phone();
    if (extra.is_object())
        for (auto it = extra.begin(); it != extra.end(); ++it)
            if (!it.value().is_null()) body[it.key()] = it.value();
    return request_json(QStringLiteral("POST"), BASE() + path, body, {}, timeout, true);
}

Reply DazaApi::_authed_get(const QString& path, double timeout) const {
    const int q = path.indexOf(QLatin1Char('?'));
    const QString route = q < 0 ? path : path.left(q);
    const QString query = q < 0 ? QString() : path.mid(q + 1);
    Json body = _phone();
    body["op"] = "get";
    if (!query.isEmpty()) {
        for (const QString& piece : query.split(QLatin1Char('&'))) {
            const int eq = piece.indexOf(QLatin1Char('='));
            if (eq < 0) continue;
            const std::string name = ss(percent_decode(piece.left(eq)));
            if (name == "mark" || name == "mid" || name == "key" || name == "op") continue;
            body[name] = ss(percent_decode(piece.mid(eq + 1)));
        }
    }
    return request_json(QStringLiteral("POST"), BASE() + route, body, {}, timeout, true);
}

// ---- sign-in and sign-out ------------------------------------------------------------

QString DazaApi::login(const std::optional<QString>& email_or_user, const std::optional<QString>& password,
                       bool remember) {
    const QString LOGIN = QStringLiteral("LOGIN");
    banner(LOGIN, QStringLiteral("START"));
    const QString who = trim_ws(email_or_user.value_or(QString()));
    if (who.isEmpty() || !password || password->isEmpty()) {
        banner(LOGIN, QStringLiteral("COMPLETE"));
        throw DazaError(t("login_need_both"));
    }
    Json fields = Json::object();
    fields["email_or_username"] = ss(who);
    fields["password"] = ss(*password);
    const Reply r = call(ops::LOGIN, fields);

    // A welcome without a token is no sign-in: keeping its name would pair it with an
    // older token (or with none).
    const bool welcomed = (r.status == 200 || r.status == 201) && r.payload && r.payload->is_object();
    if (welcomed && !token_of(*r.payload).isEmpty()) {
        // Signed in already (the card opened from the account button): the account held so
        // far leaves by the ordinary sign-out first, so nothing of it is carried over to
        // the new one. A refused sign-in keeps it.
        if (!key().isEmpty()) logout();
        session_set("remember_me", remember);  // saved together with the reply's fields by _keep
        _keep(r.payload);
        QString name = username();
        if (name.isEmpty()) name = who;
        log(QStringLiteral("WRITTEN — session: ") + name);
        log(QStringLiteral("FOUND — http: ") + QString::number(r.status));
        banner(LOGIN, QStringLiteral("COMPLETE"));
        return name;
    }
    QString message;
    if (r.status >= 500 || r.status == 0) {
        message = t("server_down");
    } else {
        message = detail_of(r.payload);
        if (message.isEmpty()) message = t("login_failed");
    }
    log(QStringLiteral("FAILED — login http ") + QString::number(r.status));
    banner(LOGIN, QStringLiteral("COMPLETE"));
    throw DazaError(message);
}

void DazaApi::_keep(const std::optional<Json>& payload) {
    if (!payload || !payload->is_object()) return;
    const Json& p = *payload;
    {
        std::lock_guard<std::mutex> lock(session_mu_);
        const QString token = token_of(p);
        if (!token.isEmpty()) session_["key"] = ss(token);
        QString name = trim_ws(truthy(member(p, "username")) ? qs(text_form(*member(p, "username"))) : QString());
        if (!name.isEmpty()) {
            while (name.startsWith(QLatin1Char('@'))) name.remove(0, 1);
            session_["username"] = ss(name);
        }
        const QString mail = trim_ws(truthy(member(p, "email")) ? qs(text_form(*member(p, "email"))) : QString());
        if (!mail.isEmpty()) session_["email"] = ss(mail);
        if (const Json* v = member(p, "verified")) session_["verified"] = truthy(*v);
    }
    save();
}

void DazaApi::logout() {
    const QString LOGOUT = QStringLiteral("LOGOUT");
    banner(LOGOUT, QStringLiteral("START"));
    if (!key().isEmpty()) {
        // Neither the reply nor a failure of the request matters: the token is forgotten
        // anyway. A reply that breaks the protocol fails with another error than a lost
        // network, and it must not keep the token either.
        try {
            call(ops::LOGOUT);
        } catch (const DazaError& e) {
            log(QStringLiteral("FAILED — logout: ") + e.text());
        } catch (const std::exception& e) {
            log(QStringLiteral("FAILED — logout: ") + QString::fromUtf8(e.what()));
        }
    }
    forget();
    banner(LOGOUT, QStringLiteral("COMPLETE"));
}

const std::vector<std::string>& DazaApi::account_keys() {
    static const std::vector<std::string> keys{"key", "key_dpapi", "verified", "email", "sync", "shop_order"};
    return keys;
}

namespace {
const char* const kIdemStore = "gold_idem";

QString text_at(const Json& o, const char* name) {
    const Json* v = member(o, name);
    return v ? trim_ws(text_of(*v)) : QString();
}

// The account a session names, as slot names carry it.
QString idem_owner(const Json& session) { return text_at(session, "username").toLower(); }
}  // namespace

std::string DazaApi::idem_slot(const Json& session, const QString& slot) {
    const QString owner = idem_owner(session);
    return ss(owner.isEmpty() ? slot : owner + QLatin1Char(':') + slot);
}

void DazaApi::own_idem_slots(Json& session) {
    if (!session.is_object()) return;
    auto store = session.find(kIdemStore);
    if (store == session.end() || !store->is_object()) return;
    const bool inside = !text_at(session, "key").isEmpty();
    const QString owner = idem_owner(session);
    if (!inside || owner.isEmpty()) return;
    Json owned = Json::object();
    for (auto it = store->begin(); it != store->end(); ++it) {
        const bool named = it.key().find(':') != std::string::npos;
        const std::string name = named ? it.key() : ss(owner + QLatin1Char(':') + qs(it.key()));
        // A named slot of the same name wins over an old nameless one.
        if (named || !store->contains(name)) owned[name] = it.value();
    }
    *store = std::move(owned);
}

void DazaApi::drop_account_keys(Json& session) {
    if (!session.is_object()) return;
    for (const std::string& name : account_keys()) session.erase(name);
}

void DazaApi::forget() {
    _signed_out(false);
}

void DazaApi::drop_key(const QString& /*reason*/) {
    _signed_out(true);
}

void DazaApi::drop_token(const QString& token) {
    if (!_signed_out(true, &token)) log(QStringLiteral("FOUND — auth drop of a token no longer held: session kept"));
}

bool DazaApi::_signed_out(bool automatic, const QString* only_token) {
    {
        std::lock_guard<std::mutex> lock(session_mu_);
        // Checked and dropped under one lock: a sign-in between the two cannot lose its token.
        if (only_token) {
            const Json* held = member(session_, "key");
            const QString now = held ? trim_ws(text_of(*held)) : QString();
            if (now.isEmpty() || now != trim_ws(*only_token)) return false;
        }
        drop_account_keys(session_);
        ++eras_;
    }
    {
        // The next account's first sync must not be answered from this one's bundle.
        std::lock_guard<std::mutex> lock(sync_mu_);
        _last_bundle.reset();
        _sync_at = 0.0;
        _sync_wait = 0.0;
    }
    if (automatic) ++sign_outs_;
    try {
        save();
    } catch (const std::exception& e) {
        // The session held in memory is signed out all the same; the next save writes it.
        log(QStringLiteral("FAILED — session not saved: ") + QString::fromUtf8(e.what()));
    }
    log(QStringLiteral("WRITTEN — session: signed out"));
    std::vector<Hook> hooks;
    {
        std::lock_guard<std::mutex> lock(hooks_mu_);
        hooks = signed_out_hooks_;
    }
    for (const Hook& hook : hooks) {
        try {
            if (hook) hook();
        } catch (...) {
            // One failing hook must not keep the others from hearing about the sign-out.
        }
    }
    return true;
}

}  // namespace daza

#pragma once
// DazaApi: the one client of the Velk service. It holds the session dictionary, the
// sign-out hooks and the sync state; its operations block and run on job threads.

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "service/operations.h"
#include "transport/http.h"

namespace daza {

class DazaApi {
public:
    using Hook = std::function<void()>;
    using Clock = std::function<double()>;  // seconds

    // Loads the session, then installs drop_key as the transport's sign-out hook.
    DazaApi();
    ~DazaApi();
    DazaApi(const DazaApi&) = delete;
    DazaApi& operator=(const DazaApi&) = delete;

    // Session-backed properties, read afresh every time.
    QString mid() const;
    QString key() const;
    QString username() const;
    bool signed_in() const;

    // The session dictionary, shared with every subsystem. Background jobs touch it too,
    // so reads and writes go through these guarded calls.
    Json session_copy() const;
    Json session_get(const std::string& name) const;  // null when missing
    void session_set(const std::string& name, const Json& value);
    void session_remove(const std::string& name);
    // Runs fn on the session under its lock (fn must not block or call back into the client).
    template <class F>
    auto with_session(F&& fn) {
        std::lock_guard<std::mutex> lock(session_mu_);
        return fn(session_);
    }
    // Writes the session file; saves never interleave and never write an older state
    // over a newer one. A file that cannot be written (a full or read-only data folder)
    // throws DazaError(t("data_folder_unwritable")), after the save-failed hook has had the
    // same text; the system's reason goes to the log.
    void save();
    // save() for a choice the user made on a page or in the window: a failure is told (the
    // hook and the log, as above) and never thrown, so the action that saved goes on and
    // says its own result. False when the file was not written; the change stays in memory
    // and reaches the file with the next save that succeeds.
    bool save_told();
    // Runs (on the saving thread) with the text of every failed save.
    void set_save_failed_hook(std::function<void(const QString&)> hook);

    // Hooks run after every sign-out, the user's own (forget, logout) and the automatic one
    // (drop_key), on the thread that signed out; automatic_sign_outs tells them apart.
    void add_signed_out_hook(Hook hook);
    // How many automatic sign-outs have run so far: a caller that reads it before and
    // after a long operation learns whether the session ended on the way.
    std::uint64_t automatic_sign_outs() const;
    // How many sign-outs of either kind have run so far: the session era. Work for the
    // account reads it when it starts and drops its result when it changed meanwhile, since
    // the answer belongs to an account that has left.
    std::uint64_t sign_outs() const;

    // The identity body: "mark", "mid", "client" and, while a token is held, "key".
    Json _phone() const;
    // One service request as its description says; fields are the operation's own, in
    // their order. path_tail is appended to the path as given: encode ids with path_segment.
    Reply call(const Operation& op, const Json& fields = Json::object(), const QString& path_tail = {}) const;
    // Writes: identity body plus extra (null items skipped; identity names replaced in place).
    Reply _post(const QString& path, const Json& extra = Json(), double timeout = 25) const;
    // Reads: posted too; the query of the path travels in the body as texts.
    Reply _authed_get(const QString& path, double timeout = 20) const;

    // Sign-in and sign-out.
    QString login(const std::optional<QString>& email_or_user, const std::optional<QString>& password,
                  bool remember = true);
    // logout tells the service, then forgets; forget and drop_key drop every session key
    // of the account (account_keys) and the last sync bundle, save, and run the hooks.
    void logout();
    void forget();
    void drop_key(const QString& reason = QStringLiteral("auth"));
    // The transport's automatic sign-out for a request refused with this token: it ends the
    // session only while that token is the one held. A late refusal of a token given up
    // since (the last account's, or an earlier sign-in's) leaves the session alone.
    void drop_token(const QString& token);
    // The session keys that belong to the signed-in account: its token, its mail, its last
    // sync and the shop's followed order. The rest (the window's place, the theme, the last
    // name signed in with) belongs to the computer.
    static const std::vector<std::string>& account_keys();
    static void drop_account_keys(Json& session);
    // Pending gift keys ("gold_idem") stay through sign-outs and restarts, each under its
    // account: the slot "gift_bob_5" of ali is kept as "ali:gift_bob_5", so another account
    // never reuses it. The name for a slot of the account the session names (the bare slot
    // when the session names nobody).
    static std::string idem_slot(const Json& session, const QString& slot);
    // A slot kept without an account's name comes from a store that was emptied at every
    // sign-out, so it belongs to the account signed in when the file was written: it is
    // given that account's name. Signed out, such slots stay as they are, used by nobody.
    static void own_idem_slots(Json& session);
    void _keep(const std::optional<Json>& payload);

    // The account sync, throttled unless force is set.
    Json sync_bundle(bool force = false);
    Json _sync_body();
    // The account's VPN plan.
    Json v2_plan() const;

    // Throttle state (seconds), for the window's status and for tests.
    double sync_wait() const;
    double sync_at() const;
    // The clock the throttle reads (wall clock seconds by default).
    void set_clock(Clock clock);

private:
    void double_wait();
    // Ends the session; with `only_token`, only while that token is the one held. False when
    // it did nothing.
    bool _signed_out(bool automatic, const QString* only_token = nullptr);

    mutable std::mutex session_mu_;
    std::mutex save_mu_;
    Json session_;

    mutable std::mutex hooks_mu_;
    std::vector<Hook> signed_out_hooks_;
    std::function<void(const QString&)> save_failed_hook_;
    std::atomic<std::uint64_t> sign_outs_{0};
    std::atomic<std::uint64_t> eras_{0};

    mutable std::mutex sync_mu_;
    double _sync_at = 0.0;
    double _sync_wait = 0.0;
    std::optional<Json> _last_bundle;
    Clock clock_;
};

}  // namespace daza

// The account sync: one bundle of everything the window shows about the account.
#include <algorithm>
#include <array>
#include <string_view>

#include "base/rows.h"
#include "base/text.h"
#include "service/daza_api.h"
#include "service/header_view.h"
#include "service/ops_chat.h"
#include "transport/data_dir.h"
#include "transport/errors.h"
#include "transport/reply.h"
#include "transport/session.h"

namespace daza {

namespace {

// The only pulse fields copied into the bundle, and so into the session summary. A new field the
// window needs must be added here, with the array size.
constexpr std::array<std::string_view, 14> PULSE_FIELDS = {
    "username",   "email",     "verified", "staff", "mode",  "v2ray_until", "quota_bytes",
    "used_bytes", "broadcast", "gold",     "level", "isVip", "vip",         "vip_approved"};
// Names must be in lower case, because hidden_wallet_field lowers the reply's name before it looks
// here.
constexpr std::array<std::string_view, 6> HIDDEN_WALLET = {"key",         "config", "phone_key",
                                                           "private_key", "links",  "peer"};

// A reply is used only with a good status and an object as payload; the later member lookups rely
// on this.
bool accepted(const Reply& r) { return r.ok() && r.payload && r.payload->is_object(); }

bool hidden_wallet_field(const std::string& name) {
    const std::string low = ss(qs(name).toLower());
    return std::find(HIDDEN_WALLET.begin(), HIDDEN_WALLET.end(), low) != HIDDEN_WALLET.end();
}

// The next wait in seconds, from 120 up to 300: 60 gives 120, then 240, then 300 and no more. A
// wait below 60 counts as 60.
double doubled(double wait) { return std::min(300.0, 2.0 * std::max(60.0, wait)); }

}  // namespace

double DazaApi::sync_wait() const {
    std::lock_guard<std::mutex> lock(sync_mu_);
    return _sync_wait;
}

double DazaApi::sync_at() const {
    std::lock_guard<std::mutex> lock(sync_mu_);
    return _sync_at;
}

// A sync already under way keeps the clock it copied at its start.
void DazaApi::set_clock(Clock clock) {
    std::lock_guard<std::mutex> lock(sync_mu_);
    clock_ = std::move(clock);
}

// Takes sync_mu_ itself, so the caller must not hold it.
void DazaApi::double_wait() {
    std::lock_guard<std::mutex> lock(sync_mu_);
    _sync_wait = doubled(_sync_wait);
}

// Gives the kept bundle while it is fresh, otherwise runs a whole sync. The lock is held only
// around the shared fields, never during the requests, so sync_wait and sync_at do not wait for
// the network.
Json DazaApi::sync_bundle(bool force) {
    Clock clock;
    {
        std::lock_guard<std::mutex> lock(sync_mu_);
        clock = clock_;
        const double now = clock();
        const double wait = std::max(60.0, _sync_wait);
        // With a sync at 1000 and a wait of 120, a call at 1100 gets the kept bundle and one at
        // 1120 syncs again. Without a kept bundle the wait holds nothing back.
        if (!force && _last_bundle && now - _sync_at < wait) return *_last_bundle;
    }
    Json bundle;
    try {
        bundle = _sync_body();
    } catch (const DazaError&) {
        // _sync_at and _last_bundle stay as they were, so the longer wait still counts from the
        // last sync that finished.
        double_wait();
        throw;
    }
    // Read again after the requests, so the time a slow sync took is not counted as part of the
    // wait.
    const double done = clock();
    std::lock_guard<std::mutex> lock(sync_mu_);
    _sync_at = done;
    _last_bundle = bundle;
    return bundle;
}

// Runs the requests one after another and fills the bundle as they answer. A refused reply leaves
// its part out or empty, while an error thrown by the pulse, wallet, balance, friends or plan step
// ends the sync before the session summary is written.
Json DazaApi::_sync_body() {
    const QString SYNC = QStringLiteral("SYNC");
    banner(SYNC, QStringLiteral("START"));
    if (key().isEmpty()) {
        banner(SYNC, QStringLiteral("COMPLETE"));
        throw DazaError(QStringLiteral("Enter with your Velk V account first."));
    }
    Json b = Json::object();
    b["username"] = ss(username());
    const Json email = session_get("email");
    b["email"] = truthy(email) ? text_form(email) : std::string();
    // Set by a pulse or wallet status of 500 or more; with the plan's code it decides the next
    // wait at the end.
    bool slow = false;

    // Pulse: refreshes the stored identity, then keeps its known fields.
    const Reply pulse = call(ops::PULSE);
    slow = slow || pulse.status >= 500;
    if (accepted(pulse)) {
        _keep(pulse.payload);
        // A field missing from the reply stays missing here; it is not added as null.
        Json picked = Json::object();
        for (auto f : PULSE_FIELDS)
            if (const Json* v = member(*pulse.payload, f)) picked[std::string(f)] = *v;
        b["pulse"] = picked;
    } else {
        QString note = detail_of(pulse.payload);
        // Without a detail from the service the note names the status, such as "pulse 503".
        if (note.isEmpty()) note = QStringLiteral("pulse ") + QString::number(pulse.status);
        b["pulse_note"] = ss(note);
    }

    // Wallet.
    Json wallet_fields = Json::object();
    wallet_fields["since"] = 0;
    wallet_fields["plan"] = true;
    const Json node = session_get("node");
    wallet_fields["node"] = truthy(node) ? text_form(node) : std::string("de");
    const Reply wallet = call(ops::WALLET, wallet_fields);
    slow = slow || wallet.status >= 500;
    if (accepted(wallet)) {
        // Two filters: the hidden names go in any letter case ("Config" too), and nested objects
        // and lists go whatever their name, so nothing can ride along inside them.
        Json kept = Json::object();
        for (auto it = wallet.payload->begin(); it != wallet.payload->end(); ++it)
            if (!hidden_wallet_field(it.key()) && is_scalar(it.value())) kept[it.key()] = it.value();
        b["wallet"] = kept;
    }

    // Balance.
    const Reply balance = call(ops::BALANCE);
    if (accepted(balance))
        if (const Json* v = member(*balance.payload, "balance")) b["balance"] = *v;

    // Snapshot and progress are extras: a lost network or a broken reply (cut short, not
    // HTTP) only leaves them out. The log names the kind of failure, never its text.
    auto extra = [&](const Operation& op, const char* entry, const Json& fields) {
        try {
            const Reply r = call(op, fields);
            if (accepted(r)) b[entry] = _merge_scalars(*r.payload);
        } catch (const DazaError&) {
            log(QStringLiteral("FAILED — ") + QLatin1String(entry) + QStringLiteral(": DazaError"));
        } catch (const ProtocolError&) {
            log(QStringLiteral("FAILED — ") + QLatin1String(entry) + QStringLiteral(": ProtocolError"));
        } catch (const std::exception&) {
            // The general handler stays last, so that the two named kinds are matched before it.
            log(QStringLiteral("FAILED — ") + QLatin1String(entry) + QStringLiteral(": Error"));
        }
    };
    extra(ops::SNAPSHOT, "snapshot", Json{{"op", "get"}});
    extra(ops::PROGRESS, "progress", Json::object());

    // Reads the bundle built so far, so it must come after the pulse, wallet, balance and extras;
    // friends and plan are not in it yet.
    b["header"] = header_view(b);

    // Friends and the whole chat book: every friend the service sends (the session keeps a
    // bounded summary of them, with their count).
    const Reply friends = call(ops::FRIENDS, Json{{"op", "list"}});
    Json names = Json::array();
    if (accepted(friends)) {
        if (const Json* list = member(*friends.payload, "friends"); list && list->is_array()) {
            for (const Json& entry : *list) {
                const std::string text = text_form(entry);
                // Blank names are skipped; the others are kept untrimmed.
                if (!trim_ws(qs(text)).isEmpty()) names.push_back(text);
            }
        }
        b["friends"] = names;
        const Json* me = member(*friends.payload, "me");
        b["me"] = truthy(me) ? text_form(*me) : ss(username());
        b["book"] = *friends.payload;
    } else {
        // After a refusal the list and the book are present but empty, and "me" is left out.
        b["friends"] = names;
        b["book"] = Json::object();
    }

    b["v2"] = v2_plan();

    // The session keeps a summary: no chat book, no links.
    Json summary = Json::object();
    // The two large parts are skipped; the plan is stood for by v2_active and v2_count below.
    for (auto it = b.begin(); it != b.end(); ++it)
        if (it.key() != "book" && it.key() != "v2") summary[it.key()] = it.value();
    const Json& plan = b["v2"];
    summary["v2_active"] = truthy(member(plan, "active"));
    const Json* rows = member(plan, "rows");
    // Counts readable rows, not links: three links of which two can be described give 2.
    summary["v2_count"] = static_cast<std::int64_t>(rows && rows->is_array() ? rows->size() : 0);
    // Held as the file keeps it: a reply of megabytes would be copied at every later save.
    session_set("sync", bounded_sync(summary));
    save();

    log(QStringLiteral("FOUND — friends: ") + QString::number(rows_total(b, "friends")));

    const Json* code = member(plan, "code");
    // The plan made without a key has no "code", which counts as 0 and so not as a server failure.
    const std::int64_t plan_code = truthy(code) ? _num(*code, 0) : 0;
    if (slow || plan_code >= 500) {
        double_wait();
    } else {
        std::lock_guard<std::mutex> lock(sync_mu_);
        // One sync without a server failure drops the wait straight back to 60, even from 300.
        // Refusals below 500 do not lengthen it.
        _sync_wait = 60.0;
    }
    banner(SYNC, QStringLiteral("COMPLETE"));
    return b;
}

}  // namespace daza

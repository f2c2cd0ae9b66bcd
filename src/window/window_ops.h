#pragma once
// What a page may ask of the main window, and what the window may ask of a page. Pages hold
// a WindowOps, never the window itself, so a page can be tested against a small fake.

#include "base/json.h"
#include "transport/constants.h"
#include "window/job.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QObject;

namespace daza {

class DazaApi;
class VpnControl;

// Optional page operations. A page widget that does not derive from this is passed over;
// one that does overrides only what it needs (the rest do nothing).
class PageProtocol {
public:
    virtual ~PageProtocol();
    // The page became the current one (also when it already was).
    virtual void on_show() {}
    // Another page replaced it.
    virtual void on_hide() {}
    // The theme changed: rebuild style sheets from themes::current().
    virtual void restyle() {}
    // The account was signed out (by the user or by the service): forget what was shown
    // of it, so the next account sees none of it.
    virtual void on_signed_out() {}
    // An account sync has landed and the window's header shows it; the session's "sync"
    // record holds what it brought.
    virtual void on_synced() {}
};

class WindowOps {
public:
    using Ok = std::function<void(const QVariant& result)>;
    using Fail = std::function<void(const QString& text)>;

    virtual ~WindowOps();

    // The one service client.
    virtual DazaApi& api() = 0;
    // Runs work on its own job thread; ok or fail then runs on the UI thread. With a
    // context, the handlers are skipped once that object is gone.
    virtual void _start(Job::Work work, Ok ok, Fail fail, QObject* context = nullptr) = 0;
    // _start for work on the signed-in account: the session era (DazaApi::sign_outs) is
    // read now, and ok and fail are skipped when a sign-out (also the one before another
    // account's sign-in) came between, since what the job brings back belongs to the
    // account that left; a failure still comes through when the only sign-out between was
    // the one its own work ran into (the service refusing the key it asked with). Public
    // work (feeds, the player, the VPN engine) uses _start.
    void _start_for_account(Job::Work work, Ok ok, Fail fail, QObject* context = nullptr);
    // The status line of the top bar; the text is shown exactly as given.
    virtual void _set_status(const QString& text, bool bad = false) = 0;
    // A text of a load nobody asked for just now (the shelf and the stations fetched at start):
    // shown like _set_status, except over a failure on the line or waiting for it, which tells
    // of a newer action than the load.
    virtual void _set_routine_status(const QString& text) { _set_status(text); }
    // Opens the sign-in card.
    virtual void show_gate() = 0;
    // Fetches the account afresh (opens the card when nobody is signed in).
    virtual void sync_now() = 0;
    // Selects a page by its key; an unknown key does nothing.
    virtual void open_page(const QString& key) = 0;
    // The shared player.
    virtual void play_stream(const QString& title, const QString& artist, const QString& url) = 0;
    virtual void _play(const Track& track, const QList<Track>& list) = 0;
    // The player's queue, and the track it plays now (none at start and after a stream).
    // A window without a player has an empty queue and plays nothing.
    virtual QList<Track> play_queue() const { return {}; }
    virtual std::optional<Track> now_playing() const { return std::nullopt; }
    // Makes a theme current (and with save, remembers it) and restyles everything.
    virtual void apply_theme(const QString& theme_id, bool save = true) = 0;
    // A notification of one kind ("vpn", "quota"); a repeat of the last text is dropped.
    virtual void _note(const QString& kind, const QString& text) = 0;
    // Signs out on a job; the window then refreshes its account display.
    virtual void _logout() = 0;
    // Sizes the sidebar and the window's minimum from the saved "density".
    virtual void apply_density() = 0;
    // Starts, stops or re-times the flower marks after a change of the motion preferences.
    virtual void _flowers() = 0;
    // Keeps the outcome record of the latest version check.
    virtual void _keep_update(const Json& record) = 0;
    // The assistant persona of the in-window chat ("velk" after every start; never saved).
    virtual QString ai_who() const = 0;
    virtual void set_ai_who(const QString& who) = 0;
    // The window's VPN page, when it is built (null otherwise).
    virtual VpnControl* vpn_control() = 0;
};

}  // namespace daza

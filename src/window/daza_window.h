#pragma once
// DazaWindow: the one main window. It owns the service client, lays out the top bar, the
// sidebar, the page stack and the player bar, runs every background job and carries the
// status line and the sign-in card. Pages reach it only through WindowOps.
//
// The code is split by concern: daza_window.cpp (construction, geometry, pages),
// mast.cpp and spine.cpp (top bar, sidebar), jobs.cpp (jobs, status line, sign-in card),
// player_bar.cpp (the player's place in the window), daza_window_look.cpp (theme, density,
// motion), daza_window_account.cpp (sign-in, sign-out, sync), daza_window_keys.cpp
// (shortcuts), daza_window_proxy.cpp (proxy guard), daza_window_tray.cpp (tray and close).

#include "base/json.h"
#include "transport/constants.h"
#include "window/bundle_takers.h"
#include "window/job.h"
#include "window/status_line.h"
#include "window/window_ops.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QSlider;
class QStackedWidget;
class QSystemTrayIcon;
class QTimer;

namespace daza {

class DazaApi;
class Dim;
class Gate;
class NavRow;
class FlowerMark;
class Disc;
class PlayButton;
class MediaPort;
class TrackList;

class DazaWindow : public QMainWindow, public WindowOps {
    Q_OBJECT
public:
    // Builds the widget for one page key (or "vuzor", the assistant chat widget). The
    // default builds the pages of the program; tests give their own.
    using PageMaker = std::function<QWidget*(const QString& key, DazaWindow& desk)>;

    // How the pages come to be. `all_at_once` builds every page before the constructor
    // returns. `start_page_first` builds the two music pages at once and the others (with
    // the assistant chat) one by one just after the window's first paint, so the window
    // appears sooner; a need of a later page before then (opening it, a finished sync, the
    // VPN shortcut) builds it and those before it on the spot.
    enum class Pages { all_at_once, start_page_first };

    explicit DazaWindow(PageMaker make_page = {}, Pages pages = Pages::all_at_once);
    ~DazaWindow() override;

    // ---- what pages use (WindowOps)
    DazaApi& api() override;
    void _start(Job::Work work, Ok ok, Fail fail, QObject* context = nullptr) override;
    // While a held notice is on the status line, later texts wait for it to end and then
    // follow in the order they came, each shown for _status_step_ms while more wait.
    void _set_status(const QString& text, bool bad = false) override;
    // Left out while the newest text on the line, or waiting for it, is a failure.
    void _set_routine_status(const QString& text) override;
    // A notice the user must be able to read (the damaged session kept aside, a data folder
    // that cannot be written): in the warning colour, and kept for _status_hold_ms against
    // the texts that follow within moments (sync, shelf, a failed start without network);
    // a held notice that comes while another is shown waits its turn like any text.
    // A repeat of the held notice on the line, or of one waiting, is dropped. Held notices
    // are warnings unless told otherwise (the start-up repair of a proxy left over is news).
    void _hold_status(const QString& text, bool bad = true);
    int _status_hold_ms = 10000;
    int _status_step_ms = 2500;
    // Tells the user of a session file kept aside since the last time (a held notice).
    void _tell_kept_aside();
    void show_gate() override;
    void sync_now() override;
    void open_page(const QString& key) override;
    void play_stream(const QString& title, const QString& artist, const QString& url) override;
    void _play(const Track& track, const QList<Track>& list) override;
    // Plays the track at `at` of the list (a step through the queue knows where it is).
    void _play_at(const Track& track, const QList<Track>& list, int at);
    QList<Track> play_queue() const override;
    std::optional<Track> now_playing() const override;
    void apply_theme(const QString& theme_id, bool save = true) override;
    void _note(const QString& kind, const QString& text) override;
    void _keep_update(const Json& record) override;
    // Keeps the start-up version check's record (an empty one for anything else).
    void _update_quiet(const QVariant& result);
    QString ai_who() const override;
    void set_ai_who(const QString& who) override;
    VpnControl* vpn_control() override;

    // ---- construction and geometry
    void _restore();
    void _save_room();

    // ---- pages
    void _build(Pages pages);
    // The pages after the two music pages are built one at a time, in key order, each going
    // into the stack as it is made (the assistant chat with the persona page).
    // _build_next builds the next one (false once all stand),
    // _build_rest all that are left, _build_soon starts building them one per turn of the
    // event loop.
    bool _build_next();
    void _build_rest();
    void _build_soon();
    // Builds pages in order until the given member holds its page.
    void _need(QWidget* const& page);
    int _later_built = 0;
    bool _building_soon = false;
    void _page(int index);
    // The page widget at a stack position (null outside 0..17); builds the later pages
    // when one of them is asked for.
    QWidget* page_at(int index);

    // ---- top bar and sidebar
    QWidget* _mast();
    QWidget* _spine();

    // ---- account
    void _refresh_account();
    // A sync's bundle, taken apart on the spot, or the parts the sync job made of it.
    void _sync_ok(const Json& bundle);
    void _sync_ok(const SyncParts& parts);
    // The plan handed to the VPN page at the last sync: the next sync compares its plan with it.
    SharedJson _last_plan;
    // The parts of the last sync, held until the next sync job lets them go.
    SharedParts _last_sync;
    void _login(const QString& who, const QString& password);
    void _login_ok(const QString& name);
    void _login_bad(const QString& text);
    void _logout() override;
    void _after_logout();
    void _session_ended();
    // Every sign-out, the user's or the service's, ends here (the client's sign-out hook):
    // the header and every built page drop what they showed of the account; a sign-out
    // the service forced also opens the sign-in card (_session_ended).
    void _signed_out();
    std::uint64_t _forced_seen = 0;  // automatic sign-outs already handled
    // Sign-in, sign-out and account header: the meter of the top bar and the low-volume note.
    void _paint_meter(const Json& bundle);
    void _quota_note(const Json& header);

    // ---- appearance
    void apply_density() override;
    void _apply_motion();
    void _flowers() override;
    // Theme, density and motion: the player's sliders' style sheet from the current theme.
    QString _slider_css() const;

    // ---- status line, sign-in card, jobs
    void _elide(QLabel* widget, const QString& text, int width);
    void hide_gate();
    void _place_gate();
    void _track_job(Job* job);

    // ---- proxy guard and tray
    void _watch_proxy();
    void _recover_proxy();
    void _arm_tray();

    // ---- proxy watchdog, keyboard shortcuts, tray icon, minimise and close
    bool _typing() const;
    void _hot_vpn();
    void _toggle();
    void _tray_click(QSystemTrayIcon::ActivationReason reason);
    void _tray_show(const QString& page = QString());
    void quit_app();
    // The close-to-tray rule, evaluated afresh: true when a close or minimise hides.
    bool _hides_to_tray() const;
    // The tray icon's menu (a menu without a parent, kept while the icon lives).
    std::shared_ptr<QMenu> _tray_menu;
    // The watchdog could not give the proxy back at its last tick.
    bool _watch_failing = false;

    // ---- player
    QWidget* _bar();
    QPushButton* _step(const QString& text, std::function<void()> fn);
    void _wire_player();
    void _open_shelf();
    void _shelf_ok(const QList<Track>& tracks);
    void _shelf_bad(const QString& message);
    void _search(const QString& query);
    void _search_ok(const QList<Track>& tracks);
    void _search_bad(const QString& message);
    void _opening(int n, int gen);
    void _begin_file(const QString& path, const Track& track);
    void _show_loaded();
    void _prev();
    void _next(bool automatic = false);
    void _seek_to();
    void _volume(int value);
    void _position(qint64 pos);
    void _duration(qint64 dur);
    void _state(int state);
    void _media(int status);
    void _player_error();
    // The player could not decode what it was given: a cached song is dropped from the cache.
    void _unplayable();
    // "m:ss" of milliseconds (whole seconds, negative as 0, minutes past 59).
    static QString _ms(qint64 ms);
    // The cover loader: at most four fetches at a time, and a fetch still running after
    // COVER_SLOW_MS gives its place to the next (at most COVERS_RUNNING_MAX run in all, each
    // ended by its total limit). An address asked for directly (the player, a test) is
    // fetched whatever the lists show; one a list's row asked for is let go when no row
    // shows it any more by its turn. A failed address is not fetched again.
    void _want_cover(const QString& url);
    void _row_wants_cover(const QString& url);
    void _pump_covers();
    void _give(const QString& url, const QPixmap& pm);
    // The large picture of the track the player holds, when it is the one at url.
    std::optional<QPixmap> _held_cover_for(const QString& url) const;
    // The bytes of every cover the window and its lists hold.
    qint64 _cover_bytes() const;
    // The track-list side of the tonight and search pages (null for a placeholder).
    TrackList* _list(QWidget* page) const;
    void _ask(const QString& text);
    void _ask_ok(const QVariant& payload);
    void _ask_bad(const QString& message);

    // ---- attributes, in the order construction creates them
    std::unique_ptr<DazaApi> _api;
    QList<Job*> _jobs;
    int _busy = 0;
    bool _quitting = false;
    QMap<QString, QString> _notes;
    // The outcome record of the latest version check; nothing reads it back.
    Json _update = Json::object();

    QList<Track> _queue;
    int _qindex = -1;
    // Status texts waiting for a held notice (or the one before them) to have been read.
    struct StatusText {
        QString text;
        bool bad = false;
        bool held = false;
    };
    QList<StatusText> _status_queue;
    // Whether the text on the line is a failure.
    bool _status_bad = false;
    // While set, _set_status tells a routine load's texts (_set_routine_status).
    bool _routine_status = false;
    // Runs fn with the status texts it gives told as a routine load's.
    void _as_routine(const std::function<void()>& fn);
    // Runs while a held notice, or a text that others wait behind, is on the line.
    QTimer* _status_pace = nullptr;
    // Whether the text on the line is a held notice.
    bool _status_held = false;
    // Set while the window saves its place on closing: a failure is only logged.
    bool _quiet_save = false;
    void _show_status(const StatusText& entry);
    void _next_status();
    std::optional<Track> _current;
    // What the player holds: the track (none for a stream) whose media it was last given, and
    // the bar's lines for it. A track that fails before it reaches the player leaves that media
    // in place, and the bar goes back to showing it.
    struct Loaded {
        std::optional<Track> track;
        QString title;
        QString artist;
    };
    std::optional<Loaded> _loaded;
    // The cached song the player was given (empty for a stream or an outside file).
    QString _cached_file;
    bool _stream = false;
    int _gen = 0;
    bool _seeking = false;
    // Covers are kept at the size a row shows, by the lists; the window keeps only the large
    // picture of the track in the player (url and picture), so memory follows the screen.
    QString _held_cover_url;
    QPixmap _held_cover;
    // Addresses waiting or being fetched; failed ones; those a list's row asked for.
    QSet<QString> _cover_seen;
    QSet<QString> _cover_failed;
    QSet<QString> _cover_for_rows;
    QStringList _cover_q;
    // Fetches that hold one of the four places, and every running fetch by address: the
    // number of its run and whether it was found slow.
    int _cover_active = 0;
    struct CoverRun {
        quint64 id = 0;
        bool slow = false;
    };
    QMap<QString, CoverRun> _cover_running;
    quint64 _cover_runs = 0;
    bool _cover_pump_due = false;
    static constexpr int COVER_SLOW_MS = 4000;
    // The side a cover only rows asked for is read at: twice the row's 48 px, sharp at
    // twice the screen density (the record's is read at COVER_READ_SIDE).
    static constexpr int ROW_COVER_READ_SIDE = 96;
    static constexpr int COVERS_RUNNING_MAX = 12;

    QStringList _page_keys;

    QWidget* _mast_bar = nullptr;
    FlowerMark* load_flower = nullptr;
    QLabel* _word = nullptr;
    QLabel* meter = nullptr;
    StatusLine* status = nullptr;
    QPushButton* account = nullptr;

    QWidget* _spine_w = nullptr;
    QScrollArea* _nav_scroll = nullptr;
    QWidget* _nav_host = nullptr;
    QList<NavRow*> _navs;
    QLabel* _credit = nullptr;
    QLabel* _ver = nullptr;
    QPushButton* _site = nullptr;

    QWidget* stage = nullptr;
    QStackedWidget* stack = nullptr;

    QWidget* tonight = nullptr;
    QWidget* search = nullptr;
    QWidget* vuzor = nullptr;
    QString _ai_who;
    QWidget* radio = nullptr;
    QWidget* chat = nullptr;
    QWidget* ai = nullptr;
    QWidget* vpn = nullptr;
    QWidget* themes_page = nullptr;
    QWidget* shop = nullptr;
    QWidget* wallet = nullptr;
    QWidget* gifts = nullptr;
    QWidget* rewards = nullptr;
    QWidget* daily = nullptr;
    QWidget* assistant = nullptr;
    QWidget* support = nullptr;
    QWidget* profile = nullptr;
    QWidget* charts = nullptr;
    QWidget* library = nullptr;
    QWidget* settings_page = nullptr;

    Dim* dim = nullptr;
    Gate* gate = nullptr;

    QWidget* _player_bar = nullptr;
    QPushButton* prev_btn = nullptr;
    PlayButton* play_btn = nullptr;
    QPushButton* next_btn = nullptr;
    Disc* disc = nullptr;
    FlowerMark* play_flower = nullptr;
    QLabel* now_title = nullptr;
    QLabel* now_artist = nullptr;
    QLabel* time_now = nullptr;
    QSlider* seek = nullptr;
    QLabel* time_end = nullptr;
    QSlider* vol = nullptr;
    MediaPort* player = nullptr;

    QTimer* _proxy_watch = nullptr;
    QSystemTrayIcon* tray = nullptr;

    // Whether the busy mark of the top bar is set turning (jobs running, window shown).
    bool _busy_turning = false;

signals:
    void _cover_ready(const QString& url, const QImage& image);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Keyboard shortcuts, minimise to the tray, the animated marks on hide and show.
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _on_cover(const QString& url, const QImage& image);
    QWidget* _make(const QString& key);
    bool eventFilter(QObject* watched, QEvent* event) override;

    PageMaker _make_page;
};

// The page keys in stack and sidebar order.
const QStringList& page_keys();

// The wordmark's rich text: "VELK" in text, " V" in primary, "DAZA" small in muted.
QString wordmark(const QString& text, const QString& primary, const QString& muted);

// The maker's web site, shown under the sidebar and opened with "https://".
extern const char* const SITE_HOST;

// The version check the window runs quietly at the end of its construction; none by
// default (the program's pages put it in place).
std::function<Json()>& quiet_update_check();

}  // namespace daza

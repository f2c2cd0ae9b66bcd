#include "window/daza_window.h"

#include "base/text.h"
#include "base/version.h"
#include "service/daza_api.h"
#include "service/ops_assistant.h"
#include "lang/boot_theme.h"
#include "lang/themes.h"
#include "lang/i18n.h"
#include "transport/session.h"
#include "vpn/core_file.h"
#include "window/dim.h"
#include "window/gate.h"
#include "window/geo.h"
#include "window/media_port.h"
#include "window/nav_row.h"
#include "window/placeholder_page.h"
#include "window/style_sheet.h"
#include "window/vpn_control.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <iterator>

namespace daza {

const char* const SITE_HOST = "velkv.app";

const QStringList& page_keys() {
    static const QStringList keys{
        QStringLiteral("tonight"),    QStringLiteral("search"),   QStringLiteral("radio"),   QStringLiteral("chat"),
        QStringLiteral("assistants"), QStringLiteral("vpn"),      QStringLiteral("themes"),  QStringLiteral("shop"),
        QStringLiteral("wallet"),     QStringLiteral("gifts"),    QStringLiteral("rewards"), QStringLiteral("daily"),
        QStringLiteral("assistant"),  QStringLiteral("support"),  QStringLiteral("profile"), QStringLiteral("charts"),
        QStringLiteral("library"),    QStringLiteral("settings"),
    };
    return keys;
}

DazaWindow::DazaWindow(PageMaker make_page, Pages pages) : QMainWindow(nullptr), _make_page(std::move(make_page)) {
    _api = std::make_unique<DazaApi>();

    setWindowTitle(QString::fromUtf8(APP_NAME));
    resize(1120, 680);
    setMinimumSize(880, 540);

    // _jobs, _busy, _quitting, _notes and the player's members start with their declared values.
    connect(this, &DazaWindow::_cover_ready, this, &DazaWindow::_on_cover);

    _build(pages);
    _restore();
    _wire_player();
    _open_shelf();

    // The client calls its hooks on the thread of the refused request; the window's part
    // must run on the UI thread, and only while the window still exists.
    QPointer<DazaWindow> self(this);
    _api->add_signed_out_hook([self] {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(
            app,
            [self] {
                if (self) self->_signed_out();
            },
            Qt::QueuedConnection);
    });

    // A failed save, on any thread, reaches the status line and stays readable there. One
    // made on the UI thread is told at once, so the result the action that saved says next
    // waits behind it rather than being covered by it.
    _api->set_save_failed_hook([self](const QString& text) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        if (QThread::currentThread() == app->thread()) {
            if (self && !self->_quiet_save) self->_hold_status(text);
            return;
        }
        QMetaObject::invokeMethod(
            app,
            [self, text] {
                if (self) self->_hold_status(text);
            },
            Qt::QueuedConnection);
    });

    // Working out the core's label can take seconds; the VPN page later reads the cached text.
    _start([](const Job::Emit&) { return QVariant(warm_label()); }, [](const QVariant&) {}, [](const QString&) {});

    _proxy_watch = new QTimer(this);
    _proxy_watch->setInterval(5000);
    connect(_proxy_watch, &QTimer::timeout, this, &DazaWindow::_watch_proxy);
    _proxy_watch->start();

    _recover_proxy();
    _arm_tray();
    _apply_motion();

    // A session file that could not be read is kept aside at load, or by a later save (one
    // that was there but could not be opened): the user is told where, whenever it happens.
    set_kept_aside_hook([self](const QString&) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(
            app,
            [self] {
                if (self) self->_tell_kept_aside();
            },
            Qt::QueuedConnection);
    });
    _tell_kept_aside();
    // A session file that is there but could not be read is told at start, not only when
    // the first save moves it aside: the settings the user sees are not theirs.
    if (!unread_session().isEmpty()) _hold_status(t("session_unreadable"));
}

void DazaWindow::_tell_kept_aside() {
    const QString kept = take_kept_aside();
    if (!kept.isEmpty())
        _hold_status(fill(t("session_kept_aside"), {{QStringLiteral("name"), QFileInfo(kept).fileName()}}));
}

DazaWindow::~DazaWindow() {
    // A job still running keeps its thread object and may still use the service client:
    // both are left alive rather than torn down under it.
    bool running = false;
    for (Job* job : std::as_const(_jobs)) {
        running = running || job->isRunning();
        Job::let_go(job);
    }
    _jobs.clear();
    if (running) keep_to_the_end(_api.release());
}

DazaApi& DazaWindow::api() {
    return *_api;
}

// ---- geometry ------------------------------------------------------------------------

void DazaWindow::_restore() {
    const auto r = saved_geometry(_api->session_get("geo"));
    if (!r) return;
    // A place on a screen that is gone (a second monitor unplugged) would open the window
    // out of sight: it comes back on the primary screen instead.
    QList<QRect> screens;
    for (const QScreen* s : QGuiApplication::screens()) screens << s->geometry();
    const QScreen* first = QGuiApplication::primaryScreen();
    // An empty saved size still names a place: the window opens there at its minimum size.
    const QRect wanted(r->topLeft(), r->size().expandedTo(QSize(1, 1)));
    const QRect placed = within_reach(wanted, screens, first ? first->availableGeometry() : QRect());
    setGeometry(placed == wanted ? *r : placed);
}

void DazaWindow::_save_room() {
    _api->session_set("geo", geometry_value(geometry()));
    if (vol) _api->session_set("volume", vol->value());
    // The values stay in memory; a close must not fail over a file, nor tell of it on a
    // window that is going away (the log has it).
    _quiet_save = true;
    try {
        _api->save();
    } catch (...) {
    }
    _quiet_save = false;
}

// ---- pages ---------------------------------------------------------------------------

QWidget* DazaWindow::_make(const QString& key) {
    if (_make_page) {
        if (QWidget* w = _make_page(key, *this)) return w;
    }
    if (key == QLatin1String("vuzor")) {
        // The assistant chat arrives with the assistant; the persona page shows this slot.
        auto* w = new QWidget;
        w->setObjectName(QStringLiteral("vuzor"));
        return w;
    }
    return new PlaceholderPage(key, this, key == QLatin1String("assistants") ? vuzor : nullptr);
}

void DazaWindow::_build(Pages pages) {
    // The saved theme is in use while the pages are built, so that they come out in its
    // colours: restyling them afterwards (apply_theme below) then changes nothing and is cheap.
    themes::use(boot_theme_id(_api->session_copy()));

    // The window's ground is the application palette's window colour, which every theme sets:
    // neither the desk nor the page area carries a sheet of its own, since setting one again at
    // a change of theme would restyle every widget inside them.
    auto* desk = new QWidget;
    desk->setObjectName(QStringLiteral("daza"));
    setCentralWidget(desk);
    auto* outer = new QVBoxLayout(desk);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    _page_keys = page_keys();

    outer->addWidget(_mast());

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    // Each container goes into its place before its contents: a widget moved under a
    // styled parent is restyled with everything inside it, so the pages move only once.
    outer->addLayout(body, 1);
    body->addWidget(_spine());

    stage = new QWidget;
    stage->setObjectName(QStringLiteral("stage"));
    auto* stage_lay = new QVBoxLayout(stage);
    stage_lay->setContentsMargins(0, 0, 0, 0);
    body->addWidget(stage, 1);
    stack = new QStackedWidget;
    stage_lay->addWidget(stack);

    _ai_who = QStringLiteral("velk");
    tonight = _make(QStringLiteral("tonight"));
    search = _make(QStringLiteral("search"));
    stack->addWidget(tonight);
    stack->addWidget(search);
    if (pages == Pages::all_at_once) {
        _build_rest();
    } else {
        // The first paint of the window's frame is the cue: the later pages are built as
        // soon as it is on screen. A window that is not painted soon builds them anyway.
        desk->installEventFilter(this);
        QTimer::singleShot(1000, this, &DazaWindow::_build_soon);
    }

    // Created after the stack so that the sheet lies over the pages and the card over it.
    dim = new Dim(stage);
    gate = new Gate(stage);
    dim->hide();
    gate->hide();

    connect(dim, &Dim::pressed, this, &DazaWindow::hide_gate);
    connect(gate, &Gate::enter, this, &DazaWindow::_login);
    connect(gate, &Gate::leave, this, &DazaWindow::_logout);

    outer->addWidget(_bar());

    // The track lists' and the assistant chat's signals are wired when those widgets land.

    for (int i = 0; i < _navs.size(); ++i) connect(_navs[i], &NavRow::clicked, this, [this, i] { _page(i); });

    apply_theme(boot_theme_id(_api->session_copy()), false);
    apply_density();
    _page(0);
    _refresh_account();
    if (_api->signed_in()) sync_now();
    // The version check runs quietly once the window stands; nothing of it is shown.
    if (const auto check = quiet_update_check())
        _start([check](const Job::Emit&) { return json_value(check()); },
               [this](const QVariant& v) { _update_quiet(v); }, {}, this);
}

namespace {

// The pages after the two music pages, in stack order, with the member each lands in.
struct LaterPage {
    const char* key;
    QWidget* DazaWindow::*slot;
};

}  // namespace

bool DazaWindow::_build_next() {
    static const LaterPage later[] = {
        {"radio", &DazaWindow::radio},         {"chat", &DazaWindow::chat},
        {"assistants", &DazaWindow::ai},       {"vpn", &DazaWindow::vpn},
        {"themes", &DazaWindow::themes_page},  {"shop", &DazaWindow::shop},
        {"wallet", &DazaWindow::wallet},       {"gifts", &DazaWindow::gifts},
        {"rewards", &DazaWindow::rewards},     {"daily", &DazaWindow::daily},
        {"assistant", &DazaWindow::assistant}, {"support", &DazaWindow::support},
        {"profile", &DazaWindow::profile},     {"charts", &DazaWindow::charts},
        {"library", &DazaWindow::library},     {"settings", &DazaWindow::settings_page},
    };
    if (!stack || _later_built >= int(std::size(later))) return false;
    const LaterPage& next = later[_later_built++];
    // The persona page shows the assistant chat widget: both are made in one step, so the
    // widget is never left without a parent.
    if (next.slot == &DazaWindow::ai) {
        vuzor = _make(QStringLiteral("vuzor"));
        // The chat widget comes in the window's fixed dark colours; it takes the theme in use,
        // the saved one at start, as soon as it exists.
        if (auto* chat = dynamic_cast<PageProtocol*>(vuzor)) chat->restyle();
    }
    // The pages are made in the theme in use, so they need no restyle.
    QWidget* page = _make(QString::fromLatin1(next.key));
    this->*next.slot = page;
    stack->addWidget(page);
    return true;
}

void DazaWindow::_build_rest() {
    while (_build_next()) {
    }
}

void DazaWindow::_need(QWidget* const& page) {
    while (!page && _build_next()) {
    }
}

void DazaWindow::_build_soon() {
    if (_building_soon) return;
    _building_soon = true;
    // One page per turn of the event loop, so the window answers input and paints between them.
    auto* step = new QTimer(this);
    step->setInterval(0);
    connect(step, &QTimer::timeout, this, [this, step] {
        if (_build_next()) return;
        step->stop();
        step->deleteLater();
        // The media backend loads now, in a turn of its own, rather than on the first play.
        if (player) QTimer::singleShot(0, player, &MediaPort::prepare);
    });
    step->start();
}

bool DazaWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && watched == centralWidget()) {
        watched->removeEventFilter(this);
        // Queued: the paint under way finishes and reaches the screen first.
        QTimer::singleShot(0, this, &DazaWindow::_build_soon);
    }
    return QMainWindow::eventFilter(watched, event);
}

QWidget* DazaWindow::page_at(int index) {
    if (!stack || index < 0) return nullptr;
    while (index >= stack->count() && _build_next()) {
    }
    if (index >= stack->count()) return nullptr;
    return stack->widget(index);
}

namespace {

// The line edit a page offers for typing first (object name "box"), if any.
void focus_box(QWidget* page) {
    if (!page) return;
    if (auto* box = page->findChild<QLineEdit*>(QStringLiteral("box"))) box->setFocus();
}

}  // namespace

void DazaWindow::_page(int index) {
    QWidget* target = page_at(index);
    if (!target) return;
    QWidget* now = stack->currentWidget();
    if (now && now != target) {
        if (auto* p = dynamic_cast<PageProtocol*>(now)) p->on_hide();
    }
    stack->setCurrentIndex(index);
    for (int i = 0; i < _navs.size(); ++i) _navs[i]->set_active(i == index);
    // A page opened by a shortcut or from the tray may have its row scrolled out of the list.
    if (_nav_scroll && index < _navs.size()) _nav_scroll->ensureWidgetVisible(_navs[index], 0, 0);
    if (auto* p = dynamic_cast<PageProtocol*>(stack->currentWidget())) p->on_show();
    if (index == 1)
        focus_box(search);
    else if (index == 4)
        focus_box(vuzor);
}

void DazaWindow::open_page(const QString& key) {
    const int i = _page_keys.indexOf(key);
    if (i >= 0) _page(i);
}

// ---- pieces that arrive with other parts of the program ------------------------------

// The proxy watchdog and repair live in daza_window_proxy.cpp; the tray, notifications and
// close in daza_window_tray.cpp; the shortcuts in daza_window_keys.cpp.

// ---- the assistant chat's questions --------------------------------------------------
// The chat widget is reached by its invokable operations (say, set_busy, set_chips), so the
// window needs no knowledge of its type; a plain placeholder simply ignores them.

namespace {

void chat_say(QWidget* chat, const QString& text, bool mine) {
    if (chat) QMetaObject::invokeMethod(chat, "say", Q_ARG(QString, text), Q_ARG(bool, mine));
}
void chat_busy(QWidget* chat, bool on) {
    if (chat) QMetaObject::invokeMethod(chat, "set_busy", Q_ARG(bool, on));
}
void chat_chips(QWidget* chat, const QStringList& chips) {
    if (chat) QMetaObject::invokeMethod(chat, "set_chips", Q_ARG(QStringList, chips));
}

}  // namespace

QString DazaWindow::ai_who() const { return _ai_who.isEmpty() ? QStringLiteral("velk") : _ai_who; }

void DazaWindow::set_ai_who(const QString& who) { _ai_who = who; }

VpnControl* DazaWindow::vpn_control() {
    _need(vpn);
    return dynamic_cast<VpnControl*>(vpn);
}

void DazaWindow::_ask(const QString& text) {
    if (!_api->signed_in()) {
        chat_say(vuzor, QStringLiteral("Enter with your Velk V account, then ask again."), false);
        show_gate();
        return;
    }
    chat_say(vuzor, text, true);
    chat_busy(vuzor, true);
    chat_chips(vuzor, {});
    _set_status(QStringLiteral("Vuzor is writing\u2026"));
    // The persona is copied here, on the UI thread, and handed to the job.
    const QString who = ai_who();
    DazaApi* client = _api.get();
    // The answer belongs to the account that asked: after a sign-out neither it nor a
    // failure (a late refusal of the old token would open the sign-in card over the next
    // account, or read as the answer to its own question) is shown.
    _start_for_account(
        [client, text, who](const Job::Emit&) -> QVariant {
            const auto answer = daza::vuzor(*client, text, who);
            return QVariantList{answer.first, answer.second};
        },
        [this](const QVariant& payload) { _ask_ok(payload); }, [this](const QString& m) { _ask_bad(m); }, this);
}

void DazaWindow::_ask_ok(const QVariant& payload) {
    const QVariantList pair = payload.toList();
    const QString reply = pair.value(0).toString();
    const QStringList chips = pair.value(1).toStringList();
    chat_busy(vuzor, false);
    chat_say(vuzor, reply, false);
    chat_chips(vuzor, chips);
    _set_status(QStringLiteral("Vuzor"));
}

void DazaWindow::_ask_bad(const QString& message) {
    chat_busy(vuzor, false);
    chat_say(vuzor, message, false);
    _set_status(message, true);
    if (message.contains(QStringLiteral("Enter"))) show_gate();
}

}  // namespace daza

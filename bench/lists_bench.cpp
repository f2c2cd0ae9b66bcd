// How the list pages grow: each list is filled with 100, 1,000 and 10,000 rows of made-up data
// on a shown page of the window's size. The figure is the longest the window is kept from
// answering (the action's call, or one turn of the event loop after it) during the action
// and, for the long lists, while the user then scrolls to the list's end.
//   bench_lists [runs [list [rows]]]   prints "growth <list> <rows> <ms>" (median of the runs) per list and size
//
// With "cost" first it measures what the long lists cost in total, on the display it is given
// (the bench's Xvfb): bench_lists cost [runs [list, action, "wheel" or "wheel:<list>"]] prints
//   "cost <list> <rows> <cpu_ms> <grown_kb>"  paging from the top of a shown list to its end: the UI
//                                            thread's CPU time and the growth of resident memory
//                                            (tonight_shelf, library_queue, radio_list, and
//                                            chat_thread: a book of that many direct messages)
//   "act <action> <rows> <ms>"                the longest the window is kept from answering by one
//                                            action (next, track_start, filter_key, library_open)
//   "wheel <list> <rows> <cpu_ms> <grown_kb> <notches>"
//                                            turning the mouse wheel from the top of a list to its
//                                            end, one notch at a time, each painted, in the
//                                            program's own window (every page, the side bar, the
//                                            player bar; the shelf's covers, one of its own for
//                                            every track, fetched from a stand-in on this computer
//                                            as their rows come into view): the UI thread's CPU
//                                            time, the growth of resident memory and the notches it
//                                            took (tonight_shelf, library_queue, radio_list, vpn_rows)
#include "charts/library_page.h"
#include "charts/playlists.h"
#include "charts/radio_page.h"
#include "chat/chat_book.h"
#include "chat/chat_page.h"
#include "fake_window.h"
#include "music/catalog.h"
#include "pages/page_maker.h"
#include "standin.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "transport/constants.h"
#include "vpn_page/vpn_page.h"
#include "window/daza_window.h"
#include "window/media_port.h"
#include "window/row_pool.h"
#include "bench_clock.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <ctime>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace daza;
using namespace bench;

namespace {

// Scrolls the page's list to its end as a user holding the End key would, until it stops
// growing; the longest turn on the way.
double scroll_through(QWidget* page) {
    QScrollArea* area = nullptr;
    for (QScrollArea* a : page->findChildren<QScrollArea*>())
        if (!area || a->widget()->height() > area->widget()->height()) area = a;
    if (!area) return 0;
    QScrollBar* bar = area->verticalScrollBar();
    double longest = 0;
    int still = 0;
    for (int i = 0; i < 1000000 && still < 3; ++i) {
        const int before = bar->maximum();
        bar->setValue(bar->maximum());
        longest = std::max(longest, settle());
        still = bar->maximum() == before ? still + 1 : 0;
    }
    return longest;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A page shown alone in a top-level window of the main window's size.
struct Shown {
    QWidget frame;
    QWidget* page;
    // The page stays the caller's: it is handed back before the frame goes.
    ~Shown() { page->setParent(nullptr); }
    explicit Shown(QWidget* p) : page(p) {
        auto* lay = new QVBoxLayout(&frame);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(page);
        frame.resize(1120, 680);
        frame.show();
        // The first paint of a new window is no part of what is measured on the page.
        (void)QTest::qWaitForWindowExposed(&frame);
        settle();
    }
};

QList<Track> tracks(int n) {
    QList<Track> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        Track t;
        t.id = QString::number(i);
        t.title = (i % 2 ? QStringLiteral("Song ") : QStringLiteral("Rain ")) + QString::number(i);
        t.artist = QStringLiteral("Artist ") + QString::number(i % 97);
        t.url = QStringLiteral("http://127.0.0.1:9/") + t.id + QStringLiteral(".mp3");
        t.duration = QStringLiteral("3:%1").arg(i % 60, 2, 10, QLatin1Char('0'));
        t.source = QStringLiteral("Tonight");
        out << t;
    }
    return out;
}

Json plan(int n) {
    static const char* const schemes[] = {"vless", "vmess", "trojan", "ss"};
    Json rows = Json::array();
    for (int i = 0; i < n; ++i)
        rows.push_back(Json{{"remark", "Velk " + std::to_string(i)},
                            {"scheme", schemes[i % 4]},
                            {"lane", std::string(schemes[i % 4]) + ":ws/tls"},
                            {"host", "h" + std::to_string(i) + ".example"},
                            {"port", 443}});
    return Json{{"links", Json::array()}, {"rows", rows}, {"active", true}, {"note", ""}};
}

Json book(int n) {
    Json msgs = Json::array();
    for (int i = 0; i < n; ++i)
        msgs.push_back(Json{{"from", i % 3 ? "sara" : "ali"},
                            {"to", i % 3 ? "ali" : "sara"},
                            {"text", "line " + std::to_string(i)},
                            {"at", i + 1}});
    return Json{{"friends", Json::array({"sara"})}, {"me", "ali"}, {"msgs", msgs}, {"rooms", Json::array()}};
}

using Run = std::function<double(test::FakeWindow& desk, int rows)>;

// The largest of: the page's first fill, and a sync that brings the same plan.
double vpn_rows(test::FakeWindow& desk, int n) {
    VpnPage page(&desk);
    Shown shown(&page);
    const Json p = plan(n);
    const double first = timed([&] { page.show_plan(p, Json::object()); });
    const double again = timed([&] { page.show_plan(p, Json::object()); });
    return std::max({first, again, scroll_through(&page)});
}

double tonight_shelf(test::FakeWindow&, int n) {
    Catalog c(QStringLiteral("tonight"), QStringLiteral("Tonight"), QString(), QString(), true);
    Shown shown(&c);
    const QList<Track> shelf = tracks(n);
    const double filled = timed([&] { c.set_tracks(shelf, true); });
    return std::max(filled, scroll_through(&c));
}

// The largest of one typed key (half the rows stay) and the key taken back.
double tonight_filter(test::FakeWindow&, int n) {
    Catalog c(QStringLiteral("tonight"), QStringLiteral("Tonight"), QString(), QString(), true);
    Shown shown(&c);
    c.set_tracks(tracks(n), true);
    settle();
    const double typed = timed([&] { c.box->setText(QStringLiteral("r")); });
    const double back = timed([&] { c.box->setText(QString()); });
    return std::max(typed, back);
}

// The largest of opening the page with a queue and opening it again unchanged.
double library_queue(test::FakeWindow& desk, int n) {
    desk.queue = tracks(n);
    LibraryPage page(&desk);
    Shown shown(&page);
    const double first = timed([&] { page.on_show(); });
    const double again = timed([&] { page.on_show(); });
    const double scrolled = scroll_through(&page);
    desk.queue.clear();
    return std::max({first, again, scrolled});
}

double radio_list(test::FakeWindow& desk, int n) {
    RadioPage page(&desk);
    Shown shown(&page);
    QList<StationRow> rows;
    for (int i = 0; i < n; ++i)
        rows << StationRow{QString::number(i), QStringLiteral("Station ") + QString::number(i),
                           i % 2 ? QStringLiteral("Tehran") : QString(), QStringLiteral("http://127.0.0.1:9/s")};
    const double filled = timed([&] { page._show(rows); });
    return std::max(filled, scroll_through(&page));
}

// The largest of: opening the thread, a poll that brings nothing new and one that brings a line.
double chat_thread(test::FakeWindow& desk, int n) {
    ChatPage page(&desk);
    Shown shown(&page);
    page.peer = QStringLiteral("sara");
    const Json b = book(n);
    const double open = timed([&] { page.take_book(b); });
    const double same = timed([&] { page.take_book(b); });
    Json more = b;
    more["msgs"].push_back(Json{{"from", "sara"}, {"to", "ali"}, {"text", "new"}, {"at", n + 1}});
    const double added = timed([&] { page.take_book(more); });
    return std::max({open, same, added});
}

// ---- total cost of the long lists (bench_lists cost) ----------------------------------------

QScrollBar* list_bar(QWidget* page) {
    QScrollArea* area = nullptr;
    for (QScrollArea* a : page->findChildren<QScrollArea*>())
        if (!area || a->widget()->height() > area->widget()->height()) area = a;
    return area ? area->verticalScrollBar() : nullptr;
}

// What driving a list from its top to its end cost: the thread's CPU time, the memory grown
// on the way and the steps it took.
struct Cost {
    double cpu_ms = 0;
    long grown_kb = 0;
};
struct Wheeled {
    Cost cost;
    int notches = 0;
};
using Drive = Wheeled (*)(QWidget* page);

// Pages down from the top of the list to its end as a user holding Page Down would, each step
// painted before the next.
Wheeled page_through(QWidget* page) {
    QScrollBar* bar = list_bar(page);
    settle();
    Wheeled out;
    if (!bar) return out;
    bar->setValue(0);
    settle();
    const long kb = rss_kb();
    const double cpu = thread_cpu_ms();
    for (int i = 0; i < 1000000 && bar->value() < bar->maximum(); ++i) {
        bar->setValue(bar->value() + std::max(1, bar->pageStep()));
        ++out.notches;
        settle();
    }
    out.cost.cpu_ms = thread_cpu_ms() - cpu;
    out.cost.grown_kb = std::max(0L, rss_kb() - kb);
    return out;
}

Wheeled tonight_run(test::FakeWindow&, int n, Drive drive) {
    Catalog c(QStringLiteral("tonight"), QStringLiteral("Tonight"), QString(), QString(), true);
    Shown shown(&c);
    c.set_tracks(tracks(n), true);
    return drive(&c);
}

Wheeled library_run(test::FakeWindow& desk, int n, Drive drive) {
    desk.queue = tracks(n);
    LibraryPage page(&desk);
    Shown shown(&page);
    page.on_show();
    desk.settle();
    settle();
    const Wheeled out = drive(&page);
    desk.queue.clear();
    return out;
}

QList<StationRow> stations(int n) {
    QList<StationRow> rows;
    for (int i = 0; i < n; ++i)
        rows << StationRow{QString::number(i), QStringLiteral("Station ") + QString::number(i),
                           i % 2 ? QStringLiteral("Tehran") : QString(), QStringLiteral("http://127.0.0.1:9/s")};
    return rows;
}

Wheeled radio_run(test::FakeWindow& desk, int n, Drive drive) {
    RadioPage page(&desk);
    Shown shown(&page);
    page._show(stations(n));
    return drive(&page);
}

// A media player that plays nothing: the track start is the window's own work.
class SilentPort : public MediaPort {
public:
    using MediaPort::MediaPort;
    void stop() override {}
    void set_media(const QUrl&) override {}
    void play() override {}
    void pause() override {}
    State state() const override { return Stopped; }
    qint64 position() const override { return 0; }
    void set_position(qint64) override {}
    void set_volume(int) override {}
    int volume() const override { return 50; }
    void set_notify_interval(int) override {}
};

// The window with its tonight shelf of n tracks, scrolled to the end and back (every row
// passed once), playing the first track of the shelf as the queue.
struct Player {
    std::unique_ptr<DazaWindow> win;
    QList<Track> shelf;
    Catalog* tonight = nullptr;
    explicit Player(int n) : shelf(tracks(n)) {
        set_media_port_maker([](QObject* parent) { return new SilentPort(parent); });
        win = std::make_unique<DazaWindow>([](const QString& key, DazaWindow&) -> QWidget* {
            if (key == QLatin1String("tonight"))
                return new Catalog(QStringLiteral("tonight"), QStringLiteral("Tonight"), QString(), QString(), true);
            return nullptr;
        });
        tonight = dynamic_cast<Catalog*>(win->tonight);
        win->resize(1120, 680);
        win->show();
        win->open_page(QStringLiteral("tonight"));
        settle();
        tonight->set_tracks(shelf, true);
        page_through(tonight);
        list_bar(tonight)->setValue(0);
        settle();
    }
    ~Player() {
        (void)QTest::qWaitFor([this] { return win->_jobs.isEmpty(); }, 30000);
        win.reset();
        set_media_port_maker({});
    }
};

// A track start from the shelf (the window marks the new row, unmarks the old one, opens
// the track), and Next from there.
double track_start(int n) {
    Player p(n);
    p.win->_play(p.shelf[1], p.shelf);
    settle();
    return timed([&] { p.win->_play(p.shelf[2], p.shelf); });
}

double next_track(int n) {
    Player p(n);
    p.win->_play(p.shelf[n / 2], p.shelf);
    settle();
    return timed([&] { p.win->_next(); });
}

// One key typed into the filter (about half the tracks stay) after the list was paged through.
double filter_key(int n) {
    Catalog c(QStringLiteral("tonight"), QStringLiteral("Tonight"), QString(), QString(), true);
    Shown shown(&c);
    c.set_tracks(tracks(n), true);
    page_through(&c);
    return timed([&] { c.box->setText(QStringLiteral("r")); });
}

// Opening the library with a saved list of n tracks: the longest turn until the list shows.
double library_open(test::FakeWindow& desk, int n) {
    PlaylistRow row = Json::object();
    row["id"] = "bench";
    row["name"] = "Bench";
    Json items = Json::array();
    for (const PlaylistTrackRow& t : queue_rows(tracks(n))) items.push_back(t);
    row["tracks"] = std::move(items);
    row["best"] = "0";
    save_playlists({row});
    desk.queue.clear();
    LibraryPage page(&desk);
    Shown shown(&page);
    QElapsedTimer t;
    t.start();
    page.on_show();
    double longest = t.nsecsElapsed() / 1e6;
    for (int i = 0; i < 100000 && page.saved->count() == 0; ++i) longest = std::max(longest, turn());
    longest = std::max(longest, settle());
    save_playlists({});
    return page.saved->count() == 1 ? longest : -1;
}

// The open chat thread of a book of n direct messages, read for the page as its jobs read it
// (off the UI thread, so not counted), then driven from its top to its end.
Wheeled chat_run(test::FakeWindow& desk, int n, Drive drive) {
    ChatPage page(&desk);
    Shown shown(&page);
    page.peer = QStringLiteral("sara");
    page.take_view(chat::view_of(std::make_shared<const Json>(book(n)), QStringLiteral("ali"), page.peer, QString()));
    settle();
    return drive(&page);
}

Wheeled vpn_run(test::FakeWindow& desk, int n, Drive drive) {
    VpnPage page(&desk);
    Shown shown(&page);
    page.show_plan(plan(n), Json::object());
    settle();
    return drive(&page);
}

// ---- the mouse wheel in the program's window (bench_lists cost runs wheel) ------------------

// The program's window with every page, the side bar and the player bar, shown at its size.
struct Program {
    std::unique_ptr<DazaWindow> win;
    Program() {
        set_media_port_maker([](QObject* parent) { return new SilentPort(parent); });
        win = std::make_unique<DazaWindow>(page_maker());
        win->resize(1120, 680);
        win->show();
        (void)QTest::qWaitForWindowExposed(win.get());
        quiet();
    }
    ~Program() {
        (void)QTest::qWaitFor([this] { return win->_jobs.isEmpty(); }, 30000);
        win.reset();
        set_media_port_maker({});
    }
    // Until no job of the window runs (the shelf or a directory asked of a closed port).
    void quiet() {
        (void)QTest::qWaitFor([this] { return win->_busy == 0; }, 30000);
        settle();
    }
    QWidget* open(const char* key) {
        win->open_page(QString::fromLatin1(key));
        quiet();
        return win->stack->currentWidget();
    }
};

// Turns the mouse wheel over the middle of the list, one notch (120 eighths of a degree) at
// a time and each painted before the next, from the top of the list to its end. Each notch
// goes where the window's own delivery takes a user's wheel: to the widget under the pointer
// (a row, its cover, its title), which passes it on to its parents until the list scrolls.
Wheeled wheel_in_window(DazaWindow& win, QWidget* page) {
    QScrollArea* area = nullptr;
    for (QScrollArea* a : page->findChildren<QScrollArea*>())
        if (!area || a->widget()->height() > area->widget()->height()) area = a;
    Wheeled out;
    if (!area) return out;
    QScrollBar* bar = area->verticalScrollBar();
    bar->setValue(0);
    settle();
    QWidget* view = area->viewport();
    const QPoint global = view->mapToGlobal(QPoint(view->width() / 2, view->height() / 2));
    const long kb = rss_kb();
    const double cpu = thread_cpu_ms();
    for (int i = 0; i < 1000000 && bar->value() < bar->maximum(); ++i) {
        QWidget* under = win.childAt(win.mapFromGlobal(global));
        if (!under) under = view;
        // Each widget from the one under the pointer up gets the notch until one takes it, as
        // the application hands a wheel event from the window system on.
        for (QWidget* w = under; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
            QWheelEvent e(QPointF(w->mapFromGlobal(global)), QPointF(global), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            e.ignore();
            QApplication::sendEvent(w, &e);
            if (e.isAccepted()) break;
        }
        ++out.notches;
        settle();
    }
    out.cost.cpu_ms = thread_cpu_ms() - cpu;
    out.cost.grown_kb = std::max(0L, rss_kb() - kb);
    return out;
}

// n tracks, each with a cover of its own on the stand-in.
QList<Track> covered_tracks(int n, const std::string& origin) {
    QList<Track> out = tracks(n);
    for (int i = 0; i < n; ++i)
        out[i].photo = QString::fromStdString(origin + "/music/cover/own/" + std::to_string(i + 1) + ".png");
    return out;
}

Wheeled wheel_list(const QString& list, int n, const std::string& covers) {
    Program p;
    QWidget* page = nullptr;
    if (list == QLatin1String("tonight_shelf")) {
        page = p.open("tonight");
        if (auto* c = dynamic_cast<Catalog*>(page)) c->set_tracks(covered_tracks(n, covers), true);
    } else if (list == QLatin1String("library_queue")) {
        p.win->_queue = tracks(n);
        page = p.open("library");
    } else if (list == QLatin1String("radio_list")) {
        page = p.open("radio");
        if (auto* r = dynamic_cast<RadioPage*>(page)) r->_show(stations(n));
    } else if (list == QLatin1String("vpn_rows")) {
        page = p.open("vpn");
        if (auto* v = dynamic_cast<VpnPage*>(page)) v->show_plan(plan(n), Json::object());
    }
    if (!page) return {};
    settle();
    return wheel_in_window(*p.win, page);
}

int run_costs(int runs, const QString& only) {
    test::FakeWindow desk;
    using ListRun = std::function<Wheeled(test::FakeWindow&, int, Drive)>;
    if (only.startsWith(QLatin1String("wheel"))) {
        // The covers' stand-in, on this computer only.
        standin::Options options;
        options.own_covers = 10000;
        standin::StandIn covers(options);
        if (!covers.start()) return 1;
        const QString list = only.mid(6);
        for (const char* name : {"tonight_shelf", "library_queue", "radio_list", "vpn_rows"}) {
            if (!list.isEmpty() && list != QLatin1String(name)) continue;
            for (int rows : {1000, 10000}) {
                std::vector<double> cpu, kb, notches;
                for (int r = 0; r < runs; ++r) {
                    const Wheeled w = wheel_list(QLatin1String(name), rows, covers.origin());
                    cpu.push_back(w.cost.cpu_ms);
                    kb.push_back(w.cost.grown_kb);
                    notches.push_back(w.notches);
                    settle();
                }
                std::printf("wheel %s %d %.1f %.0f %.0f\n", name, rows, median(cpu), median(kb), median(notches));
                std::fflush(stdout);
            }
        }
        return 0;
    }
    // The VPN rows are paged through by the VPN rows bench.
    const std::pair<const char*, ListRun> lists[] = {
        {"tonight_shelf", tonight_run}, {"library_queue", library_run}, {"radio_list", radio_run},
        {"chat_thread", chat_run}};
    for (const auto& [name, run] : lists) {
        if (!only.isEmpty() && only != QLatin1String(name)) continue;
        for (int rows : {1000, 10000}) {
            std::vector<double> cpu, kb;
            for (int r = 0; r < runs; ++r) {
                const Cost c = run(desk, rows, page_through).cost;
                cpu.push_back(c.cpu_ms);
                kb.push_back(c.grown_kb);
                settle();
            }
            std::printf("cost %s %d %.1f %.0f\n", name, rows, median(cpu), median(kb));
            std::fflush(stdout);
        }
    }
    const std::pair<const char*, std::function<double(int)>> acts[] = {
        {"track_start", track_start},
        {"filter_key", filter_key},
        {"next", next_track},
        {"library_open", [&desk](int n) { return library_open(desk, n); }},
    };
    for (const auto& [name, act] : acts) {
        if (!only.isEmpty() && only != QLatin1String(name)) continue;
        for (int rows : {1000, 10000}) {
            std::vector<double> ms;
            for (int r = 0; r < runs; ++r) {
                ms.push_back(act(rows));
                settle();
            }
            std::printf("act %s %d %.1f\n", name, rows, median(ms));
            std::fflush(stdout);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Nothing here may reach past this computer: the service and the radio mirrors point at
    // a closed local port.
    qputenv("DAZA_BASE_OVERRIDE", "http://127.0.0.1:9");
    for (const char* v : {"DAZA_RADIO_MIRROR1_OVERRIDE", "DAZA_RADIO_MIRROR2_OVERRIDE", "DAZA_RADIO_MIRROR3_OVERRIDE"})
        qputenv(v, "http://127.0.0.1:9");
    QTemporaryDir data;
    qputenv("APPDATA", data.path().toUtf8());
    qputenv("DAZA_USER_DIR", data.path().toUtf8());

    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    set_lang(QStringLiteral("fa"));
    themes::use(QStringLiteral("snow_sapphire"));
    if (argc > 1 && QLatin1String(argv[1]) == QLatin1String("cost"))
        return run_costs(argc > 2 ? std::max(1, std::atoi(argv[2])) : 3,
                         argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString());
    test::FakeWindow desk;

    const std::pair<const char*, Run> lists[] = {
        {"vpn_rows", vpn_rows},           {"tonight_shelf", tonight_shelf}, {"tonight_filter", tonight_filter},
        {"library_queue", library_queue}, {"radio_list", radio_list},       {"chat_thread", chat_thread},
    };
    // Optionally one list, and one size: bench_lists runs [list [rows]]
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const int only_rows = argc > 3 ? std::atoi(argv[3]) : 0;
    for (const auto& [name, run] : lists) {
        if (!only.isEmpty() && only != QLatin1String(name)) continue;
        for (int rows : {100, 1000, 10000}) {
            if (only_rows > 0) rows = only_rows;
            std::vector<double> ms;
            for (int r = 0; r < runs; ++r) {
                ms.push_back(run(desk, rows));
                settle();
            }
            std::printf("growth %s %d %.1f\n", name, rows, median(ms));
            std::fflush(stdout);
            if (only_rows > 0) break;
        }
    }
    return 0;
}

// The charts and radio pages inside the real window, against the stand-in and its radio
// mirrors: what reaches the player bar when the user clicks.
#include "charts/charts_page.h"
#include "charts/radio_page.h"
#include "music/catalog.h"
#include "service/daza_api.h"
#include "transport/http.h"
#include "routes.h"
#include "lang/i18n.h"
#include "standin/standin.h"
#include "test_env.h"
#include "window/daza_window.h"
#include "window/media_port.h"
#include "window/row_pool.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace daza;
using daza::standin::Answer;
using daza::standin::StandIn;

namespace {

// Takes the media the window hands it and plays nothing.
class QuietPort : public MediaPort {
public:
    using MediaPort::MediaPort;
    void stop() override { _state = Stopped; }
    // Addresses are appended, not replaced, so a test can check both how many media the window
    // handed over and which came last.
    void set_media(const QUrl& url) override { media << url; }
    void play() override { _state = Playing; }
    void pause() override { _state = Paused; }
    State state() const override { return _state; }
    qint64 position() const override { return 0; }
    void set_position(qint64) override {}
    void set_volume(int) override {}
    int volume() const override { return 72; }
    void set_notify_interval(int) override {}

    State _state = Stopped;
    QList<QUrl> media;
};

// Points at the port the maker in SetUp built last; each new window's port overwrites it. The
// fixture does not own it, so read it only while the window that asked for it is open.
QuietPort* g_port = nullptr;

const char* const FEEDS[] = {"DAZA_APPLE_OVERRIDE", "DAZA_DEEZER_OVERRIDE", "DAZA_CHARTSITE_OVERRIDE"};

// Indexes count from 0 but the variables count from 1, so index 0 gives
// DAZA_RADIO_MIRROR1_OVERRIDE.
std::string mirror_variable(int i) { return "DAZA_RADIO_MIRROR" + std::to_string(i + 1) + "_OVERRIDE"; }

// Keeps only the push buttons among the laid out rows, in their order. Headings and other labels
// drop out, so the size is the number of entries and the first element is the topmost one.
QList<QPushButton*> buttons_in(QLayout* layout) {
    QList<QPushButton*> out;
    for (QWidget* w : laid_out_rows(layout))
        if (auto* b = qobject_cast<QPushButton*>(w)) out << b;
    return out;
}

class ChartsWindowTest : public ::testing::Test {
protected:
    // Each server has to be started before its origin is read, and every variable has to be set
    // before open(), because the pages begin loading as soon as the window is built.
    void SetUp() override {
        test::fresh_appdata();
        set_lang(QStringLiteral("en"));
        server = std::make_unique<StandIn>();
        ASSERT_TRUE(server->start());
        setenv("DAZA_BASE_OVERRIDE", server->origin().c_str(), 1);
        for (const char* v : FEEDS) setenv(v, server->origin().c_str(), 1);
        for (int i = 0; i < 3; ++i) {
            standin::Options o;
            o.with_routes = false;
            mirrors[i] = std::make_unique<StandIn>(o);
            standin::add_radio_mirror_routes(*mirrors[i]);
            ASSERT_TRUE(mirrors[i]->start());
            setenv(mirror_variable(i).c_str(), mirrors[i]->origin().c_str(), 1);
        }
        set_media_port_maker([](QObject* parent) { return g_port = new QuietPort(parent); });
    }
    // The window goes first and the servers after it, so no running job loses the server it is
    // talking to. The wait is an EXPECT, not an ASSERT, so that a timeout still lets the rest of
    // the cleanup run. A test that failed before open() has no window, hence the check.
    void TearDown() override {
        if (win) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return win->_jobs.isEmpty(); }, 30000));
        }
        win.reset();
        set_media_port_maker({});
        for (auto& m : mirrors) m.reset();
        server.reset();
        unsetenv("DAZA_BASE_OVERRIDE");
        for (const char* v : FEEDS) unsetenv(v);
        for (int i = 0; i < 3; ++i) unsetenv(mirror_variable(i).c_str());
        // The language is shared by the whole process, so it is put back for the tests that run
        // after this one.
        set_lang(QStringLiteral("fa"));
    }
    // Builds the window with just these two pages real; a null return leaves every other key
    // without a page from here. Both pages are built in the same window, so both loads begin
    // whichever page a test looks at.
    void open() {
        win = std::make_unique<DazaWindow>([](const QString& key, DazaWindow& desk) -> QWidget* {
            if (key == QLatin1String("charts")) return new ChartsPage(&desk);
            if (key == QLatin1String("radio")) return new RadioPage(&desk);
            return nullptr;
        });
    }
    // The cast gives null when the window holds no such page, which is why the tests assert
    // radio() or charts() before using it. The window itself must already be open.
    RadioPage* radio() const { return dynamic_cast<RadioPage*>(win->radio); }
    ChartsPage* charts() const { return dynamic_cast<ChartsPage*>(win->charts); }

    // Members are destroyed in reverse order, so even without TearDown the window would go before
    // the mirrors and the server.
    std::unique_ptr<StandIn> server;
    std::unique_ptr<StandIn> mirrors[3];
    std::unique_ptr<DazaWindow> win;
};

TEST_F(ChartsWindowTest, RadioListsTheTopStationsThenFindsAndPlaysOne) {
    QElapsedTimer clock;
    clock.start();
    open();
    ASSERT_TRUE(radio());
    ASSERT_TRUE(QTest::qWaitFor([&] { return buttons_in(radio()->list).size() == 6; }, 30000));
    // The clock was started before the window was built, so this is a lower bound on the whole
    // start: the first list may not arrive within the first 400 ms.
    EXPECT_GE(clock.elapsed(), 400);
    // Showing the top stations must cost the first mirror exactly one request.
    EXPECT_EQ(mirrors[0]->received().size(), 1u);
    EXPECT_EQ(win->status->text(), "6 stations");

    win->open_page(QStringLiteral("radio"));
    radio()->box->setText(QStringLiteral("golha"));
    radio()->look->click();
    // The list held six stations until now, so a count of one means the search result has replaced
    // the top list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return buttons_in(radio()->list).size() == 1; }, 30000));
    EXPECT_EQ(win->status->text(), "1 stations");
    buttons_in(radio()->list).front()->click();
    ASSERT_TRUE(g_port);
    // Exactly one address for one click: a station that was handed over twice would fail here.
    ASSERT_EQ(g_port->media.size(), 1);
    EXPECT_EQ(g_port->media.last().toString().toStdString(), mirrors[0]->origin() + "/stream/2.mp3");
    EXPECT_EQ(g_port->_state, MediaPort::Playing);
    EXPECT_TRUE(win->now_title->text().contains("Radio Golha"));
    EXPECT_TRUE(win->now_artist->text().endsWith(QString::fromUtf8(u8"IR · AAC")));
    EXPECT_EQ(win->status->text(), "Radio");
    // A station is not a track of a queue: playing one leaves no current track and nothing queued,
    // though the player bar shows its name.
    EXPECT_FALSE(win->_current.has_value());
    EXPECT_TRUE(win->_queue.isEmpty());

    // A station that names no country or codec shows "Radio" as its artist line.
    const Json bare = Json::array({{{"name", "Bare FM"}, {"url", mirrors[0]->origin() + "/stream/9.mp3"}}});
    mirrors[0]->script("/json/stations/search", Answer::text(200, bare.dump(), "application/json"));
    radio()->box->setText(QStringLiteral("bare"));
    radio()->look->click();
    // The search before this one also left a single row, so the count cannot tell the new list
    // from the old and the caption is compared instead. value(0) gives null on an empty list,
    // which keeps the check valid while the rows are being replaced.
    ASSERT_TRUE(QTest::qWaitFor([&] { return buttons_in(radio()->list).value(0) &&
                                             buttons_in(radio()->list).value(0)->text() == "Bare FM"; },
                                30000));
    buttons_in(radio()->list).front()->click();
    EXPECT_EQ(win->now_artist->text().endsWith("Radio"), true);
    EXPECT_EQ(win->status->text(), "Radio");
}

// The shelf and the first stations load by themselves at start. A sync that fails meanwhile is
// the newest action: their counts, coming later, do not write over its failure, in the time a
// held notice is kept nor after it; a list the user asks for then does.
TEST_F(ChartsWindowTest, TheLoadsOfTheStartDoNotCoverAFailedSync) {
    struct Case {
        const char* what;
        bool too_big;  // the sync's reply is too big (a held notice), else the service is gone
        QString failure;
    } cases[] = {{"a reply too big", true, t("reply_too_big")}, {"a service that does not answer", false, t("net_down")}};
    const std::string shelf = "/api/music/new", top = "/json/stations/topclick/30";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case has no window yet. Later ones let the old window finish its jobs before
        // it is destroyed and its data folder is replaced.
        if (win) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return win->_jobs.isEmpty(); }, 30000));
        }
        win.reset();
        test::fresh_appdata();
        // The unreachable case below points this variable at a closed port, so each case sets it
        // afresh and does not depend on the order of the table.
        setenv("DAZA_BASE_OVERRIDE", server->origin().c_str(), 1);
        // Both holds must be in place before the window is built, since it asks for the shelf and
        // the stations by itself at once.
        server->hold(shelf);
        mirrors[0]->hold(top);
        win = std::make_unique<DazaWindow>([](const QString& key, DazaWindow& desk) -> QWidget* {
            if (key == QLatin1String("tonight"))
                return new Catalog(t("tonight"), t("tonight"), t("same_account"), t("search"), true);
            if (key == QLatin1String("radio")) return new RadioPage(&desk);
            return nullptr;
        });
        // A short hold lets the test outlast the time a notice is kept and look at what comes
        // after it.
        win->_status_hold_ms = 300;
        auto* tonight = dynamic_cast<Catalog*>(win->tonight);
        ASSERT_TRUE(tonight && radio());
        // Both requests have now reached their servers and are stuck there, so their results are
        // certain to come after the failure of the sync.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server->held(shelf) == 1 && mirrors[0]->held(top) == 1; }, 30000));

        // Signing in needs the service, so it comes before the branch that takes the service away.
        win->api().login(QStringLiteral("sara"), QStringLiteral("sara-demo-pass"));
        ASSERT_TRUE(win->api().signed_in());
        // The padding alone is ten characters over REPLY_BODY_MAX, so the reply is too big
        // whatever the rest of the JSON adds. The other branch moves only the address used from
        // now on; the held shelf request is already with the old server.
        if (c.too_big)
            server->script_once("/api/phone/friends", Answer::json(200, {{"friends", Json::array()},
                                                                        {"pad", std::string(REPLY_BODY_MAX + 10, 'f')}}));
        else
            setenv("DAZA_BASE_OVERRIDE", ("http://127.0.0.1:" + std::to_string(standin::closed_port())).c_str(), 1);
        win->sync_now();
        ASSERT_TRUE(QTest::qWaitFor([&] { return win->status->text() == c.failure; }, 30000));
        EXPECT_TRUE(win->_status_bad);

        // The failure is on show by now, so whatever these two replies write to the status line
        // would have to cover it.
        server->release_held(shelf);
        mirrors[0]->release_held(top);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !tonight->_all.isEmpty() && buttons_in(radio()->list).size() == 6; },
                                    30000));
        // Whatever waited behind the held notice has had its turn.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return win->_status_queue.isEmpty() && !(win->_status_pace && win->_status_pace->isActive()); },
            30000));
        // Checked once both lists are filled and the queue of notices has run dry, so a count that
        // was merely delayed would be caught too.
        EXPECT_EQ(win->status->text(), c.failure);
        EXPECT_TRUE(win->_status_bad);

        // The user asks for the stations again: that newer outcome replaces the failure.
        radio()->top->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return win->status->text() == QStringLiteral("6 stations"); }, 30000));
        EXPECT_FALSE(win->_status_bad);
    }
}

TEST_F(ChartsWindowTest, ChartsShowTheShelfAndFeedsAndAClickPlaysWithItsQueue) {
    open();
    ASSERT_TRUE(charts());
    win->open_page(QStringLiteral("charts"));
    // Loading is over when something is laid out and the page's own status line is empty again;
    // waiting for the first alone could catch a page that is half filled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return charts()->body->count() > 0 && charts()->status->text().isEmpty(); },
                                30000));
    const QList<QPushButton*> buttons = buttons_in(charts()->body);
    // The demo shelf, then four Apple rows and four Deezer rows.
    ASSERT_GE(buttons.size(), 8 + 6);
    QStringList headings;
    // Only labels laid out directly in the body count: indexOf gives -1 for a label that sits
    // elsewhere in the page, even one with the same object name.
    for (auto* l : charts()->findChildren<QLabel*>())
        if (l->objectName() == QLatin1String("section") && charts()->body->indexOf(l) >= 0) headings << l->text();
    EXPECT_EQ(headings.size(), 5);

    buttons.front()->click();
    ASSERT_TRUE(win->_current.has_value());
    EXPECT_EQ(buttons.front()->text(), win->_current->title + "\n" + win->_current->artist);
    EXPECT_FALSE(win->_queue.isEmpty());
    // The queue comes from the shelf the button belongs to, not from all the feeds, so it holds at
    // most SHELF_SHOWN tracks. As the first button was clicked, the current track is also the
    // front of the queue.
    EXPECT_LE(win->_queue.size(), ChartsPage::SHELF_SHOWN);
    EXPECT_EQ(win->_queue.front().id, win->_current->id);
    // The media may arrive some time after the click, so this waits. The port is given a file on
    // disk here, while a radio station hands it the stream's web address.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !g_port->media.isEmpty(); }, 30000));
    EXPECT_TRUE(g_port->media.last().isLocalFile());
}

}  // namespace

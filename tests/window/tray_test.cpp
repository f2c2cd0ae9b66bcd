// The tray icon and its menu, balloon notifications, and what minimising and closing the
// window do with and without a notification area.
#include "platform/process.h"
#include "service/daza_api.h"
#include "lang/i18n.h"
#include "test_env.h"
#include "transport/data_dir.h"
#include "transport/session.h"
#include "vpn/vpn_core.h"
#include "window/daza_window.h"
#include "window/tray_seams.h"
#include "window/vpn_control.h"
#include "window_test_support.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace daza;
using daza::test::CountingVpnPage;

namespace {

// One notification as the balloon seam received it, so tests can compare title and text without a
// real popup.
struct Balloon {
    QString title;
    QString text;
};

// The fixture puts recording lambdas in place of the tray seams, so balloons, hints and quit
// requests land in its own fields. Several tests call TearDown() and open() again in one body; the
// recorded balloons, hints and quits survive that, so a test that counts from zero must clear them
// itself.
struct Tray : ::testing::Test {
    bool area = true;  // whether the system has a notification area right now
    std::vector<Balloon> balloons;
    std::vector<QString> hints;
    int quits = 0;
    std::unique_ptr<DazaWindow> w;
    // Set by the page factory in open() when the window asks for its "vpn" page; TearDown() does
    // not reset it.
    CountingVpnPage* vpn_page = nullptr;
    test::StandInCore fake_core;

    // The order matters: the fresh data folder comes before the session is saved into it, and the
    // seams and the session must be in place before the window is constructed, because the icon is
    // decided there. A null session saves nothing.
    void open(const Json& session = Json(), bool with_area = true) {
        test::fresh_appdata();
        area = with_area;
        reset_tray_seams();
        // Reads the field on each call, so a test can make the area vanish or appear after the
        // window is open.
        tray_seams().available = [this] { return area; };
        tray_seams().balloon = [this](QSystemTrayIcon*, const QString& title, const QString& text) {
            balloons.push_back({title, text});
        };
        tray_seams().hint = [this](QWidget* parent, const QString& title, const QString& text) {
            EXPECT_EQ(parent, w.get());
            EXPECT_EQ(title, QStringLiteral("Velk V Daza"));
            // The window is still on screen while the box is up.
            EXPECT_TRUE(w->isVisible());
            hints.push_back(text);
        };
        tray_seams().quit = [this] { ++quits; };
        if (!session.is_null()) save_session(session);
        // Only the "vpn" page is replaced, by one that counts its connects and stops; for other
        // keys the factory returns null.
        w = std::make_unique<DazaWindow>([this](const QString& key, DazaWindow&) -> QWidget* {
            if (key == QLatin1String("vpn")) return vpn_page = new CountingVpnPage;
            return nullptr;
        });
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }
    void TearDown() override {
        fake_core.stop();
        if (w) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return w->_busy == 0; }, 30000));
            w.reset();
        }
        reset_tray_seams();
    }
    void core_runs() { fake_core.start(); }
    // Goes through load_session() and not the window's api, so it shows what was really saved; the
    // two differ when a save fails.
    static Json saved() { return load_session(); }
    QStringList menu_texts() const {
        QStringList texts;
        for (QAction* a : w->tray->contextMenu()->actions()) texts << a->text();
        return texts;
    }
    // The entry is a position in the menu: 0 shows the window, 1 toggles the VPN, 2 opens the
    // settings, 3 quits. A new entry in between would shift these numbers.
    void trigger(int entry) { w->tray->contextMenu()->actions().at(entry)->trigger(); }
};

}  // namespace

// ---- notifications ---------------------------------------------------------------------

TEST_F(Tray, NotesFollowTheSwitchesAndDropARepeatOfTheLastTextOfTheirKind) {
    // One call of _note() with the switches in force at that moment and whether a balloon must
    // come of it.
    struct Step {
        Json notify;  // the session's "notify" at this moment; null: none stored
        const char* kind;
        const char* text;
        bool shown;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // In the first case "Connected" is dropped under this switch and sent again under vpn_on. Had
    // the dropped text been remembered, the second would be taken for a repeat and not shown.
    const Json vpn_off = Json::object({{"vpn", false}, {"quota", true}});
    const Json vpn_on = Json::object({{"vpn", true}, {"quota", true}});
    const Case cases[] = {
        {"switched off, then on: the dropped text was not remembered",
         {{vpn_off, "vpn", "Connected", false}, {vpn_on, "vpn", "Connected", true}}},
        {"no switches stored", {{Json(), "vpn", "Connected", true}, {Json(), "quota", "Low", true}}},
        {"switches as a list", {{Json::array({false}), "vpn", "Connected", true}}},
        {"switches as a text", {{Json("off"), "quota", "Low", true}}},
        {"zero and null are not off",
         {{Json::object({{"vpn", 0}}), "vpn", "a", true},
          {Json::object({{"vpn", nullptr}}), "vpn", "b", true},
          {Json::object({{"vpn", ""}}), "vpn", "c", true}}},
        {"a kind missing from the switches is on", {{Json::object({{"quota", false}}), "vpn", "Connected", true}}},
        {"the same text twice in a row", {{Json(), "vpn", "Connected", true}, {Json(), "vpn", "Connected", false}}},
        {"alternating texts all show",
         {{Json(), "vpn", "Connected", true}, {Json(), "vpn", "stopped", true}, {Json(), "vpn", "Connected", true}}},
        {"kinds never suppress each other",
         {{Json(), "vpn", "Same", true}, {Json(), "quota", "Same", true}, {Json(), "quota", "Same", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new window, because the last text of each kind is remembered in the
        // window.
        open();
        for (const Step& s : c.steps) {
            // A null step removes the key altogether, which is how "none stored" is set up.
            if (s.notify.is_null())
                w->api().session_remove("notify");
            else
                w->api().session_set("notify", s.notify);
            const size_t before = balloons.size();
            w->_note(QString::fromUtf8(s.kind), QString::fromUtf8(s.text));
            // Compares growth and not a total: for the same text twice the count goes from 0 to 1,
            // then stays at 1. The assertion is fatal because back() below must not be called on
            // an empty vector.
            ASSERT_EQ(balloons.size(), before + (s.shown ? 1 : 0)) << s.kind << " " << s.text;
            if (s.shown) {
                EXPECT_EQ(balloons.back().title, QStringLiteral("Velk V Daza"));
                EXPECT_EQ(balloons.back().text, QString::fromUtf8(s.text));
            }
        }
        TearDown();
        balloons.clear();
    }
}

// A note is remembered even when it cannot be shown, both with no icon from the start and with an
// area that goes away later.
TEST_F(Tray, WithoutANotificationAreaANoteIsRememberedButNotShown) {
    open(Json(), false);
    EXPECT_EQ(w->tray, nullptr);
    w->_note(QStringLiteral("vpn"), QStringLiteral("Connected"));
    EXPECT_TRUE(balloons.empty());
    EXPECT_EQ(w->_notes.value(QStringLiteral("vpn")), QStringLiteral("Connected"));
    TearDown();

    // The area goes away while the program runs: remembered, not shown, then dropped as a repeat.
    open();
    area = false;
    w->_note(QStringLiteral("quota"), QStringLiteral("Low"));
    // With the area back a new text would be shown, so the empty list below proves that the repeat
    // check dropped this one.
    area = true;
    w->_note(QStringLiteral("quota"), QStringLiteral("Low"));
    EXPECT_TRUE(balloons.empty());
}

// ---- the tray icon and its menu ----------------------------------------------------------

TEST_F(Tray, TheIconIsMadeOnlyWhenThereIsANotificationAreaAtStart) {
    open(Json(), false);
    EXPECT_EQ(w->tray, nullptr);
    // Closing a message box must never end the program on its own.
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    area = true;  // an area that turns up later gets no icon in this run
    // The setting is missing, which counts as on, and the area is there again, yet the close
    // quits: without an icon from the start, a hidden window could not be brought back.
    w->close();
    EXPECT_EQ(quits, 1);
    TearDown();

    open();
    ASSERT_NE(w->tray, nullptr);
    EXPECT_EQ(w->tray->parent(), w.get());
    EXPECT_TRUE(w->tray->toolTip().isEmpty());
    EXPECT_FALSE(w->tray->icon().isNull());
    // The order is checked as well as the texts, since trigger() picks entries by position.
    EXPECT_EQ(menu_texts(), (QStringList{t("tray_show"), t("connect"), t("settings"), t("tray_quit")}));
}

TEST_F(Tray, TheMenuEntriesShowTheWindowToggleTheVpnAndQuit) {
    open();
    // Leaves the first page, so that the check after Show can tell a kept page from a reset one.
    w->_page(2);
    w->close();  // to the tray
    ASSERT_FALSE(w->isVisible());

    trigger(1);  // Connect: toggles the VPN without showing the window
    EXPECT_EQ(vpn_page->connects, 1);
    EXPECT_FALSE(w->isVisible());
    core_runs();
    trigger(1);
    EXPECT_EQ(vpn_page->stops, 1);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(menu_texts().at(1), t("connect"));

    trigger(0);  // Show: back on the page it had
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->stack->currentIndex(), 2);

    w->close();
    trigger(2);  // Settings: shown on the settings page
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->stack->currentIndex(), 17);
    EXPECT_EQ(quits, 0);
}

TEST_F(Tray, SettingsFromTheMenuShowsItsSidebarRowScrolledIntoView) {
    open();
    // At its smallest size the sidebar no longer fits and has to scroll. The wait is for the
    // layout to catch up; without a scroll range the row would be in view anyway and the test
    // would prove nothing.
    w->resize(w->minimumSize());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->_nav_scroll->verticalScrollBar()->maximum() > 0; }));
    test::scroll_rows(*w, false);
    // A precondition: the row must start out of view for the last check to mean anything.
    ASSERT_FALSE(test::row_in_view(*w, 17));
    w->close();  // to the tray
    trigger(2);
    ASSERT_EQ(w->stack->currentIndex(), 17);
    EXPECT_TRUE(test::row_in_view(*w, 17));
}

TEST_F(Tray, OnlyASingleClickOnTheIconBringsTheWindowBack) {
    open();
    w->close();
    ASSERT_FALSE(w->isVisible());
    for (auto reason : {QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Context,
                        QSystemTrayIcon::Unknown}) {
        // Emitting the signal stands in for a click on the icon, so each reason can be tried
        // without a desktop's tray.
        emit w->tray->activated(reason);
        EXPECT_FALSE(w->isVisible()) << int(reason);
    }
    emit w->tray->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(w->isVisible());

    // A maximised window comes back in its normal size.
    w->showMaximized();
    // The window system may apply the state later, so both this change and the way back are waited
    // for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->isMaximized(); }));
    emit w->tray->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isMaximized(); }));
    EXPECT_TRUE(w->isVisible());
}

// ---- close and minimise ------------------------------------------------------------------

TEST_F(Tray, CloseHidesOrQuitsByTheCloseToTraySettingAndTheArea) {
    struct Case {
        const char* name;
        Json session;
        bool with_area;
        bool hides;
    };
    // Hiding needs both the setting and an area. A missing or null setting counts as on; an
    // explicit false, or no area, makes the close quit.
    const Case cases[] = {
        {"setting missing, area present", Json(), true, true},
        {"setting null, area present", Json::object({{"close_tray", nullptr}}), true, true},
        {"setting on, area present", Json::object({{"close_tray", true}}), true, true},
        {"setting off, area present", Json::object({{"close_tray", false}}), true, false},
        {"setting on, no area", Json::object({{"close_tray", true}}), false, false},
        {"setting missing, no area", Json(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.session, c.with_area);
        w->resize(1000, 640);
        w->close();
        // The window is gone from the screen in both outcomes; only the quit and hint counts tell
        // hiding from quitting.
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(quits, c.hides ? 0 : 1);
        EXPECT_EQ(hints.size(), c.hides ? 1u : 0u);
        // Either way the window's place and the volume were saved first.
        const Json geo = saved().value("geo", Json());
        // geo[2] and geo[3] are the width and height, 1000 and 640 from the resize above. The
        // check is fatal because the next lines index into the value.
        ASSERT_TRUE(geo.is_array());
        EXPECT_EQ(geo[2], 1000);
        EXPECT_EQ(geo[3], 640);
        EXPECT_TRUE(saved().contains("volume"));
        TearDown();
        // The fixture keeps its counts across TearDown(), so the next case must start from zero.
        quits = 0;
        hints.clear();
    }
}

TEST_F(Tray, TheHintComesWithTheFirstCloseToTheTrayOnlyAndIsRemembered) {
    open();
    w->close();
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints[0], t("tray_hint"));
    EXPECT_EQ(saved().value("tray_told", Json()), Json(true));

    w->show();
    w->close();
    EXPECT_EQ(hints.size(), 1u);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(quits, 0);
    TearDown();

    // The next start with the same session file: no hint either.
    const Json session = saved();
    open(session);
    w->close();
    // The list was not cleared, so the one hint is still that of the first run.
    EXPECT_TRUE(hints.size() == 1u);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(Tray, AHintWhoseFlagCannotBeSavedIsStillShownAndTheWindowStillHides) {
    open();
    // A folder where the session file should be: every save fails.
    QFile::remove(session_path());
    ASSERT_TRUE(QDir().mkpath(session_path()));
    w->close();
    EXPECT_EQ(hints.size(), 1u);
    EXPECT_FALSE(w->isVisible());
    // The flag holds in memory although the file could not be written, and that is what keeps the
    // second close in this run silent.
    EXPECT_EQ(w->api().session_get("tray_told"), Json(true));
    w->show();
    w->close();
    EXPECT_EQ(hints.size(), 1u);
}

TEST_F(Tray, MinimisingHidesOnTheNextTurnWithoutAHintOrASave) {
    open();
    // The raw bytes of the session file, compared again after minimising, so that any save that
    // changed the file would show. A file that cannot be opened reads as empty.
    const QByteArray before = [] {
        QFile f(session_path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    w->showMinimized();
    // Hiding does not happen inside showMinimized() but when events are next processed, hence the
    // wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }));
    EXPECT_TRUE(w->isMinimized());
    EXPECT_TRUE(hints.empty());
    EXPECT_TRUE(w->api().session_get("tray_told").is_null());
    QFile f(session_path());
    EXPECT_EQ(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(), before);

    emit w->tray->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(w->isVisible());
    // Coming back from the tray has to undo the minimised state too; a window that is merely shown
    // again would stay in the taskbar.
    EXPECT_FALSE(w->isMinimized());
}

TEST_F(Tray, MinimisingWithTheSettingOffOrNoAreaKeepsTheWindowInTheTaskbar) {
    for (bool with_area : {true, false}) {
        SCOPED_TRACE(with_area);
        // Two separate reasons to stay: the setting is off while an area exists, or the setting is
        // missing and there is no area.
        open(with_area ? Json::object({{"close_tray", false}}) : Json(), with_area);
        w->showMinimized();
        // There is nothing to wait for when nothing should happen, so events run for 50 ms to give
        // a deferred hide its chance.
        QTest::qWait(50);
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->isMinimized());
        w->close();
        EXPECT_EQ(quits, 1);
        TearDown();
        quits = 0;
    }
}

// ---- quitting ------------------------------------------------------------------------------

TEST_F(Tray, QuitFromTheMenuWhileHiddenStopsTheEngineAndEndsTheLoopUnseen) {
    open();
    w->close();
    ASSERT_FALSE(w->isVisible());
    ASSERT_EQ(hints.size(), 1u);
    core_runs();
    bool shown = false;
    // Notes every Show event, so that a window that flashes up and is hidden again before
    // trigger() returns is caught; isVisible() afterwards would miss it. Returning false lets the
    // events through.
    struct ShowSpy : QObject {
        bool* seen;
        explicit ShowSpy(bool* s) : seen(s) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Show) *seen = true;
            return false;
        }
    } spy(&shown);
    // Installed only now, so that the Show event from open() does not count.
    w->installEventFilter(&spy);

    trigger(3);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(w->_quitting);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(core().running());
    // Checks that the process itself has ended, beyond what core().running() reports.
    EXPECT_TRUE(fake_core.proc->wait_for(5));
    // The one hint is from the close above; quitting adds none.
    EXPECT_EQ(hints.size(), 1u);
    EXPECT_EQ(saved().value("tray_told", Json()), Json(true));
    w->removeEventFilter(&spy);
}

TEST_F(Tray, AnOrdinaryCloseWithTheSettingOffStopsTheEngineQuietly) {
    open(Json::object({{"close_tray", false}}));
    core_runs();
    // A copy of the log before the close, to show that stopping the engine this way adds no line.
    const QStringList lines = core().lines.get();
    w->close();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(core().running());
    EXPECT_EQ(core().lines.get(), lines);  // quiet: no "Core stopped." line
}

TEST(TrayRule, CloseHidesOnlyWithTheSettingAndAnAreaAndNoQuit) {
    // The first line has all conditions met; each of the next three spoils just one of them and
    // must give false.
    EXPECT_TRUE(close_hides(true, true, false));
    EXPECT_FALSE(close_hides(true, true, true));
    EXPECT_FALSE(close_hides(false, true, false));
    EXPECT_FALSE(close_hides(true, false, false));
    EXPECT_TRUE(wants_tray(Json()));
    EXPECT_TRUE(wants_tray(Json::array()));
    EXPECT_TRUE(wants_tray(Json::object()));
    EXPECT_TRUE(wants_tray(Json::object({{"close_tray", nullptr}})));
    EXPECT_FALSE(wants_tray(Json::object({{"close_tray", false}})));
    // A stored 0 turns this setting off, unlike the notification switches, where only false does.
    EXPECT_FALSE(wants_tray(Json::object({{"close_tray", 0}})));
    EXPECT_TRUE(wants_tray(Json::object({{"close_tray", 1}})));
}

// ---- layout direction --------------------------------------------------------------------

// The direction chosen at start holds until the next start, whatever language is chosen on
// the way: Qt's own catalogue going in or out must not turn the window, its tray menu or a
// dialog around.
TEST_F(Tray, ChoosingALanguageKeepsTheDirectionOfTheWindowTrayMenuAndDialogs) {
    // Language and direction belong to the whole application, so both are kept here and put back
    // at the end for the tests that follow.
    const QString old_lang = lang();
    const Qt::LayoutDirection old_dir = QApplication::layoutDirection();
    struct Case {
        const char* start;
        const char* chosen;
        Qt::LayoutDirection held;
    };
    // Each case starts in one language and switches to one of the opposite direction, so a
    // direction that followed the language would show at once.
    for (const Case& c : {Case{"fa", "en", Qt::RightToLeft}, Case{"en", "fa", Qt::LeftToRight}}) {
        SCOPED_TRACE(c.start);
        set_lang(QString::fromLatin1(c.start));
        QApplication::setLayoutDirection(c.held);
        open();
        // Dialogs of the window, one open before the switch and one opened after it; the
        // window takes them with it.
        auto* before = new QDialog(w.get());
        before->show();
        // Where the player bar's Previous and Next stand, as the user sees them.
        ASSERT_NE(w->prev_btn, nullptr);
        ASSERT_NE(w->next_btn, nullptr);
        // Pending events run first so that a layout change still in the queue is included. The
        // positions are measured from the window's left edge, whatever the layout direction.
        auto steps_at = [this] {
            QCoreApplication::processEvents();
            return qMakePair(w->prev_btn->mapTo(w.get(), QPoint(0, 0)).x(),
                             w->next_btn->mapTo(w.get(), QPoint(0, 0)).x());
        };
        const QPair<int, int> steps = steps_at();
        // Right to left, Previous stands to the right of Next: x positions of, say, 600 and 500
        // make the comparison true, as the held direction demands. Left to right it must be false.
        EXPECT_EQ(steps.first > steps.second, c.held == Qt::RightToLeft) << steps.first << " " << steps.second;
        set_lang(QString::fromLatin1(c.chosen));
        QCoreApplication::processEvents();
        auto* after = new QDialog(w.get());
        after->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::layoutDirection(), c.held);
        EXPECT_EQ(w->layoutDirection(), c.held);
        ASSERT_NE(w->next_btn, nullptr);
        EXPECT_EQ(w->next_btn->layoutDirection(), c.held);
        ASSERT_NE(w->tray, nullptr);
        EXPECT_EQ(w->tray->contextMenu()->layoutDirection(), c.held);
        EXPECT_EQ(before->layoutDirection(), c.held);
        EXPECT_EQ(after->layoutDirection(), c.held);
        // Checks the places on screen too, since a mirrored player bar would swap the two buttons.
        EXPECT_EQ(steps_at(), steps);
        // And back again.
        set_lang(QString::fromLatin1(c.start));
        QCoreApplication::processEvents();
        EXPECT_EQ(w->layoutDirection(), c.held);
        EXPECT_EQ(steps_at(), steps);
        EXPECT_EQ(w->tray->contextMenu()->layoutDirection(), c.held);
        TearDown();
    }
    set_lang(old_lang);
    QApplication::setLayoutDirection(old_dir);
}

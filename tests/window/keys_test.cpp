// The window's keyboard shortcuts: Escape for the sign-in card, Ctrl+1..7 for the first
// pages, Space left to the widget that has the focus, and the VPN shortcut.
#include "platform/process.h"
#include "service/daza_api.h"
#include "test_env.h"
#include "transport/session.h"
#include "vpn/vpn_core.h"
#include "window/daza_window.h"
#include "window/dim.h"
#include "window/gate.h"
#include "window/tray_seams.h"
#include "window/vpn_control.h"
#include "window_test_support.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using namespace daza;
using daza::test::CountingVpnPage;

namespace {

// The first page holds a line edit and a push button to put the focus on.
class FieldsPage : public QWidget {
public:
    QLineEdit* edit;
    QPushButton* button;
    FieldsPage() {
        auto* lay = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        button = new QPushButton(QStringLiteral("press"), this);
        lay->addWidget(edit);
        lay->addWidget(button);
    }
};

// Holds one window at a time over fresh application data. The two page pointers are set by the
// page factory while the window is built, belong to that window, and dangle once it is gone until
// the next open() sets them again.
struct Keys : ::testing::Test {
    std::unique_ptr<DazaWindow> w;
    CountingVpnPage* vpn_page = nullptr;
    FieldsPage* fields = nullptr;
    test::StandInCore fake_core;

    // A null session writes no session file, which differs from storing an empty value. Saving
    // comes after the data folder is renewed and before the window is built, so the window finds
    // the settings from its start.
    void open(const Json& session = Json()) {
        test::fresh_appdata();
        reset_tray_seams();
        // With the tray reported as absent, the tests do not depend on the desktop they run on.
        tray_seams().available = [] { return false; };
        if (!session.is_null()) save_session(session);
        // Supplies the VPN page and the first page and remembers them for the tests; null leaves
        // the other pages to the window.
        w = std::make_unique<DazaWindow>([this](const QString& key, DazaWindow&) -> QWidget* {
            if (key == QLatin1String("vpn")) return vpn_page = new CountingVpnPage;
            if (key == QLatin1String("tonight")) return fields = new FieldsPage;
            return nullptr;
        });
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    }
    void core_runs() { fake_core.start(); }
    // Tests that open several windows call this themselves, and gtest calls it once more at the
    // end. The second call finds w null and skips the wait.
    void TearDown() override {
        fake_core.stop();
        if (w) {
            // The window's background jobs have to end before it is destroyed; the wait also keeps
            // them from running on into the next test's data folder.
            EXPECT_TRUE(QTest::qWaitFor([&] { return w->_busy == 0; }, 30000));
            w.reset();
        }
        reset_tray_seams();
    }
    // A key press that reaches the window through the widget that has the focus.
    void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // With no focus widget the window itself gets the key. Otherwise the focused child sees it
        // first, which is what the tests about typing depend on.
        QWidget* target = w->focusWidget() ? w->focusWidget() : w.get();
        if (key == Qt::Key_unknown) {
            // QTest has no text for this key; the press is sent as the platform would.
            QKeyEvent down(QEvent::KeyPress, key, mods);
            QApplication::sendEvent(target, &down);
            QKeyEvent up(QEvent::KeyRelease, key, mods);
            QApplication::sendEvent(target, &up);
            return;
        }
        QTest::keyClick(target, Qt::Key(key), mods);
    }
    int page() const { return w->stack->currentIndex(); }
};

}  // namespace

TEST_F(Keys, CtrlDigitsOneToSevenSelectTheFirstSevenPagesAlsoWhileTyping) {
    open();
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        bool in_edit;
        int page;  // -1: the page stays
    };
    // Ctrl with digit n selects index n - 1, so Ctrl+3 gives 2, also from within a line edit. Alt
    // or Shift on top of Ctrl changes nothing. The digits 8, 9 and 0, or a digit without Ctrl,
    // leave the page alone.
    const Case cases[] = {
        {Qt::Key_1, Qt::ControlModifier, false, 0},
        {Qt::Key_2, Qt::ControlModifier, false, 1},
        {Qt::Key_3, Qt::ControlModifier, false, 2},
        {Qt::Key_4, Qt::ControlModifier, false, 3},
        {Qt::Key_5, Qt::ControlModifier, false, 4},
        {Qt::Key_6, Qt::ControlModifier, false, 5},
        {Qt::Key_7, Qt::ControlModifier, false, 6},
        {Qt::Key_3, Qt::ControlModifier, true, 2},
        {Qt::Key_6, Qt::ControlModifier, true, 5},
        {Qt::Key_3, Qt::ControlModifier | Qt::AltModifier, false, 2},
        {Qt::Key_5, Qt::ControlModifier | Qt::ShiftModifier, true, 4},
        {Qt::Key_8, Qt::ControlModifier, false, -1},
        {Qt::Key_9, Qt::ControlModifier, false, -1},
        {Qt::Key_0, Qt::ControlModifier, false, -1},
        {Qt::Key_3, Qt::NoModifier, false, -1},
        {Qt::Key_3, Qt::AltModifier, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << (c.key - Qt::Key_0) << " mods " << int(c.mods) << " edit "
                                        << c.in_edit);
        // Index 16 lies outside 0 to 6, so each working shortcut causes a visible move and a key
        // that does nothing can be told apart from all of them.
        w->_page(16);
        if (c.in_edit) {
            // The line edit sits on the first page, so type into one placed on the library page.
            auto* edit = new QLineEdit(w->stack->widget(16));
            edit->show();
            edit->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return w->focusWidget() == edit; }));
            press(c.key, c.mods);
            EXPECT_EQ(page(), c.page < 0 ? 16 : c.page);
            // The edit was added for this case alone; removing it leaves the library page as it
            // was for the next one.
            delete edit;
        } else {
            w->setFocus();
            press(c.key, c.mods);
            EXPECT_EQ(page(), c.page < 0 ? 16 : c.page);
        }
    }
}

TEST_F(Keys, APageChosenByShortcutHasItsSidebarRowInView) {
    open();
    // Eighteen rows do not fit beside the page: the list scrolls.
    w->resize(w->minimumSize());
    // The scroll range is known only after the smaller size has been laid out, so this waits for
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->_nav_scroll->verticalScrollBar()->maximum() > 0; }));
    for (int key : {Qt::Key_1, Qt::Key_4, Qt::Key_7}) {
        SCOPED_TRACE(key - Qt::Key_0);
        // Scrolled anew in each round, so that the view left by the previous key does not decide
        // the result.
        test::scroll_rows(*w, true);
        // Qt's digit keys have consecutive codes: Key_4 - Key_1 is 3, the fourth row and the
        // fourth page.
        const int row = key - Qt::Key_1;
        w->setFocus();
        press(key, Qt::ControlModifier);
        ASSERT_EQ(page(), row);
        EXPECT_TRUE(test::row_in_view(*w, row));
    }
}

TEST_F(Keys, EscapeClosesAnOpenSignInCardAndKeepsWhatWasTyped) {
    open();
    w->show_gate();
    w->gate->who->setText(QStringLiteral("sara"));
    ASSERT_TRUE(w->dim->isVisible());
    press(Qt::Key_Escape);
    EXPECT_FALSE(w->dim->isVisible());
    EXPECT_FALSE(w->gate->isVisible());
    // Opened again because the typed name must survive closing: Escape hides the card without
    // clearing its fields.
    w->show_gate();
    EXPECT_EQ(w->gate->who->text(), QStringLiteral("sara"));

    // With the card closed, Escape does nothing here.
    w->hide_gate();
    w->setFocus();
    press(Qt::Key_Escape);
    EXPECT_FALSE(w->dim->isVisible());
    // Escape must not fall through to the VPN toggle in either direction, so both counters are
    // checked at once.
    EXPECT_EQ(vpn_page->connects + vpn_page->stops, 0);
}

TEST_F(Keys, SpaceStaysWithALineEditOrAButtonThatHasTheFocus) {
    open();
    // A widget on a hidden page cannot take the focus, so the page with the fields comes to the
    // front first.
    w->_page(0);
    fields->edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->focusWidget() == fields->edit; }));
    press(Qt::Key_Space);
    EXPECT_EQ(fields->edit->text(), QStringLiteral(" "));

    QSignalSpy clicked(fields->button, &QPushButton::clicked);
    fields->button->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->focusWidget() == fields->button; }));
    press(Qt::Key_Space);
    // A push button clicks when Space is released, and press() sends both press and release, so
    // one key press makes one click.
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(Keys, TheVpnShortcutFollowsTheStoredSequence) {
    struct Case {
        const char* name;
        Json stored;  // null: no "hot_connect" at all
        int key;
        Qt::KeyboardModifiers mods;
        int connects;
    };
    // Null, empty and false count as nothing stored and leave the default Ctrl+Shift+V in force. A
    // stored shortcut replaces the default, modifiers must match exactly apart from the keypad
    // flag, and a sequence of two presses does not fire on its second one.
    const Case cases[] = {
        {"nothing stored", Json(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, 1},
        {"stored null", Json::object({{"hot_connect", nullptr}}), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier,
         1},
        {"stored empty", Json::object({{"hot_connect", ""}}), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, 1},
        {"stored false", Json::object({{"hot_connect", false}}), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, 1},
        {"own shortcut", Json::object({{"hot_connect", "Ctrl+Alt+K"}}), Qt::Key_K,
         Qt::ControlModifier | Qt::AltModifier, 1},
        {"default replaced", Json::object({{"hot_connect", "Ctrl+Alt+K"}}), Qt::Key_V,
         Qt::ControlModifier | Qt::ShiftModifier, 0},
        {"fewer modifiers", Json(), Qt::Key_V, Qt::ControlModifier, 0},
        {"more modifiers", Json(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, 0},
        {"names no key", Json::object({{"hot_connect", "Nothing"}}), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier,
         0},
        // Qt reads such a text as the "unknown key"; a key it cannot name must not match it.
        {"names no key, unknown key pressed", Json::object({{"hot_connect", "Nothing"}}), Qt::Key_unknown,
         Qt::NoModifier, 0},
        {"names no key after a modifier", Json::object({{"hot_connect", "Ctrl+Nothing"}}), Qt::Key_unknown,
         Qt::NoModifier, 0},
        {"a plain key", Json::object({{"hot_connect", "F9"}}), Qt::Key_F9, Qt::NoModifier, 1},
        {"keypad digit", Json::object({{"hot_connect", "Ctrl+9"}}), Qt::Key_9, Qt::ControlModifier | Qt::KeypadModifier,
         1},
        {"two presses in a row", Json::object({{"hot_connect", "Ctrl+K, Ctrl+V"}}), Qt::Key_V, Qt::ControlModifier, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.stored);
        w->setFocus();
        press(c.key, c.mods);
        EXPECT_EQ(vpn_page->connects, c.connects);
        EXPECT_EQ(vpn_page->stops, 0);
        // Each case needs its own session, so the window is closed here before the next open()
        // renews the data folder under it.
        TearDown();
    }
}

TEST_F(Keys, TheVpnShortcutStopsARunningCoreAndConnectsOtherwise) {
    open();
    w->setFocus();
    press(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(vpn_page->connects, 1);
    EXPECT_EQ(vpn_page->stops, 0);

    // The toggle goes by whether a core is running, not by its own last action: the same keys now
    // add a stop and leave the connects at 1.
    core_runs();
    press(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(vpn_page->connects, 1);
    EXPECT_EQ(vpn_page->stops, 1);
}

TEST_F(Keys, TheVpnShortcutNeverStartsASecondConnectionAttempt) {
    open();
    // Stands for an attempt under way with no core running yet: there is nothing to stop, and a
    // second connect would be wrong.
    vpn_page->busy = true;
    w->setFocus();
    press(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    // Called directly as well, to show that the toggle itself refuses and not just the key
    // handling before it.
    w->_hot_vpn();
    EXPECT_EQ(vpn_page->connects, 0);
    // A candidate being tried has its core running: the press stops it, as a stop would.
    core_runs();
    press(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(vpn_page->connects, 0);
    EXPECT_EQ(vpn_page->stops, 1);
}

TEST_F(Keys, TheVpnShortcutIsQuietWhileTypingAndReadAfreshAtEachPress) {
    open();
    w->_page(0);
    fields->edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->focusWidget() == fields->edit; }));
    // Unlike Ctrl with a digit, which works while typing, this shortcut is held back as long as a
    // line edit has the focus.
    press(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(vpn_page->connects, 0);

    w->setFocus();
    // Changed while the window is open and with no call to reload, so the next press has to read
    // the session itself.
    w->api().session_set("hot_connect", "Ctrl+Alt+J");
    press(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(vpn_page->connects, 0);
    press(Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(vpn_page->connects, 1);
}

TEST_F(Keys, EarlierKeysWinOverAVpnShortcutStoredOnThem) {
    // Ctrl+3 now means both the third page and the VPN toggle; one press must do the first and not
    // the second.
    open(Json::object({{"hot_connect", "Ctrl+3"}}));
    w->setFocus();
    press(Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(page(), 2);
    EXPECT_EQ(vpn_page->connects, 0);
    TearDown();

    open(Json::object({{"hot_connect", "Esc"}}));
    w->show_gate();
    // The open card uses up this press, so the shortcut stored on the same key stays quiet until
    // the card is closed.
    press(Qt::Key_Escape);
    EXPECT_FALSE(w->dim->isVisible());
    EXPECT_EQ(vpn_page->connects, 0);
    // With the card closed the press goes on to the VPN shortcut.
    w->setFocus();
    press(Qt::Key_Escape);
    EXPECT_EQ(vpn_page->connects, 1);
}

TEST_F(Keys, AWindowWithoutAVpnPageIgnoresTheToggle) {
    test::fresh_appdata();
    reset_tray_seams();
    tray_seams().available = [] { return false; };
    // Built without a page factory, which open() would pass in, so vpn_page stays null and must
    // not be used in this test.
    w = std::make_unique<DazaWindow>();
    w->_hot_vpn();  // the placeholder page offers nothing to toggle
    core_runs();
    w->_hot_vpn();
    // Even a running core is left alone: without a VPN page the toggle neither connects nor stops.
    EXPECT_TRUE(fake_core.proc->running());
}

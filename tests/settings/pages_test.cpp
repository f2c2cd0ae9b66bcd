// The settings page and the themes page with the fake window: what they show, what each
// change saves, and the version check and log report against the stand-in.
#include "fake_window.h"
#include "reading_side.h"
#include "settings/settings_page.h"
#include "settings/startup.h"
#include "settings/themes_page.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "standin.h"
#include "test_env.h"
#include "transport/data_dir.h"
#include "window/motion.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace daza;
using daza::test::FakeWindow;

namespace {

// Literals here hold Persian text, so they are read as UTF-8.
QString u(const char* s) { return QString::fromUtf8(s); }

// Stands in for the system's list of programs started at login. With refuse set, both changes
// report failure and leave the entry as it was.
struct FakeStore : RunAtLogin {
    bool refuse = false;
    std::optional<std::string> entry;
    bool set(const std::string& command) override {
        if (refuse) return false;
        entry = command;
        return true;
    }
    bool remove() override {
        if (refuse) return false;
        entry.reset();
        return true;
    }
    std::optional<std::string> get() const override { return entry; }
};

// Records the addresses the page asks the system to open.
class Opened : public QObject {
    Q_OBJECT
public:
    // Kept in the order of the calls, which the test relies on when it indexes them.
    QList<QUrl> urls;
public slots:
    // QDesktopServices finds this handler by its name as a string, so it has to stay a slot called
    // "open" in a class with Q_OBJECT. That is also why the moc file is included further down.
    void open(const QUrl& url) { urls << url; }
};

struct SettingsFixture : ::testing::Test {
    void SetUp() override {
        test::fresh_appdata();
        // This sets the running language and saves nothing. The session still has no language of
        // its own, which is why the language box opens on Persian while the texts are English.
        set_lang(u("en"));
        themes::use(u("tovrin"));
        set_motion_prefs(0, false);
        ASSERT_TRUE(server.start());
        // The overrides are set before the window is made, so its client cannot start out with
        // another address or package folder.
        setenv("DAZA_BASE_OVERRIDE", server.origin().c_str(), 1);
        setenv("DAZA_PACKAGE_DIR", package.path().toLocal8Bit().constData(), 1);
        set_startup_store(&store);
        desk = std::make_unique<FakeWindow>();
    }
    // Pending work is settled first, while the page it may report to still exists. The page goes
    // before the window because it was given a bare pointer to it. The store is a member of the
    // fixture, so its registration is withdrawn before the pointer goes stale. The window is
    // tested for null because SetUp can stop at the server start.
    void TearDown() override {
        if (desk) desk->settle();
        page.reset();
        desk.reset();
        set_startup_store(nullptr);
        unsetenv("DAZA_BASE_OVERRIDE");
        unsetenv("DAZA_PACKAGE_DIR");
        set_lang(u("fa"));
        set_motion_prefs(0, false);
    }
    void make() { page = std::make_unique<SettingsPage>(desk.get()); }
    // Matches the whole visible text, so the caller must use the wording of the language the page
    // was built in. If none fits, the test is marked as failed and the result is null.
    QPushButton* button(const QString& text) {
        for (auto* b : page->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }
    // A tools folder inside the package folder is what makes this count as an installed run and
    // not a source checkout.
    void packaged() { QDir(package.path()).mkpath(u("tools")); }
    // Reads the file on disk and not the client's memory, so it shows what was really saved. A
    // missing or unreadable file gives a null value, in which contains() finds nothing.
    Json saved() {
        QFile f(QDir(daza_dir()).filePath(u("session.json")));
        if (!f.open(QIODevice::ReadOnly)) return Json();
        return parse_strict(f.readAll().toStdString()).value_or(Json());
    }

    standin::StandIn server;
    QTemporaryDir package;
    FakeStore store;
    std::unique_ptr<FakeWindow> desk;
    std::unique_ptr<SettingsPage> page;
};

}  // namespace

TEST_F(SettingsFixture, BuildsFromAnEmptySessionAndWritesNothing) {
    const Json before = saved();
    make();
    EXPECT_EQ(page->theme_box->count(), 25);
    // The running theme is tovrin, yet the box shows the default for an empty session: the page
    // reads the saved session and not the current look.
    EXPECT_EQ(page->theme_box->currentData().toString(), u("snow_sapphire"));
    EXPECT_EQ(page->lang_box->currentData().toString(), u("fa"));
    EXPECT_EQ(page->lang_box->itemText(0), u("فارسی"));
    EXPECT_EQ(page->density_box->currentData().toString(), u("normal"));
    EXPECT_EQ(page->motion_box->count(), 12);
    EXPECT_EQ(page->motion_box->itemText(7), u("Orbiting glow"));
    // The reset in SetUp used mode 0 too, and the box has twelve modes, numbered 0 to 11.
    EXPECT_EQ(page->motion_box->currentIndex(), 0);
    EXPECT_FALSE(page->reduced->isChecked());
    EXPECT_FALSE(page->boot->isChecked());
    EXPECT_TRUE(page->close_tray->isChecked());
    EXPECT_EQ(page->keys->keySequence().toString(QKeySequence::PortableText), u("Ctrl+Shift+V"));
    EXPECT_TRUE(page->note_vpn->isChecked());
    EXPECT_TRUE(page->note_quota->isChecked());
    EXPECT_EQ(page->about->text(), u("Velk V Daza  1.6.2"));
    EXPECT_EQ(page->about->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(saved(), before);
    // The tray box is shown ticked above from a default, and showing a default must not write it.
    EXPECT_FALSE(saved().contains("close_tray"));
    EXPECT_TRUE(desk->themes.isEmpty());
    // Both are call counters, so a sum of 0 means neither was called while the page filled its
    // boxes.
    EXPECT_EQ(desk->densities + desk->flowers, 0);
    QStringList buttons;
    for (auto* b : page->findChildren<QPushButton*>()) buttons << b->text();
    // The list is compared as a whole, so an added, renamed or moved button shows up here.
    EXPECT_EQ(buttons, (QStringList{u("Check for updates"), u("velkv.app"), u("Send log to support"),
                                    u("Open log folder"), u("Log out")}));
}

TEST_F(SettingsFixture, TheWheelOverABoxScrollsThePageAndChangesNoSetting) {
    make();
    // The page is made lower than its content, otherwise there would be nothing to scroll and the
    // checks below would prove nothing. The next assertion on the bar's maximum guards that.
    page->resize(640, 320);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    QScrollBar* bar = page->scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const Json before = saved();
    // One notch down, as a mouse sends it, over the middle of the widget.
    auto notch = [](QWidget* w) {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        // Qt counts a wheel turn in eighths of a degree, so -120 is 15 degrees downwards, one step
        // of a common mouse.
        QWheelEvent ev(at, QPointF(w->mapToGlobal(at.toPoint())), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        // As from the system: sendEvent would make it a synthesized event, which Qt does not
        // pass on to the parents.
        QSpontaneKeyEvent::setSpontaneous(&ev);
        qApp->notify(w, &ev);
    };
    for (QComboBox* box : {page->theme_box, page->lang_box, page->density_box, page->motion_box}) {
        SCOPED_TRACE(box->currentText().toStdString());
        // Back to the top for each box, so that a value above 0 can only come from the notch that
        // follows.
        bar->setValue(0);
        const int index = box->currentIndex();
        notch(box);
        EXPECT_EQ(box->currentIndex(), index);
        EXPECT_GT(bar->value(), 0) << "the page scrolls instead";
        EXPECT_FALSE(box->hasFocus());
    }
    EXPECT_EQ(saved(), before);
    EXPECT_TRUE(desk->themes.isEmpty());
    EXPECT_EQ(desk->densities + desk->flowers, 0);

    // Clicked or tabbed into, a box turns with the wheel as before.
    page->activateWindow();
    // A widget reports focus only while its window is active, so the wait has to come before
    // setFocus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    page->density_box->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(page->density_box->hasFocus());
    notch(page->density_box);
    // One notch moves the box from normal at index 0 to compact at index 1, and the change is
    // saved like a click.
    EXPECT_EQ(page->density_box->currentIndex(), 1);
    EXPECT_EQ(saved()["density"], "compact");
}

TEST_F(SettingsFixture, InPersianTheWireGuardLineReadsRightToLeft) {
    set_lang(u("fa"));
    // The layout direction belongs to the whole application and is set before make(), so the page
    // is built under it. It is turned back further down for the second half.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    make();
    QLabel* line = nullptr;
    for (QLabel* l : page->findChildren<QLabel*>())
        if (l->text().contains(u("WireGuard"))) line = l;
    ASSERT_NE(line, nullptr);
    // It begins with the Latin name, and is still a Persian sentence.
    EXPECT_TRUE(line->text().isRightToLeft());
    // Only the end is compared, since the line may carry an invisible direction mark in front. Qt
    // judges a text by its first strong character, which would otherwise be the W of the Latin
    // name.
    EXPECT_TRUE(line->text().endsWith(t("wire_help")));
    QApplication::setLayoutDirection(Qt::LeftToRight);
    page.reset();
    make();
    for (QLabel* l : page->findChildren<QLabel*>())
        if (l->text().contains(u("WireGuard"))) {
            // The language is still Persian, but in a left to right layout the text stands exactly
            // as translated, with nothing put before it.
            EXPECT_EQ(l->text(), t("wire_help"));
        }
}

// The digits of the version are translated along with the language: 1.6.2 becomes ۱.۶.۲, while the
// name stays Latin.
TEST_F(SettingsFixture, AboutLineInPersianDigits) {
    set_lang(u("fa"));
    make();
    EXPECT_EQ(page->about->text(), u("Velk V Daza  ۱.۶.۲"));
}

TEST_F(SettingsFixture, EveryChangeIsSavedAtOnce) {
    make();
    // The item is found by its id and not by position, so the order of the themes may change.
    page->theme_box->setCurrentIndex(page->theme_box->findData(u("matrix_green")));
    ASSERT_EQ(desk->themes.size(), 1);
    // The page hands the theme to the window and does not restyle the application itself.
    EXPECT_EQ(desk->themes[0], qMakePair(u("matrix_green"), true));

    page->lang_box->setCurrentIndex(1);
    EXPECT_EQ(saved()["lang"], "en");
    EXPECT_EQ(page->status->text(), u("Language saved. Close and open the app once so the layout follows."));

    page->density_box->setCurrentIndex(1);
    EXPECT_EQ(saved()["density"], "compact");
    EXPECT_EQ(desk->densities, 1);

    page->motion_box->setCurrentIndex(7);
    // The motion is saved as its number and takes effect in the same step, as the shared MOTION
    // value shows.
    EXPECT_EQ(saved()["motion"], 7);
    EXPECT_EQ(MOTION.mode, 7);
    page->reduced->setChecked(true);
    EXPECT_EQ(saved()["reduced_motion"], true);
    EXPECT_TRUE(MOTION.reduced);
    // One call for the motion mode and one for the reduced box: either change makes the window
    // refresh its flowers.
    EXPECT_EQ(desk->flowers, 2);

    page->close_tray->setChecked(false);
    EXPECT_EQ(saved()["close_tray"], false);

    page->keys->setKeySequence(QKeySequence(u("Ctrl+Alt+K")));
    EXPECT_EQ(saved()["hot_connect"], "Ctrl+Alt+K");

    page->note_quota->setChecked(false);
    // The two notice boxes share one saved object, so changing one writes both. Here vpn is
    // written as true although nobody touched it.
    EXPECT_EQ(saved()["notify"], (Json{{"vpn", true}, {"quota", false}}));
    page->note_vpn->setChecked(false);
    EXPECT_EQ(saved()["notify"], (Json{{"vpn", false}, {"quota", false}}));

    button(u("Log out"))->click();
    EXPECT_EQ(desk->logouts, 1);
}

// A failed save is told once, by the client (the window puts it on its status line), and the
// choice stays in memory. A language that could not be saved is not called saved: the next
// start opens in the old one.
TEST_F(SettingsFixture, AFailedSaveIsToldOnceAndALanguageIsNotCalledSaved) {
    make();
    QStringList told;
    // The hook holds a reference to a local list while the client lives on in the fixture, so it
    // is taken off again at the end of the test.
    desk->client->set_save_failed_hook([&told](const QString& text) { told << text; });
    // A folder where the session file should be: the save cannot replace it.
    QFile::remove(QDir(daza_dir()).filePath(u("session.json")));
    // The inner folder keeps session.json from being empty, and a folder with content cannot be
    // replaced by a file.
    ASSERT_TRUE(QDir(daza_dir()).mkpath(u("session.json/held")));
    page->close_tray->setChecked(false);
    EXPECT_EQ(told, QStringList{t("data_folder_unwritable")});
    EXPECT_EQ(desk->client->session_get("close_tray"), false);

    page->lang_box->setCurrentIndex(page->lang_box->findData(u("en")));
    // Two failed saves, two messages: one for the tray box and one for the language.
    EXPECT_EQ(told.size(), 2);
    EXPECT_EQ(page->status->text(), t("lang_unsaved"));
    EXPECT_EQ(desk->client->session_get("lang"), Json("en"));
    desk->client->set_save_failed_hook({});
}

TEST_F(SettingsFixture, StartWithTheSystem) {
    // A development run: the box unticks itself at once, without a second round.
    make();
    // The package folder has no tools folder yet, so this counts as a source checkout.
    page->boot->setChecked(true);
    EXPECT_FALSE(page->boot->isChecked());
    // If unticking the box had run the handler again, the text about removal would stand here
    // instead.
    EXPECT_EQ(page->status->text(), u("This is the source checkout, so Windows startup stays off."));
    EXPECT_FALSE(store.entry);

    packaged();
    page->boot->setChecked(true);
    EXPECT_EQ(page->status->text(), u("It will open with Windows."));
    ASSERT_TRUE(store.entry);
    // The choice is not copied into the session, so the system's store stays the one place that
    // knows it.
    EXPECT_EQ(saved().contains("startup"), false);

    // Built again, the box shows what the store holds.
    page = std::make_unique<SettingsPage>(desk.get());
    EXPECT_TRUE(page->boot->isChecked());
    page->boot->setChecked(false);
    EXPECT_EQ(page->status->text(), u("Removed from Windows startup."));
    EXPECT_FALSE(store.entry);

    store.refuse = true;
    page->boot->setChecked(true);
    // A refusal leaves the tick in place, unlike the development run above, and the status line
    // tells that nothing changed.
    EXPECT_TRUE(page->boot->isChecked());
    EXPECT_EQ(page->status->text(), u("Windows startup was not changed."));
}

TEST_F(SettingsFixture, VersionCheckWordsTheOutcome) {
    make();
    button(u("Check for updates"))->click();
    // Read before settle(), while the check is still under way.
    EXPECT_EQ(page->status->text(), u("Checking…"));
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(page->status->text(), u("That file is the Android release. It has no Windows build."));
    // The window receives the whole result and not just the words, so all three fields are
    // compared.
    EXPECT_EQ(desk->update, (Json{{"state", "android_only"}, {"offer", nullptr}, {"relation", ""}}));

    // The address stays the same but nothing answers there any more, which gives the offline
    // state.
    server.stop();
    button(u("Check for updates"))->click();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(page->status->text(), u("The version check did not answer."));
    EXPECT_EQ(desk->update["state"], "offline");
}

TEST_F(SettingsFixture, SendLogSendsTheNewestLines) {
    make();
    // Signed out: nothing is sent.
    button(u("Send log to support"))->click();
    EXPECT_EQ(page->status->text(), u("Send log to support"));
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(page->status->text(), t("need_login"));
    // Signed out, the page turns to the window's login gate once and sends nothing.
    EXPECT_EQ(desk->gates, 1);
    EXPECT_TRUE(server.state().feedback.empty());

    desk->client->login(u("ali"), u("ali-demo-pass"));
    {
        QFile f(log_path());
        // Truncating drops whatever the earlier steps logged, so the line numbers below can be
        // counted on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (int i = 1; i <= 200; ++i) f.write("a log line number " + QByteArray::number(i) + "\n");
    }
    button(u("Send log to support"))->click();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(page->status->text(), u("The log was sent to support."));
    // Checked first because back() on an empty list is undefined.
    ASSERT_FALSE(server.state().feedback.empty());
    const Json sent = server.state().feedback.back();
    EXPECT_EQ(sent["kind"], "daza-log");
    const std::string text = sent["text"].get<std::string>();
    EXPECT_NE(text.find("a log line number 200"), std::string::npos);
    // At most the last 80 lines go out, so with 200 lines the excerpt can start no earlier than
    // 121.
    EXPECT_EQ(text.find("a log line number 120\n"), std::string::npos);

    server.stop();
    button(u("Send log to support"))->click();
    ASSERT_TRUE(desk->settle());
    // The account is still signed in, so this time the network is the reason and not the login.
    EXPECT_EQ(page->status->text(), t("net_down"));
}

TEST_F(SettingsFixture, OpensTheLogFolderAndTheSite) {
    Opened sink;
    // Both schemes are caught, so the test opens neither a file manager nor a browser. The
    // handlers are removed before the first assertion that can leave the test, because sink is a
    // local object.
    QDesktopServices::setUrlHandler(u("file"), &sink, "open");
    QDesktopServices::setUrlHandler(u("https"), &sink, "open");
    make();
    button(u("Open log folder"))->click();
    button(u("velkv.app"))->click();
    QDesktopServices::unsetUrlHandler(u("file"));
    QDesktopServices::unsetUrlHandler(u("https"));
    ASSERT_EQ(sink.urls.size(), 2);
    EXPECT_EQ(sink.urls[0], QUrl::fromLocalFile(daza_dir()));
    EXPECT_EQ(page->status->text(), u("The log folder is open."));
    EXPECT_EQ(sink.urls[1], QUrl(u("https://velkv.app")));
}

TEST(ThemePage, OneButtonPerThemeAndOneBold) {
    test::fresh_appdata();
    themes::use(u("tovrin"));
    FakeWindow desk;
    ThemePage page(&desk);
    ASSERT_EQ(page._buttons.size(), 25);
    int bold = 0;
    for (int i = 0; i < page._buttons.size(); ++i) {
        const auto& [button, theme] = page._buttons[i];
        // The buttons follow the order of the theme list, so position i has to hold the same id in
        // both.
        EXPECT_EQ(theme->id, themes::ALL()[size_t(i)].id);
        EXPECT_EQ(button->text(), u("  ") + theme->name);
        EXPECT_EQ(button->height(), 42);
        EXPECT_EQ(button->minimumHeight(), 42);
        EXPECT_EQ(button->maximumHeight(), 42);
        const bool is_current = theme->id == u("tovrin");
        // This compares with the page's own helper, so it only shows that each button got the
        // right arguments. The literal sheet further down checks the helper itself.
        EXPECT_EQ(button->styleSheet(), ThemePage::button_sheet(*theme, is_current));
        // Adds 1 for a bold button and 0 for the rest, so the sum must end at exactly 1.
        bold += button->styleSheet().contains(u("font-weight:700"));
    }
    EXPECT_EQ(bold, 1);
    EXPECT_EQ(ThemePage::button_sheet(themes::by_id(u("matrix_green")), true),
              u("QPushButton { background:") + themes::by_id(u("matrix_green")).card + u("; color:") +
                  themes::by_id(u("matrix_green")).text +
                  u("; text-align:left; border:none; border-left:8px solid ") +
                  themes::by_id(u("matrix_green")).primary +
                  u("; font-size:14px; padding-left:12px; font-weight:700; }QPushButton:hover { border-left:8px solid ") +
                  themes::by_id(u("matrix_green")).accent + u("; }"));

    // A click asks the window; the bold mark moves once the window restyles.
    QPushButton* green = nullptr;
    for (const auto& [button, theme] : page._buttons)
        if (theme->id == u("matrix_green")) green = button;
    ASSERT_TRUE(green);
    green->click();
    ASSERT_EQ(desk.themes.size(), 1);
    EXPECT_EQ(desk.themes[0], qMakePair(u("matrix_green"), true));
    // The fake window only records the request, so the test switches the theme itself and then
    // calls restyle(), as the real order would have it.
    themes::use(u("matrix_green"));
    page.restyle();
    EXPECT_TRUE(green->styleSheet().contains(u("font-weight:700")));
    EXPECT_EQ(page.styleSheet(), u("background:") + themes::current().bg + u(";"));
    // The current theme is shared by the whole program and is put back for the tests that follow.
    themes::use(u("tovrin"));
}

#include "pages_test.moc"

// In Persian the Latin kicker "SKINS" and the Latin line under the title stand on the reading side.
TEST(ThemePage, InPersianTheKickerAndTheLineUnderTheTitleStandAtTheRight) {
    test::fresh_appdata();
    {
        // Declared before the window and the page, so both are destroyed while the Persian setting
        // still holds.
        test::PersianRightToLeft persian;
        FakeWindow desk;
        ThemePage page(&desk);
        page.resize(900, 600);
        page.show();
        // The positions checked below depend on a finished layout, hence the wait until the page
        // is on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        EXPECT_TRUE(test::first_line_at_right(page.kicker));
        EXPECT_TRUE(test::first_line_at_right(page.title));
        EXPECT_TRUE(test::first_line_at_right(page.sub));
    }
}

// The main window: construction, page switching and the page protocol, the status line,
// the sign-in card's place, background jobs, and the window's place between runs.
#include "base/text.h"
#include "service/daza_api.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "test_env.h"
#include "transport/data_dir.h"
#include "transport/errors.h"
#include "transport/session.h"
#include "window/bundle_takers.h"
#include "window/daza_window.h"
#include "window/dim.h"
#include "window/gate.h"
#include "window/geo.h"
#include "window/media_port.h"
#include "window/nav_row.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define DAZA_LSAN 1
#endif

#include <atomic>
#include <memory>
#include <stdexcept>

using namespace daza;

namespace {

// A page that writes every protocol call into a shared trail.
class TrailPage : public QWidget, public PageProtocol {
public:
    TrailPage(QString key, QStringList* trail) : _key(std::move(key)), _trail(trail) {
        auto* lay = new QVBoxLayout(this);
        auto* box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("box"));
        lay->addWidget(box);
    }
    void on_show() override { *_trail << QStringLiteral("show ") + _key; }
    void on_hide() override { *_trail << QStringLiteral("hide ") + _key; }
    void restyle() override { *_trail << QStringLiteral("restyle ") + _key; }

private:
    QString _key;
    QStringList* _trail;
};

// tonight stays a plain widget (it offers no protocol); every other page and the
// assistant chat widget record what the window asks of them.
DazaWindow::PageMaker trail_maker(QStringList* trail) {
    return [trail](const QString& key, DazaWindow& desk) -> QWidget* {
        if (key == QLatin1String("tonight")) return new QWidget;
        auto* page = new TrailPage(key, trail);
        // The persona page shows the assistant chat widget inside itself.
        if (key == QLatin1String("assistants")) page->layout()->addWidget(desk.vuzor);
        return page;
    };
}

void settle(DazaWindow& w) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return w._busy == 0; }, 30000));
}

// A fresh data folder, optionally with a session file, and a window over it.
struct Fixture {
    QStringList trail;
    std::unique_ptr<DazaWindow> w;

    explicit Fixture(const Json& session = Json(), bool record = false,
                     DazaWindow::Pages pages = DazaWindow::Pages::all_at_once) {
        test::fresh_appdata();
        if (!session.is_null()) save_session(session);
        w = std::make_unique<DazaWindow>(record ? trail_maker(&trail) : DazaWindow::PageMaker(), pages);
    }
    ~Fixture() {
        if (w) {
            settle(*w);
            w.reset();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

Json read_session_file() {
    QFile f(session_path());
    if (!f.open(QIODevice::ReadOnly)) return Json();
    return Json::parse(f.readAll().toStdString(), nullptr, false);
}

// What a tooltip shows: Qt reads a tooltip that looks like markup as rich text.
QString tip_as_shown(const QString& tip) {
    if (!Qt::mightBeRichText(tip)) return tip;
    QTextDocument doc;
    doc.setHtml(tip);
    return doc.toPlainText();
}

// The tooltip Qt has on screen now, if any.
QLabel* tooltip_on_screen() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String("qtooltip_label") && top->isVisible()) return qobject_cast<QLabel*>(top);
    }
    return nullptr;
}

}  // namespace

// ---- construction ----------------------------------------------------------------------

TEST(DazaWindowBuild, FirstStartGivesTheTitledWindowWithEighteenRowsAndTheFirstPage) {
    Fixture f;
    DazaWindow& w = *f.w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Velk V Daza"));
    EXPECT_EQ(w.size(), QSize(1120, 680));
    EXPECT_EQ(w.minimumSize(), QSize(880, 540));
    EXPECT_FALSE(w.isVisible());

    const QStringList keys{"tonight",   "search",  "radio",   "chat",   "assistants", "vpn",
                           "themes",    "shop",    "wallet",  "gifts",  "rewards",    "daily",
                           "assistant", "support", "profile", "charts", "library",    "settings"};
    EXPECT_EQ(w._page_keys, keys);
    ASSERT_EQ(w._navs.size(), 18);
    ASSERT_EQ(w.stack->count(), 18);
    EXPECT_EQ(w.stack->currentIndex(), 0);
    for (int i = 0; i < 18; ++i) EXPECT_EQ(w._navs[i]->maximumHeight(), 40);

    // The pages stand in the stack in key order, each under its own attribute.
    const QList<QWidget*> held{w.tonight,     w.search,  w.radio,   w.chat,   w.ai,      w.vpn,
                               w.themes_page, w.shop,    w.wallet,  w.gifts,  w.rewards, w.daily,
                               w.assistant,   w.support, w.profile, w.charts, w.library, w.settings_page};
    for (int i = 0; i < 18; ++i) EXPECT_EQ(w.stack->widget(i), held[i]) << i;
    EXPECT_NE(w.vuzor, nullptr);
    EXPECT_EQ(w.stack->indexOf(w.vuzor), -1);
    EXPECT_TRUE(w.ai->isAncestorOf(w.vuzor));
    EXPECT_EQ(w._ai_who, QStringLiteral("velk"));

    // Top bar and account button as a signed-out first start leaves them.
    EXPECT_EQ(w._mast_bar->height(), 64);
    EXPECT_EQ(w.account->text(), t("enter"));
    EXPECT_EQ(w.account->objectName(), QStringLiteral("account"));
    EXPECT_EQ(w.status->minimumWidth(), 180);
    EXPECT_EQ(w._spine_w->width(), 196);
    EXPECT_TRUE(w._word->text().contains(QStringLiteral(">VELK</span>")));
    EXPECT_FALSE(w.dim->isVisibleTo(w.stage));
    EXPECT_FALSE(w.gate->isVisibleTo(w.stage));

    // The saved theme (the default here) is applied without being saved, and named.
    EXPECT_EQ(themes::current().id, QString::fromUtf8(DEFAULT_THEME));
    EXPECT_EQ(w.status->text(), themes::current().name);
    EXPECT_EQ(member(read_session_file(), "theme"), nullptr);

    // Start-up jobs are counted while they run and leave nothing behind.
    settle(w);
    EXPECT_TRUE(w._jobs.isEmpty());
    EXPECT_NE(w._proxy_watch, nullptr);
    EXPECT_TRUE(w._proxy_watch->isActive());
    EXPECT_EQ(w._proxy_watch->interval(), 5000);
}

TEST(DazaWindowBuild, SidebarRowsCarryThePageNamesInTheCurrentLanguage) {
    const QString before = lang();
    set_lang(QStringLiteral("fa"));
    {
        Fixture f;
        // Spot checks of names whose Persian spelling has a zero-width non-joiner.
        EXPECT_EQ(t("tonight"), QString::fromUtf8(u8"تازه\u200Cها"));
        EXPECT_EQ(t("vpn"), QString::fromUtf8(u8"وی\u200Cپی\u200Cان"));
        EXPECT_EQ(f.w->_ver->text(), fa_digits(QStringLiteral("1.6.2")));
        EXPECT_NE(f.w->_ver->text(), QStringLiteral("1.6.2"));
        EXPECT_EQ(f.w->_ver->layoutDirection(), Qt::LeftToRight);
    }
    set_lang(before);
}

TEST(DazaWindowBuild, SavedThemeAndCompactDensityAreAppliedWithoutSaving) {
    Json s = Json::object();
    s["theme"] = "  opera_red ";
    s["density"] = "compact";
    Fixture f(s);
    const QByteArray before = [] {
        QFile file(session_path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    EXPECT_EQ(themes::current().id, QStringLiteral("opera_red"));
    EXPECT_EQ(f.w->status->text(), themes::current().name);
    EXPECT_EQ(f.w->_spine_w->width(), 168);
    EXPECT_EQ(f.w->minimumSize(), QSize(860, 520));
    QFile file(session_path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST(DazaWindowBuild, DensityOtherThanExactlyCompactIsNormal) {
    for (const Json& d : {Json("Compact"), Json("normal"), Json(3), Json()}) {
        Json s = Json::object();
        if (!d.is_null()) s["density"] = d;
        Fixture f(s);
        EXPECT_EQ(f.w->_spine_w->width(), 196) << d.dump();
        EXPECT_EQ(f.w->minimumSize(), QSize(880, 540)) << d.dump();
    }
}

// ---- page switching -----------------------------------------------------------------

TEST(DazaWindowPages, ProtocolCallsComeInOrderAndPagesWithoutItAreSkipped) {
    Fixture f(Json(), true);
    DazaWindow& w = *f.w;
    // The first page offers nothing, so the start asked nothing of anybody but restyle.
    f.trail.removeAll(QString());
    for (const QString& line : std::as_const(f.trail)) EXPECT_TRUE(line.startsWith(QStringLiteral("restyle")));
    f.trail.clear();

    struct Step {
        int index;
        QStringList calls;
    };
    const QList<Step> steps{
        {3, {"show chat"}},              // from a page without the protocol: only show
        {5, {"hide chat", "show vpn"}},  // hide the old one first, then show the new
        {5, {"show vpn"}},               // the current page again: shown again, never hidden
        {0, {"hide vpn"}},               // to a page without the protocol
        {0, {}},
    };
    for (const Step& s : steps) {
        f.trail.clear();
        w._page(s.index);
        EXPECT_EQ(f.trail, s.calls) << s.index;
        EXPECT_EQ(w.stack->currentIndex(), s.index);
    }
}

TEST(DazaWindowPages, ClickingARowSwitchesThePageAndMarksOnlyThatRow) {
    Fixture f(Json(), true);
    DazaWindow& w = *f.w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w._nav_scroll->ensureWidgetVisible(w._navs[5]);
    QTest::mouseClick(w._navs[5], Qt::LeftButton);
    EXPECT_EQ(w.stack->currentIndex(), 5);
    EXPECT_EQ(w.stack->currentWidget(), w.vpn);
    EXPECT_EQ(f.trail.last(), QStringLiteral("show vpn"));

    // The active mark is only visible in the painting: the row of the page shown paints
    // differently from the same row when another page is shown.
    const QImage lit = w._navs[5]->grab().toImage();
    w._page(6);
    const QImage dark = w._navs[5]->grab().toImage();
    EXPECT_NE(lit, dark);
    w._page(5);
    EXPECT_EQ(w._navs[5]->grab().toImage(), lit);
}

TEST(DazaWindowPages, OpenPageTakesOnlyExactKeys) {
    Fixture f(Json(), true);
    DazaWindow& w = *f.w;
    const QList<QPair<QString, int>> cases{
        {"assistants", 4}, {"assistant", 12}, {"settings", 17}, {"Settings", 17}, {"", 17},
        {"nope", 17},      {"vpn", 5},        {"VPN", 5},       {" vpn", 5},
    };
    for (const auto& c : cases) {
        w.open_page(c.first);
        EXPECT_EQ(w.stack->currentIndex(), c.second) << c.first.toStdString();
    }
}

TEST(DazaWindowPages, SearchAndAssistantsHandTheKeyboardToTheirBox) {
    Fixture f(Json(), true);
    DazaWindow& w = *f.w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.open_page(QStringLiteral("search"));
    EXPECT_EQ(w.focusWidget(), w.search->findChild<QLineEdit*>(QStringLiteral("box")));
    w.open_page(QStringLiteral("chat"));
    w.open_page(QStringLiteral("assistants"));
    EXPECT_EQ(w.focusWidget(), w.vuzor->findChild<QLineEdit*>(QStringLiteral("box")));
}

TEST(DazaWindowPages, ThemeChangeRestylesEveryPageAndTheChatWidgetInOrder) {
    Fixture f(Json(), true);
    f.trail.clear();
    f.w->apply_theme(QStringLiteral("matrix_green"), false);
    const QStringList expected{"restyle search",     "restyle vuzor",   "restyle radio",   "restyle chat",
                               "restyle assistants", "restyle vpn",     "restyle themes",  "restyle shop",
                               "restyle wallet",     "restyle gifts",   "restyle rewards", "restyle daily",
                               "restyle assistant",  "restyle support", "restyle profile", "restyle charts",
                               "restyle library",    "restyle settings"};
    EXPECT_EQ(f.trail, expected);
    EXPECT_EQ(f.w->status->text(), QStringLiteral("Matrix Neon Green"));
    EXPECT_EQ(member(read_session_file(), "theme"), nullptr);
}

TEST(DazaWindowPages, SavingAThemeStoresTheIdActuallyApplied) {
    Fixture f;
    f.w->apply_theme(QStringLiteral("no_such_theme"));
    EXPECT_EQ(themes::current().id, QStringLiteral("tovrin"));
    EXPECT_EQ(read_session_file().value("theme", std::string()), "tovrin");
    f.w->apply_theme(QStringLiteral("cyber_cyan"), true);
    EXPECT_EQ(read_session_file().value("theme", std::string()), "cyber_cyan");
    EXPECT_EQ(f.w->_nav_host->styleSheet(),
              QStringLiteral("background:") + themes::current().ink + QStringLiteral(";"));
}

// ---- status line and one-line labels --------------------------------------------------

namespace {

// Counts the restyles (style changes) a widget goes through.
class LineRestyles : public QObject {
public:
    explicit LineRestyles(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::StyleChange) ++count;
        return QObject::eventFilter(o, e);
    }
    int count = 0;
};

}  // namespace

TEST(DazaWindowStatus, ErrorsShowInRoseAndEverythingElseInMist) {
    Fixture f;
    const QString mist =
        QStringLiteral("color:#9A948A; font-family:'Segoe UI'; font-size:12px; background:transparent;");
    const QString rose =
        QStringLiteral("color:#C47A6A; font-family:'Segoe UI'; font-size:12px; background:transparent;");
    struct Case {
        QString text;
        bool bad;
        QString sheet;
        // Whether the line is restyled: only when its colour changes, since a restyle costs
        // far more than a new text (a sync sets the line twice).
        bool restyled;
    };
    const QList<Case> cases{
        {"x", true, rose, true},
        {"x again", true, rose, false},
        {"y", false, mist, true},
        {"", true, rose, true},  // an empty line still takes the colour
        {"  padded <b>not bold</b>  ", false, mist, true},
        {"Synced", false, mist, false},
    };
    LineRestyles restyles(f.w->status);
    for (const Case& c : cases) {
        restyles.count = 0;
        f.w->_set_status(c.text, c.bad);
        EXPECT_EQ(f.w->status->text(), c.text);
        EXPECT_EQ(f.w->status->styleSheet(), c.sheet);
        EXPECT_EQ(restyles.count > 0, c.restyled) << c.text.toStdString();
    }
    EXPECT_EQ(f.w->status->textFormat(), Qt::PlainText);
}

// A damaged session kept aside at start, and a save the data folder refuses, are told on the
// status line and stay readable there: the routine texts that follow within moments (sync,
// shelf, track names) do not replace them; another failure does.
TEST(DazaWindowStatus, NoticesAboutTheDataFolderStayReadable) {
    test::fresh_appdata();
    {
        QFile f(session_path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"lang\": ");
    }
    auto w = std::make_unique<DazaWindow>(DazaWindow::PageMaker(), DazaWindow::Pages::all_at_once);
    const QString status = w->status->text();
    EXPECT_TRUE(status.startsWith(t("session_kept_aside").section(QStringLiteral("{name}"), 0, 0))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("session.json.")) && status.contains(QStringLiteral(".bad")));
    EXPECT_TRUE(w->status->styleSheet().contains("#C47A6A"));
    // Neither routine texts nor the failures of a start without network replace it.
    w->_set_status(QStringLiteral("Synced \u00B7 2 friends"));
    EXPECT_EQ(w->status->text(), status);
    w->_set_status(t("net_down"), true);
    EXPECT_EQ(w->status->text(), status);
    EXPECT_TRUE(w->status->styleSheet().contains("#C47A6A"));
    // Once read, the texts that came meanwhile follow in the order they came, and the line
    // is free again.
    w->_status_step_ms = 300;
    w->_status_pace->start(50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->status->text() == QStringLiteral("Synced \u00B7 2 friends"); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->status->text() == t("net_down"); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->_status_pace->isActive(); }, 30000));
    w->_set_status(QStringLiteral("routine"));
    EXPECT_EQ(w->status->text(), QStringLiteral("routine"));

    // The data folder refuses the next save (something the file cannot replace holds its
    // working name): the page that saved hears a plain message, and so does the status line.
    ASSERT_TRUE(QDir().mkpath(session_path() + QStringLiteral(".part/inside")));
    QString thrown;
    try {
        w->api().save();
    } catch (const DazaError& e) {
        thrown = e.text();
    }
    const QString told = fill(t("data_folder_unwritable"), {{QStringLiteral("why"), QString()}}).section(QStringLiteral("()"), 0, 0);
    EXPECT_TRUE(thrown.startsWith(told)) << thrown.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->status->text() == thrown; }, 30000));
    w->_set_status(QStringLiteral("Opening the shelf\u2026"));
    EXPECT_EQ(w->status->text(), thrown);
    // The same failure again (a job's failure handler) and another one leave it there.
    w->_set_status(thrown, true);
    w->_set_status(QStringLiteral("Another failure"), true);
    EXPECT_EQ(w->status->text(), thrown);
    QDir(session_path() + QStringLiteral(".part")).removeRecursively();
    settle(*w);
}

// Texts that come while a held notice is read wait for it and are then shown in turn: a
// watchdog's "the proxy died" just after a failed save still reaches the user.
TEST(DazaWindowStatus, TextsAfterAHeldNoticeAreShownInOrderNotDropped) {
    Fixture f;
    DazaWindow& w = *f.w;
    w._status_hold_ms = 300;
    w._status_step_ms = 300;
    w._hold_status(QStringLiteral("held notice"));
    w._set_status(t("proxy_died"), true);
    w._set_status(QStringLiteral("Synced"));
    EXPECT_EQ(w.status->text(), QStringLiteral("held notice"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.status->text() == t("proxy_died"); }, 30000));
    EXPECT_TRUE(w.status->styleSheet().contains(QStringLiteral("#C47A6A")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.status->text() == QStringLiteral("Synced"); }, 30000));
    EXPECT_TRUE(w.status->styleSheet().contains(QStringLiteral("#9A948A")));
    // With nothing held and nothing waiting, a text takes the line at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w._status_pace->isActive(); }, 30000));
    w._set_status(QStringLiteral("now"));
    EXPECT_EQ(w.status->text(), QStringLiteral("now"));
    settle(w);
}

// A session file that is there but cannot be opened (a folder in its place) is told at start:
// the settings shown are not the user's. It stays where it is until the first save keeps it
// aside; the user hears of that too, and the log keeps where it went.
TEST(DazaWindowStatus, ASessionKeptAsideAfterStartIsToldAndLogged) {
    test::fresh_appdata();
    ASSERT_TRUE(QDir().mkpath(session_path() + QStringLiteral("/inside")));
    auto w = std::make_unique<DazaWindow>(DazaWindow::PageMaker(), DazaWindow::Pages::all_at_once);
    EXPECT_EQ(w->status->text(), t("session_unreadable"));
    EXPECT_TRUE(w->status->styleSheet().contains(QStringLiteral("#C47A6A")));
    {
        QFile log(log_path());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("session file could not be read")));
    }
    // Nothing of it is lost at start: the folder is still there, with what it held.
    EXPECT_TRUE(QFileInfo(session_path() + QStringLiteral("/inside")).isDir());
    // The routine texts of the start (the shelf) do not replace the notice.
    w->_set_status(QStringLiteral("Opening the shelf\u2026"));
    EXPECT_EQ(w->status->text(), t("session_unreadable"));
    const QString told = t("session_kept_aside").section(QStringLiteral("{name}"), 0, 0);
    w->api().save();
    w->_status_step_ms = 1;
    w->_status_pace->start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->status->text().startsWith(told); }, 30000));
    EXPECT_TRUE(w->status->text().contains(QStringLiteral("session.json.")));
    EXPECT_TRUE(w->status->styleSheet().contains(QStringLiteral("#C47A6A")));
    QFile log(log_path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("session file that could not be read kept aside")));
    // The new session file stands where the folder was.
    EXPECT_TRUE(QFileInfo(session_path()).isFile());
    settle(*w);
}

TEST(DazaWindowStatus, ElideCutsAtTheRightAndKeepsTheWholeTextAsTooltip) {
    Fixture f;
    QLabel lab;
    const QString longer = QStringLiteral("  A very long track title that cannot possibly fit in a small label  ");
    f.w->_elide(&lab, longer, 120);
    EXPECT_TRUE(lab.text().startsWith(QChar(0x200E)));
    EXPECT_TRUE(lab.text().endsWith(QChar(0x2026)));
    EXPECT_LE(QFontMetrics(lab.font()).horizontalAdvance(lab.text()), 120);
    EXPECT_EQ(tip_as_shown(lab.toolTip()), longer);
    EXPECT_EQ(lab.alignment(), Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);

    f.w->_elide(&lab, QStringLiteral("Short"), 400);
    EXPECT_EQ(lab.text(), QString(QChar(0x200E)) + QStringLiteral("Short"));

    f.w->_elide(&lab, QStringLiteral("    "), 400);
    EXPECT_EQ(lab.text(), QString());
    EXPECT_EQ(tip_as_shown(lab.toolTip()), QStringLiteral("    "));

    f.w->_elide(&lab, QString(), 400);
    EXPECT_EQ(lab.toolTip(), QString()) << "no tooltip at all";
}

TEST(DazaWindowStatus, ElidedTitlesShowAsWrittenInTheLabelAndItsTooltip) {
    Fixture f;
    QLabel lab;
    lab.resize(160, 30);
    lab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lab));
    // Titles come from outside: none of them may be read as markup.
    const QStringList titles{
        QStringLiteral("<img src='file:///etc/hostname'> Night drive"),
        QStringLiteral("<b>Bold</b> & <i>slanted</i>"),
        QStringLiteral("Tom &amp; Jerry"),
        QStringLiteral("Plain <3 title"),
    };
    for (const QString& title : titles) {
        SCOPED_TRACE(title.toStdString());
        f.w->_elide(&lab, title, 2000);
        EXPECT_EQ(lab.textFormat(), Qt::PlainText);
        EXPECT_EQ(lab.text(), QString(QChar(0x200E)) + title);

        QHelpEvent ask(QEvent::ToolTip, QPoint(5, 5), lab.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&lab, &ask);
        QLabel* tip = tooltip_on_screen();
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->textFormat(), Qt::AutoText);
        EXPECT_EQ(tip_as_shown(tip->text()), title);
        QToolTip::hideText();
        ASSERT_TRUE(QTest::qWaitFor([] { return tooltip_on_screen() == nullptr; }));
    }
}

// ---- the sign-in card -----------------------------------------------------------------

TEST(DazaWindowGate, CardIsPlacedOnTheStageByItsTable) {
    Fixture f;
    DazaWindow& w = *f.w;
    struct Case {
        QSize stage;
        QRect card;
    };
    const QList<Case> cases{
        {{1000, 700}, {280, 120, 440, 460}},
        {{600, 400}, {80, 8, 440, 384}},
        {{450, 470}, {8, 8, 434, 454}},
        {{456, 476}, {8, 8, 440, 460}},
    };
    for (const Case& c : cases) {
        w.stage->resize(c.stage);
        w._place_gate();
        EXPECT_EQ(w.gate->geometry(), c.card) << c.stage.width() << "x" << c.stage.height();
        EXPECT_EQ(w.dim->geometry(), QRect(QPoint(0, 0), c.stage));
    }
}

TEST(DazaWindowGate, ShownCardFollowsResizesHiddenOneWaits) {
    Fixture f;
    DazaWindow& w = *f.w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.gate->who->setText(QStringLiteral("half-typed"));
    w.gate->show_error(QStringLiteral("earlier message"));

    w.show_gate();
    EXPECT_TRUE(w.dim->isVisible());
    EXPECT_TRUE(w.gate->isVisible());
    EXPECT_EQ(w.gate->geometry(), gate_geometry(w.stage->size()));
    EXPECT_EQ(w.focusWidget(), w.gate->who);

    w.resize(900, 560);
    EXPECT_EQ(w.dim->geometry(), w.stage->rect());
    EXPECT_EQ(w.gate->geometry(), gate_geometry(w.stage->size()));

    // The card stays over the pages while they change.
    w._page(5);
    EXPECT_TRUE(w.gate->isVisible());

    emit w.dim->pressed();
    EXPECT_FALSE(w.dim->isVisible());
    EXPECT_FALSE(w.gate->isVisible());
    const QRect kept = w.gate->geometry();
    w.resize(1200, 760);
    EXPECT_EQ(w.gate->geometry(), kept);

    // Opening again places it afresh and keeps what was typed and said.
    w.account->click();
    EXPECT_EQ(w.gate->geometry(), gate_geometry(w.stage->size()));
    EXPECT_EQ(w.gate->who->text(), QStringLiteral("half-typed"));
    EXPECT_EQ(w.gate->err->text(), QStringLiteral("earlier message"));
}

// ---- background jobs ----------------------------------------------------------------

TEST(DazaWindowJobs, SuccessReachesTheUiThreadBeforeTheJobIsDropped) {
    Fixture f;
    DazaWindow& w = *f.w;
    settle(w);
    QThread* ui = QThread::currentThread();
    QThread* worker = nullptr;
    QStringList seen;
    int tracked_in_handler = -1;
    w.show();
    for (int n : {1, 2}) {
        w._start(
            [&worker, n](const Job::Emit& progress) {
                progress(50);  // nobody listens: no effect
                worker = QThread::currentThread();
                QThread::msleep(50);
                return QVariant(n * 10);
            },
            [&](const QVariant& v) {
                EXPECT_EQ(QThread::currentThread(), ui);
                seen << QString::number(v.toInt());
                tracked_in_handler = w._jobs.size();
            },
            [&](const QString& text) { seen << QStringLiteral("fail ") + text; });
    }
    // Both run at once and keep the busy mark turning.
    EXPECT_EQ(w._busy, 2);
    EXPECT_EQ(w._jobs.size(), 2);
    EXPECT_TRUE(w._busy_turning);
    settle(w);
    seen.sort();
    EXPECT_EQ(seen, (QStringList{"10", "20"}));
    EXPECT_GE(tracked_in_handler, 1);
    EXPECT_NE(worker, ui);
    EXPECT_TRUE(w._jobs.isEmpty());
    EXPECT_FALSE(w._busy_turning);
}

TEST(DazaWindowJobs, FailuresGiveTheirTextAndNeverTheSuccessHandler) {
    Fixture f;
    DazaWindow& w = *f.w;
    struct Case {
        Job::Work work;
        QString expected;
    };
    const QList<Case> cases{
        {[](const Job::Emit&) -> QVariant { throw DazaError(QStringLiteral("Service says no")); },
         QStringLiteral("fail Service says no")},
        {[](const Job::Emit&) -> QVariant { throw std::runtime_error("disk gone"); }, QStringLiteral("fail disk gone")},
        {[](const Job::Emit&) -> QVariant { throw 42; }, QStringLiteral("fail ")},
        {[](const Job::Emit&) { return QVariant(); }, QStringLiteral("ok invalid")},
    };
    for (const Case& c : cases) {
        QStringList seen;
        w._start(
            c.work,
            [&](const QVariant& v) {
                seen << (v.isValid() ? QStringLiteral("ok valid") : QStringLiteral("ok invalid"));
            },
            [&](const QString& text) { seen << QStringLiteral("fail ") + text; });
        settle(w);
        EXPECT_EQ(seen, QStringList{c.expected});
    }
}

TEST(DazaWindowJobs, HandlersOfAGoneReceiverAreSkipped) {
    Fixture f;
    DazaWindow& w = *f.w;
    bool ran = false;
    auto receiver = std::make_unique<QObject>();
    w._start(
        [](const Job::Emit&) {
            QThread::msleep(80);
            return QVariant(1);
        },
        [&](const QVariant&) { ran = true; }, [&](const QString&) { ran = true; }, receiver.get());
    receiver.reset();
    settle(w);
    EXPECT_FALSE(ran);
    EXPECT_EQ(w._busy, 0);
}

TEST(DazaWindowJobs, WindowGoingAwayWithAJobRunningNeitherWaitsNorAborts) {
#ifdef DAZA_LSAN
    // The running job and the client it may use are left alive on purpose.
    __lsan::ScopedDisabler keep;
#endif
    test::fresh_appdata();
    auto w = std::make_unique<DazaWindow>();
    settle(*w);
    std::atomic<bool> release{false};
    bool handled = false;
    w->_start(
        [&release](const Job::Emit&) {
            while (!release.load()) QThread::msleep(5);
            return QVariant(1);
        },
        [&](const QVariant&) { handled = true; }, [&](const QString&) { handled = true; });
    w.reset();  // must return at once with the job still running
    release.store(true);
    QTest::qWait(100);
    EXPECT_FALSE(handled);
}

// ---- place and size between runs ------------------------------------------------------

TEST(WindowGeometry, SavedListsAreReadByTheTable) {
    struct Case {
        const char* geo;
        std::optional<QRect> rect;
    };
    const QList<Case> cases{
        {R"([100.9, 50, 1000, 700])", QRect(100, 50, 1000, 700)},
        {R"(["120", " 80 ", 1000, 700])", QRect(120, 80, 1000, 700)},
        {R"([-30.7, "-5", true, false])", QRect(-30, -5, 1, 0)},
        {R"(["+7", 0, 900, 600])", QRect(7, 0, 900, 600)},
        {R"(["0000000000000000120", "-00000000000000080", 900, 600])", QRect(120, -80, 900, 600)},
        {R"([1, 2, 3])", std::nullopt},
        {R"([1, 2, 3, 4, 5])", std::nullopt},
        {R"("1, 2, 3, 4")", std::nullopt},
        {R"({"x": 1})", std::nullopt},
        {R"(null)", std::nullopt},
        {R"(["12.5", 0, 900, 600])", std::nullopt},
        {R"([null, 0, 900, 600])", std::nullopt},
        {R"([[1], 0, 900, 600])", std::nullopt},
        {R"(["", 0, 900, 600])", std::nullopt},
        {R"(["1 2", 0, 900, 600])", std::nullopt},
        {R"([2147483648, 0, 900, 600])", std::nullopt},
        {R"([-2147483649, 0, 900, 600])", std::nullopt},
        {R"(["99999999999999999999", 0, 900, 600])", std::nullopt},
        {R"([1e300, 0, 900, 600])", std::nullopt},
        {R"([-2147483648, 2147482048, 900, 600])", QRect(-2147483648, 2147482048, 900, 600)},
        {R"([2147483647, 0, 900, 600])", std::nullopt},  // its right edge is past the range
    };
    for (const Case& c : cases) {
        const auto got = saved_geometry(Json::parse(c.geo));
        EXPECT_EQ(got.has_value(), c.rect.has_value()) << c.geo;
        if (got && c.rect) {
            EXPECT_EQ(*got, *c.rect) << c.geo;
        }
    }
}

TEST(WindowGeometry, RestoreAppliesAGoodListAndIgnoresABadOne) {
    {
        Json s = Json::object();
        s["geo"] = Json::array({100.9, 50, 1000, 700});
        Fixture f(s);
        EXPECT_EQ(f.w->geometry(), QRect(100, 50, 1000, 700));
    }
    {
        Json s = Json::object();
        s["geo"] = Json::array({40, 30, 200, 100});  // below the minimum size
        Fixture f(s);
        EXPECT_EQ(f.w->geometry().topLeft(), QPoint(40, 30));
        EXPECT_EQ(f.w->size(), QSize(880, 540));
    }
    {
        Json s = Json::object();
        s["geo"] = Json::array({40, 30, "12.5", 700});
        Fixture f(s);
        EXPECT_EQ(f.w->size(), QSize(1120, 680));
    }
}

TEST(WindowGeometry, APlaceOnNoScreenComesBackOnThePrimaryScreen) {
    const QList<QRect> two{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    const QRect primary(0, 0, 1920, 1040);  // its free area, above the taskbar
    struct Case {
        QRect saved;
        QRect placed;
    };
    const Case cases[] = {
        {QRect(100, 50, 1000, 700), QRect(100, 50, 1000, 700)},          // on the first screen
        {QRect(2000, 100, 1000, 700), QRect(2000, 100, 1000, 700)},      // on the second screen
        {QRect(-990, -690, 1000, 700), QRect(-990, -690, 1000, 700)},    // one corner still shows
        {QRect(3300, 100, 1000, 700), QRect(460, 170, 1000, 700)},       // a third screen, unplugged
        {QRect(-5000, -5000, 1120, 680), QRect(400, 180, 1120, 680)},
        {QRect(4000, 2000, 4000, 3000), QRect(0, 0, 1920, 1040)},       // larger than the screen
        {QRect(0, 1080, 1000, 700), QRect(460, 170, 1000, 700)},        // just below the screens
    };
    for (const Case& c : cases) {
        EXPECT_EQ(within_reach(c.saved, two, primary), c.placed) << c.saved.x() << "," << c.saved.y();
    }
    EXPECT_EQ(within_reach(QRect(5000, 5000, 900, 600), {}, QRect()), QRect(5000, 5000, 900, 600));

    // The window itself, on the screens this test has.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const char* geo : {"[5000, 4000, 900, 560]", "[-3000, 20, 900, 560]", "[20, 100000, 900, 560]"}) {
        SCOPED_TRACE(geo);
        Json s = Json::object();
        s["geo"] = Json::parse(geo);
        Fixture f(s);
        EXPECT_TRUE(screen.contains(f.w->geometry().topLeft())) << f.w->geometry().x() << "," << f.w->geometry().y();
    }
}

TEST(WindowGeometry, EveryCloseSavesPlaceSizeAndVolume) {
    Fixture f;
    DazaWindow& w = *f.w;
    EXPECT_EQ(w.vol->value(), 72);  // nothing saved yet
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.setGeometry(QRect(60, 70, 1000, 600));
    w.vol->setValue(35);
    const QRect at = w.geometry();
    w.close();
    const Json saved = read_session_file();
    ASSERT_TRUE(saved.is_object());
    EXPECT_EQ(saved.at("geo"), geometry_value(at));
    EXPECT_EQ(saved.at("volume"), 35);
    settle(w);
    f.w.reset();

    // The next start comes back at the same place and size, with the same volume.
    auto again = std::make_unique<DazaWindow>();
    EXPECT_EQ(again->geometry(), at);
    EXPECT_EQ(again->vol->value(), 35);
    settle(*again);
}

TEST(WindowGeometry, AnUnwritableSessionFileDoesNotStopTheClose) {
    Fixture f;
    DazaWindow& w = *f.w;
    // A folder where the temporary file must go makes the save fail.
    ASSERT_TRUE(QDir().mkpath(session_path() + QStringLiteral(".part")));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QString before = w.status->text();
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.status->text(), before);
    EXPECT_TRUE(w.api().session_get("geo").is_array());
    QDir(session_path() + QStringLiteral(".part")).removeRecursively();
}

// ---- notifications --------------------------------------------------------------------

TEST(DazaWindowNotes, ARepeatIsDroppedAndASwitchedOffKindIsNotRemembered) {
    Fixture f;
    DazaWindow& w = *f.w;
    w._note(QStringLiteral("vpn"), QStringLiteral("Connected"));
    w._note(QStringLiteral("quota"), QStringLiteral("Connected"));
    EXPECT_EQ(w._notes.value(QStringLiteral("vpn")), QStringLiteral("Connected"));
    EXPECT_EQ(w._notes.value(QStringLiteral("quota")), QStringLiteral("Connected"));

    Json flags = Json::object();
    flags["quota"] = false;
    flags["vpn"] = 0;  // only the boolean false switches a kind off
    w.api().session_set("notify", flags);
    w._note(QStringLiteral("quota"), QStringLiteral("low"));
    w._note(QStringLiteral("vpn"), QStringLiteral("stopped"));
    EXPECT_EQ(w._notes.value(QStringLiteral("quota")), QStringLiteral("Connected"));
    EXPECT_EQ(w._notes.value(QStringLiteral("vpn")), QStringLiteral("stopped"));
}

// ---- the card's road in and out -------------------------------------------------------

TEST(DazaWindowAccount, AnEmptyPasswordComesBackOnTheCardAndTheStatusLine) {
    Fixture f;
    DazaWindow& w = *f.w;
    w.show_gate();
    w.gate->who->setText(QStringLiteral("someone"));
    w.gate->_enter();  // as the sign-in button does
    settle(w);
    EXPECT_TRUE(w.gate->go->isEnabled());
    EXPECT_EQ(w.gate->err->text(), t("login_need_both"));
    EXPECT_EQ(w.status->text(), t("login_need_both"));
    EXPECT_TRUE(w.status->styleSheet().startsWith(QStringLiteral("color:#C47A6A;")));
    EXPECT_TRUE(w.gate->isVisibleTo(w.stage));
    EXPECT_EQ(w.gate->who->text(), QStringLiteral("someone"));
}

TEST(DazaWindowAccount, SignOutFromAJobThreadBringsTheCardBackOnTheUiThread) {
    Json s = Json::object();
    s["username"] = "neda";
    Fixture f(s);
    DazaWindow& w = *f.w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_FALSE(w.gate->isVisible());
    DazaApi* client = &w.api();
    // The client's automatic sign-out runs its hooks on the thread of the refused request.
    w._start(
        [client](const Job::Emit&) {
            client->drop_key();
            return QVariant();
        },
        {}, {});
    settle(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.gate->isVisible(); }, 30000));
    EXPECT_EQ(w.gate->err->text(), t("session_ended"));
    EXPECT_EQ(w.gate->who->text(), QStringLiteral("neda"));
    EXPECT_EQ(w.account->text(), t("enter"));
}

TEST(DazaWindowBuild, CreditLineStaysClearOfTheSidebarRows) {
    // At the window's first size the rows do not all fit: they scroll, and the credit line
    // stands below the list with a gap, never on a half-shown row.
    const QString before = lang();
    for (const char* language : {"fa", "en"})
        for (const char* density : {"normal", "compact"}) {
            set_lang(QString::fromLatin1(language));
            Json s = Json::object();
            s["density"] = density;
            Fixture f(s);
            DazaWindow& w = *f.w;
            w.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
            ASSERT_EQ(w.size(), QSize(1120, 680));
            auto in_spine = [&w](QWidget* x) { return QRect(x->mapTo(w._spine_w, QPoint(0, 0)), x->size()); };
            const QRect rows = in_spine(w._nav_scroll->viewport());
            const QRect credit = in_spine(w._credit);
            EXPECT_GT(w._nav_scroll->verticalScrollBar()->maximum(), 0) << language << density;
            EXPECT_GE(credit.top(), rows.bottom() + 8) << language << density;
            EXPECT_GE(credit.height(), w._credit->heightForWidth(credit.width())) << language << density;
        }
    set_lang(before);
}

// ---- the pages after the first paint ---------------------------------------------------

namespace {

// The stack's pages as their keys, in stack order.
QStringList stack_keys(DazaWindow& w) {
    const QList<QPair<QWidget*, QString>> named{
        {w.tonight, "tonight"},     {w.search, "search"},   {w.radio, "radio"},
        {w.chat, "chat"},           {w.ai, "assistants"},   {w.vpn, "vpn"},
        {w.themes_page, "themes"},  {w.shop, "shop"},       {w.wallet, "wallet"},
        {w.gifts, "gifts"},         {w.rewards, "rewards"}, {w.daily, "daily"},
        {w.assistant, "assistant"}, {w.support, "support"}, {w.profile, "profile"},
        {w.charts, "charts"},       {w.library, "library"}, {w.settings_page, "settings"}};
    QStringList keys;
    for (int i = 0; i < w.stack->count(); ++i) {
        QString key = QStringLiteral("?");
        for (const auto& n : named)
            if (n.first && n.first == w.stack->widget(i)) key = n.second;
        keys << key;
    }
    return keys;
}

}  // namespace

TEST(DazaWindowStartPageFirst, TheMusicPagesStandAtOnceAndTheRestFollowTheFirstPaintInKeyOrder) {
    Fixture f(Json(), true, DazaWindow::Pages::start_page_first);
    DazaWindow& w = *f.w;
    EXPECT_EQ(stack_keys(w), QStringList({"tonight", "search"}));
    EXPECT_EQ(w.stack->currentIndex(), 0);
    EXPECT_EQ(w._navs.size(), 18);
    EXPECT_EQ(w.vuzor, nullptr);
    EXPECT_EQ(w.settings_page, nullptr);

    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.stack->count() == 18; }, 30000));
    EXPECT_EQ(stack_keys(w), page_keys());
    EXPECT_EQ(w.stack->currentIndex(), 0);
    ASSERT_NE(w.vuzor, nullptr);
    EXPECT_TRUE(w.ai->isAncestorOf(w.vuzor));
    // Built quietly: none of them was shown or hidden on the way.
    for (const QString& line : std::as_const(f.trail))
        EXPECT_TRUE(line.startsWith(QStringLiteral("restyle"))) << line.toStdString();
}

TEST(DazaWindowStartPageFirst, APageAskedForEarlyIsBuiltOnTheSpotWithThoseBeforeIt) {
    Fixture f(Json(), true, DazaWindow::Pages::start_page_first);
    DazaWindow& w = *f.w;
    f.trail.clear();
    w.open_page(QStringLiteral("vpn"));
    EXPECT_EQ(stack_keys(w), QStringList({"tonight", "search", "radio", "chat", "assistants", "vpn"}));
    EXPECT_EQ(w.stack->currentWidget(), w.vpn);
    // The assistant chat, made on the way, takes the theme in use at once.
    EXPECT_EQ(f.trail, QStringList({"restyle vuzor", "show vpn"}));
    EXPECT_EQ(w.shop, nullptr);

    // A sidebar row of a later page, and an unknown key, which builds nothing.
    w.open_page(QStringLiteral("nope"));
    EXPECT_EQ(w.stack->count(), 6);
    w._page(17);
    EXPECT_EQ(stack_keys(w), page_keys());
    EXPECT_EQ(w.stack->currentWidget(), w.settings_page);
    EXPECT_EQ(f.trail.last(), QStringLiteral("show settings"));
}

namespace {

class BookPage : public QWidget, public BookTaker {
public:
    void take_book(const Json& b) override { book = b; }
    Json book;
};

class PlanPage : public QWidget, public PlanTaker {
public:
    void show_plan(const SharedJson& p, const Json&) override { plan = *p; }
    Json plan;
};

}  // namespace

TEST(DazaWindowStartPageFirst, ASyncBackBeforeThePagesStandStillReachesTheChatAndVpnPages) {
    test::fresh_appdata();
    DazaWindow w(
        [](const QString& key, DazaWindow&) -> QWidget* {
            if (key == QLatin1String("chat")) return new BookPage;
            if (key == QLatin1String("vpn")) return new PlanPage;
            return nullptr;
        },
        DazaWindow::Pages::start_page_first);
    ASSERT_EQ(w.chat, nullptr);
    const Json bundle = {{"friends", Json::array({"a", "b"})},
                         {"book", {{"me", "ann"}}},
                         {"v2", {{"links", Json::array({"vless://x"})}}}};
    w._sync_ok(bundle);
    ASSERT_NE(w.chat, nullptr);
    ASSERT_NE(w.vpn, nullptr);
    EXPECT_EQ(static_cast<BookPage*>(w.chat)->book, bundle.at("book"));
    EXPECT_EQ(static_cast<PlanPage*>(w.vpn)->plan, bundle.at("v2"));
    EXPECT_EQ(w.status->text(), QStringLiteral("Synced \u00B7 2 friends"));
    settle(w);
}

TEST(DazaWindowStartPageFirst, PagesBuiltAfterAThemeChangeComeInTheNewTheme) {
    Fixture f(Json(), false, DazaWindow::Pages::start_page_first);
    DazaWindow& w = *f.w;
    const QString before = themes::current().text;
    const QString text = themes::by_id(QStringLiteral("matrix_green")).text;
    ASSERT_NE(before, text);
    w.apply_theme(QStringLiteral("matrix_green"), false);
    w._build_rest();
    ASSERT_EQ(w.stack->count(), 18);
    // The placeholder pages' titles: restyled (tonight) or made in the new theme (the rest).
    for (QWidget* page : {w.tonight, w.radio, w.settings_page}) {
        const QList<QLabel*> labels = page->findChildren<QLabel*>();
        ASSERT_FALSE(labels.isEmpty());
        EXPECT_TRUE(labels.first()->styleSheet().startsWith(QStringLiteral("color:") + text))
            << labels.first()->styleSheet().toStdString();
    }
}

TEST(DazaWindowBuild, TheSavedVolumeReachesTheMediaBackendWhenItLoads) {
    Json s = Json::object();
    s["volume"] = 35;
    Fixture f(s);
    DazaWindow& w = *f.w;
    ASSERT_NE(w.player, nullptr);
    EXPECT_EQ(w.player->volume(), 35);
    EXPECT_EQ(w.player->state(), MediaPort::Stopped);
    w.player->prepare();
    EXPECT_EQ(w.player->volume(), 35);
    w.vol->setValue(60);
    EXPECT_EQ(w.player->volume(), 60);
}

// The VPN page against a scripted engine: its layout and look, the plan card's link area
// and scheme choice, connect, cancel, disconnect and the proxy switch, and the live log.
#include "fake_engine.h"
#include "base/text.h"
#include "fake_window.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "test_env.h"
#include "transport/data_dir.h"
#include "vpn/lanes.h"
#include "vpn_page/vpn_page.h"
#include "reading_side.h"

#include <QCoreApplication>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include "vpn/qstring_print.h"
#include "window/row_pool.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace daza;
using daza::test::FakeEngine;
using daza::test::FakeWindow;

namespace {

// The two links differ in scheme, so a test can tell from the order handed to the engine whether
// the preference was applied.
const QString VLESS = QStringLiteral("vless://a@one.example.org:443?type=ws&security=tls#One");
const QString TROJAN = QStringLiteral("trojan://b@two.example.org:443?security=tls#Two");

// Builds one line of the link area. Host and port are filled with blanks, as the tests here look
// only at scheme, lane and remark.
Json row(const char* scheme, const char* lane, const char* remark) {
    return Json{{"remark", remark}, {"scheme", scheme}, {"lane", lane}, {"host", ""}, {"port", 0}};
}

// Links and rows are independent: the engine is given the links, while the link area is drawn from
// the rows. A plan may therefore have links and show nothing, which is what the connect tests use.
Json plan_of(const QStringList& links, Json rows = Json::array()) {
    Json list = Json::array();
    for (const QString& l : links) list.push_back(ss(l));
    return Json{{"links", list}, {"rows", rows}, {"active", true}, {"note", ""}};
}

// session.json as it stands on disk.
Json session_on_disk() {
    // Reads the file and not the client's memory, so a match proves that the value was saved. A
    // missing or unreadable file gives null, so callers that look up optional keys must check for
    // an object first.
    QFile f(session_path());
    if (!f.open(QIODevice::ReadOnly)) return Json();
    return parse_strict(f.readAll().toStdString()).value_or(Json());
}

// Gives each test a page wired to a fake window and a scripted engine. The page works through raw
// pointers to both, so they are built before it and must outlive it. Some tests call TearDown and
// SetUp themselves between cases, so the pair has to work repeatedly on one fixture.
struct VpnPageTest : ::testing::Test {
    void SetUp() override {
        // Comes before the window and the page are built, so that they start without the session
        // an earlier test or case saved.
        test::fresh_appdata();
        set_lang(QStringLiteral("en"));
        themes::use(QStringLiteral("tovrin"));
        desk = std::make_unique<FakeWindow>();
        engine = std::make_unique<FakeEngine>();
        page = std::make_unique<VpnPage>(desk.get(), engine.get());
    }
    void TearDown() override {
        // Must come before settle: a start still held on the latch would keep its job from ending,
        // and settle would wait for it.
        engine->release();
        desk->settle();
        // The page goes first because it points into the window and the engine. The engine stays
        // until the next SetUp replaces it or the fixture ends.
        page.reset();
        desk.reset();
        set_lang(QStringLiteral("fa"));
    }
    // Lets the deferred deletions of a rebuilt link area happen.
    static void drain() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The link area's widgets, top to bottom, as (kind, text).
    QStringList link_area() {
        drain();
        QStringList out;
        for (QWidget* w : laid_out_rows(page->links)) {
            // A widget that is neither a button nor a label adds no entry, so the list can be
            // shorter than the layout.
            if (auto* b = qobject_cast<QPushButton*>(w))
                out << QStringLiteral("button ") + b->text();
            else if (auto* l = qobject_cast<QLabel*>(w))
                out << QStringLiteral("label ") + l->text();
        }
        return out;
    }
    // Looks the button up anew on each call, since a rebuilt link area replaces its widgets. The
    // result is nullptr when no scheme has that caption.
    QPushButton* scheme_button(const QString& caption) {
        drain();
        for (QWidget* w : laid_out_rows(page->links))
            if (auto* b = qobject_cast<QPushButton*>(w))
                if (b->text() == caption) return b;
        return nullptr;
    }
    // The flag is true for a status shown as an error. An empty pair means that nothing was
    // reported yet.
    QPair<QString, bool> last_status() const {
        return desk->statuses.isEmpty() ? QPair<QString, bool>() : desk->statuses.last();
    }
    // Runs the event loop while waiting, which the page needs to receive the result of its job.
    // Only the newest status is compared, so a text that is quickly replaced can be missed.
    bool wait_status(const QString& text) {
        return QTest::qWaitFor([&] { return last_status().first == text; }, 30000);
    }
    // Both states are compared at once because the page's phases differ only in the pair: idle is
    // on/off, connecting is off/on, and cancelling is off/off.
    struct Buttons {
        bool connect, cancel;
        bool operator==(const Buttons& o) const { return connect == o.connect && cancel == o.cancel; }
    };
    Buttons buttons() const { return {page->connect_btn->isEnabled(), page->cancel->isEnabled()}; }

    // Members are destroyed in reverse order, so the page, declared last, still goes before the
    // engine and the window if TearDown did not reset it.
    std::unique_ptr<FakeWindow> desk;
    std::unique_ptr<FakeEngine> engine;
    std::unique_ptr<VpnPage> page;
};

// Lets a failed comparison print the two states in words.
std::ostream& operator<<(std::ostream& os, const VpnPageTest::Buttons& b) {
    return os << "connect " << (b.connect ? "on" : "off") << ", cancel " << (b.cancel ? "on" : "off");
}

// ---- layout and lifecycle ----

TEST_F(VpnPageTest, FreshPageShowsTheSameAccountLineAndNothingElse) {
    EXPECT_EQ(buttons(), (Buttons{true, false}));
    EXPECT_EQ(page->card->text(), QStringLiteral("The same Velk-V account as on your phone"));
    EXPECT_TRUE(page->card->styleSheet().startsWith(QStringLiteral("color:") + themes::current().muted));
    EXPECT_TRUE(page->more->text().isEmpty());
    EXPECT_TRUE(page->log->text().isEmpty());
    EXPECT_EQ(page->links->count(), 0);
    EXPECT_EQ(page->kicker->text(), QStringLiteral("CORE"));
    EXPECT_EQ(page->awg_tr->text(), QStringLiteral("TR"));
    EXPECT_EQ(page->import_box->echoMode(), QLineEdit::Password);
    QStringList second;
    for (QPushButton* b : page->_extra) second << b->text();
    EXPECT_EQ(second, (QStringList{"Server status", "AmneziaWG status", "TR", "Save file", "Open WireGuard",
                                   "Connect saved config", "Test routes"}));
    EXPECT_FALSE(page->_tick->isActive());
}

TEST_F(VpnPageTest, PersianPageKeepsTheFixedCaptions) {
    set_lang(QStringLiteral("fa"));
    // A second page is built after the language switch, because the fixture's page was built in
    // English.
    VpnPage fa(desk.get(), engine.get());
    EXPECT_EQ(fa.kicker->text(), QStringLiteral("CORE"));
    EXPECT_EQ(fa.awg_tr->text(), QStringLiteral("TR"));
    EXPECT_EQ(fa.proxy->text(), QString::fromUtf8("پروکسی ویندوز"));
    EXPECT_EQ(fa.send->text(), QString::fromUtf8("ارسال گزارش"));
}

TEST_F(VpnPageTest, ShowingPaintsAtOnceAndTheLogFollowsTheEngineOnlyWhileShown) {
    // Written straight into the engine without its lock, which is fine while no start is under
    // way.
    engine->state.lines = QStringList{QStringLiteral("first")};
    page->on_show();
    // The first line of the log is the running state; the engine's own lines follow it.
    EXPECT_EQ(page->log->text(), QStringLiteral("stopped\nfirst"));
    EXPECT_TRUE(page->card->text().endsWith(QStringLiteral("server plan off")));
    EXPECT_TRUE(page->_tick->isActive());
    EXPECT_EQ(page->_tick->interval(), 1500);

    engine->state.lines << QStringLiteral("second");
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->log->text().endsWith(QStringLiteral("second")); }, 30000));

    // Stands for a configuration held from an earlier reply. Hiding the page must drop it, as such
    // a text carries a private key.
    page->_awg_conf = QStringLiteral("[Interface]");
    page->on_hide();
    EXPECT_FALSE(page->_tick->isActive());
    EXPECT_TRUE(page->_awg_conf.isEmpty());
    engine->state.lines << QStringLiteral("third");
    // Longer than the 1500 ms interval, so a timer that was still running would have painted
    // "third" by now.
    QTest::qWait(1800);
    EXPECT_FALSE(page->log->text().endsWith(QStringLiteral("third")));
}

TEST_F(VpnPageTest, ThemeChangeRestylesEverythingButCancel) {
    const DazaTheme& th = themes::use(themes::ALL().back().id);
    // If the last theme had the background of the fixture's theme, the checks below could pass
    // without any restyling.
    ASSERT_NE(th.bg, themes::by_id(QStringLiteral("tovrin")).bg);
    page->restyle();
    // Named, so that the page's file and QR dialogs keep their own look.
    EXPECT_EQ(page->styleSheet(), QStringLiteral(".daza--VpnPage { background:") + th.bg + QStringLiteral("; }"));
    EXPECT_TRUE(page->connect_btn->styleSheet().contains(QStringLiteral("background:") + th.primary));
    // A Connect that cannot be pressed loses its fill.
    QPushButton* go = page->connect_btn;
    // The fixed size makes the sampled point predictable: x 3 and y 18 lie near the left edge at
    // half of the height of 36, clear of the centred caption and of the corners.
    go->resize(120, 36);
    const bool was = go->isEnabled();
    go->setEnabled(true);
    const QColor on = go->grab().toImage().pixelColor(3, 18);
    go->setEnabled(false);
    const QColor off = go->grab().toImage().pixelColor(3, 18);
    // Puts back the state the page had chosen, as the pixel test only borrowed the button.
    go->setEnabled(was);
    EXPECT_EQ(on, QColor(th.primary));
    EXPECT_EQ(off, QColor(th.line));
    EXPECT_TRUE(page->status_btn->styleSheet().contains(QStringLiteral("border:1px solid ") + th.line));
    EXPECT_TRUE(page->report_box->styleSheet().contains(QStringLiteral("background:") + th.card));
    EXPECT_EQ(page->import_box->styleSheet(), page->report_box->styleSheet());
    // Cancel is left without a style sheet of its own, so a theme change has nothing to update on
    // it.
    EXPECT_TRUE(page->cancel->styleSheet().isEmpty());
}

// ---- plan card and link area ----

TEST_F(VpnPageTest, OneButtonPerSchemeAndRowsAsLaneAndRemark) {
    // "VLESS" and "vless" count as one scheme and share a button. The wireguard row gets a line
    // but no button, and a row with an empty lane shows its scheme instead.
    const Json rows = Json::array({row("VLESS", "vless:ws/tls", "Frankfurt 1"), row("vless", "", "Frankfurt 2"),
                                   row("wireguard", "wg:udp", "Other"), row("trojan", "trojan:tcp/tls", "Paris")});
    page->show_plan(plan_of({VLESS, TROJAN}, rows), Json::object());
    EXPECT_EQ(link_area(), (QStringList{"label Protocol preference", "button Prefer vless", "button Prefer trojan",
                                        QString::fromUtf8("label vless:ws/tls  ·  Frankfurt 1"),
                                        QString::fromUtf8("label vless  ·  Frankfurt 2"),
                                        QString::fromUtf8("label wg:udp  ·  Other"),
                                        QString::fromUtf8("label trojan:tcp/tls  ·  Paris")}));
    EXPECT_TRUE(page->card->styleSheet().startsWith(QStringLiteral("color:") + themes::current().text));

    // An empty plan keeps the one the page has.
    page->show_plan(Json::object(), Json::object());
    // One heading, two buttons and four lines: the area of the plan before.
    EXPECT_EQ(link_area().size(), 7);
    EXPECT_TRUE(page->card->text().endsWith(QStringLiteral("server plan on")));

    // Without rows the area is empty, without even its heading.
    page->show_plan(plan_of({VLESS}), Json::object());
    // The plan still has a link here; it is the rows that decide whether the area shows anything.
    EXPECT_TRUE(link_area().isEmpty());
}

// A sync's plan is kept as the object it came in, never copied; a plan whose rows are those on
// show (another note, say) changes the card and leaves the link area.
TEST_F(VpnPageTest, AHandedPlanIsKeptAsItCameAndEqualRowsKeepTheLinkArea) {
    const Json rows = Json::array({row("vless", "vless:ws/tls", "A"), row("trojan", "trojan:tcp/tls", "B")});
    const SharedJson first = std::make_shared<const Json>(plan_of({VLESS, TROJAN}, rows));
    page->show_plan(first, Json::object());
    // Compares addresses, not contents, so a copy with equal contents would fail.
    EXPECT_EQ(page->plan.get(), first.get());
    const QStringList before = link_area();
    const QList<QWidget*> widgets = laid_out_rows(page->links);

    // The links differ from the first plan's and only the rows are equal, which shows that the
    // link area depends on the rows alone.
    Json noted = plan_of({VLESS}, rows);
    noted["note"] = "Back at nine";
    const SharedJson second = std::make_shared<const Json>(noted);
    page->show_plan(second, Json::object());
    EXPECT_EQ(page->plan.get(), second.get());
    EXPECT_TRUE(page->card->text().contains(QStringLiteral("Back at nine")));
    drain();
    // Equal texts would also come out of a rebuild; the same pointers show that the widgets
    // themselves were kept.
    EXPECT_EQ(laid_out_rows(page->links), widgets);
    EXPECT_EQ(link_area(), before);
}

TEST_F(VpnPageTest, PreferredSchemeComesFirstAndAClickIsSavedToDisk) {
    const Json rows = Json::array({row("vless", "vless:ws/tls", "A"), row("vmess", "vmess:ws/tls", "B"),
                                   row("trojan", "trojan:tcp/tls", "C"), row("vmess", "vmess:grpc/tls", "D")});
    desk->client->session_set("prefer_scheme", "trojan");
    page->show_plan(plan_of({VLESS}, rows), Json::object());
    // Only the preferred scheme moves to the front. The others keep the order in which the rows
    // first name them, so vless stays before vmess.
    EXPECT_EQ(link_area().mid(1, 3), (QStringList{"button Prefer trojan", "button Prefer vless", "button Prefer vmess"}));
    EXPECT_EQ(link_area().at(4), QString::fromUtf8("label trojan:tcp/tls  ·  C"));

    QPushButton* vmess = scheme_button(QStringLiteral("Prefer vmess"));
    ASSERT_NE(vmess, nullptr);
    vmess->click();
    EXPECT_EQ(session_on_disk()["prefer_scheme"], "vmess");
    EXPECT_EQ(last_status(), qMakePair(QStringLiteral("Prefer vmess"), false));
    // The sort is stable: vmess rows B and D move up in their own order, then A and C follow as
    // the plan had them.
    EXPECT_EQ(link_area(), (QStringList{"label Protocol preference", "button Prefer vmess", "button Prefer vless",
                                        "button Prefer trojan", QString::fromUtf8("label vmess:ws/tls  ·  B"),
                                        QString::fromUtf8("label vmess:grpc/tls  ·  D"),
                                        QString::fromUtf8("label vless:ws/tls  ·  A"),
                                        QString::fromUtf8("label trojan:tcp/tls  ·  C")}));

    // A preferred scheme that no row has leaves the plan's order.
    desk->client->session_set("prefer_scheme", "ss");
    // An empty plan keeps the current rows but makes the page read the preference again, which is
    // how the tests apply a changed session.
    page->show_plan(Json::object(), Json::object());
    EXPECT_EQ(link_area().at(1), QStringLiteral("button Prefer vless"));
}

TEST_F(VpnPageTest, ASyncWithTheSameLinksKeepsTheLinkArea) {
    const Json rows = Json::array({row("vless", "vless:ws/tls", "A"), row("trojan", "trojan:tcp/tls", "B")});
    page->show_plan(plan_of({VLESS, TROJAN}, rows), Json::object());
    const QStringList before = link_area();
    // A QPointer turns null when its widget is deleted, so a new widget that happens to get the
    // old address is not taken for the old one.
    QList<QPointer<QWidget>> widgets;
    for (QWidget* w : laid_out_rows(page->links)) widgets << w;
    // Captures the list by reference, so the loop further down can refill it and use the same
    // check. Order counts too: each position must hold the same widget as before.
    auto same_widgets = [&] {
        drain();
        const QList<QWidget*> now = laid_out_rows(page->links);
        if (now.size() != widgets.size()) return false;
        for (int i = 0; i < widgets.size(); ++i)
            if (widgets[i].isNull() || now[i] != widgets[i]) return false;
        return true;
    };
    auto* last = qobject_cast<QLabel*>(widgets.last().data());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->styleSheet(),
              QStringLiteral("color:") + themes::current().muted + QStringLiteral("; font-size:12px; background:transparent;"));
    EXPECT_FALSE(last->wordWrap());

    // A sync with the same links (the card still follows the account), and showing the page.
    page->show_plan(plan_of({VLESS, TROJAN}, rows), Json{{"username", "ali"}, {"friends", Json::array({"sara"})}});
    EXPECT_TRUE(page->card->text().contains(QStringLiteral("friends 1")));
    EXPECT_TRUE(same_widgets());
    page->on_show();
    page->on_hide();
    EXPECT_TRUE(same_widgets());
    EXPECT_EQ(link_area(), before);

    // New links, another preferred scheme or another theme build the area again.
    struct Change {
        const char* name;
        std::function<void()> make;
        QString first_row;
    };
    // The cases build on each other and must run in this order. The second brings back the two
    // rows and sets trojan; the third changes only the theme and still expects the trojan line
    // that the second left.
    const Change changes[] = {
        {"links", [&] { page->show_plan(plan_of({VLESS}, Json::array({row("vless", "vless:ws/tls", "C")})), Json::object()); },
         QString::fromUtf8("label vless:ws/tls  ·  C")},
        {"preferred scheme",
         [&] {
             page->show_plan(plan_of({VLESS, TROJAN}, rows), Json::object());
             desk->client->session_set("prefer_scheme", "trojan");
             page->show_plan(Json::object(), Json::object());
         },
         QString::fromUtf8("label trojan:tcp/tls  ·  B")},
        {"theme",
         [&] {
             themes::use(themes::ALL().back().id);
             page->show_plan(Json::object(), Json::object());
         },
         QString::fromUtf8("label trojan:tcp/tls  ·  B")},
    };
    for (const Change& c : changes) {
        // Taken afresh before each change, so the comparison is with the area just before it and
        // not with the first one.
        widgets.clear();
        for (QWidget* w : laid_out_rows(page->links)) widgets << w;
        c.make();
        EXPECT_FALSE(same_widgets()) << c.name;
        const QStringList area = link_area();
        EXPECT_TRUE(area.contains(c.first_row)) << c.name;
    }
    auto* row_label = qobject_cast<QLabel*>(laid_out_rows(page->links).last());
    ASSERT_NE(row_label, nullptr);
    // The new rows must carry the muted colour of the theme now in use, not that of the one the
    // page was built with.
    EXPECT_TRUE(row_label->styleSheet().startsWith(QStringLiteral("color:") + themes::current().muted));
}

// ---- connect, cancel, disconnect, proxy ----

TEST_F(VpnPageTest, ConnectWithoutLinksSaysSoAndTouchesNothing) {
    page->_connect();
    EXPECT_EQ(last_status(), qMakePair(t("no_plan"), true));
    EXPECT_EQ(buttons(), (Buttons{true, false}));
    // The refusal comes before anything is handed over: the engine gets no links and the window
    // starts no job.
    EXPECT_TRUE(engine->set_calls.isEmpty());
    EXPECT_EQ(desk->started, 0);
}

TEST_F(VpnPageTest, ConnectHandsTheOrderedLinksAndRemembersTheLane) {
    desk->client->session_set("prefer_scheme", "trojan");
    page->show_plan(plan_of({VLESS, TROJAN}), Json::object());
    // Holds the start on its latch; otherwise the job could finish before the connecting state is
    // checked.
    engine->hold();
    page->connect_btn->click();
    // Checked right after the click without waiting, so the links must be handed over by the click
    // itself and not later by the job.
    ASSERT_EQ(engine->set_calls.size(), 1);
    // The plan lists vless first; the saved preference puts trojan in front.
    EXPECT_EQ(engine->set_calls.first(), (QStringList{TROJAN, VLESS}));
    EXPECT_EQ(buttons(), (Buttons{false, true}));
    EXPECT_EQ(last_status(), qMakePair(QStringLiteral("Connecting..."), false));
    EXPECT_TRUE(page->connecting());

    // Button, shortcut, tray and assistant all land here: a second connect is ignored.
    ASSERT_TRUE(engine->wait_starts(1));
    page->_connect();
    // Goes through the interface the page offers to other callers, which must meet the same guard
    // as the page's own method.
    static_cast<VpnControl*>(page.get())->_connect();
    EXPECT_EQ(engine->set_calls.size(), 1);
    EXPECT_EQ(desk->started, 1);

    // With no scripted result waiting, the released start connects and sets the engine's lane,
    // scheme and class.
    engine->release();
    ASSERT_TRUE(wait_status(QString::fromUtf8("Connected · vless:ws/tls")));
    EXPECT_FALSE(last_status().second);
    EXPECT_EQ(buttons(), (Buttons{true, false}));
    EXPECT_FALSE(page->connecting());
    EXPECT_EQ(desk->notes, (QList<QPair<QString, QString>>{{"vpn", "Connected"}}));
    EXPECT_TRUE(page->log->text().startsWith(QStringLiteral("running\n")));
    const Json saved = session_on_disk();
    // The scheme that connected replaces the preference: the session said trojan before, and the
    // engine picked vless.
    EXPECT_EQ(saved["prefer_scheme"], "vless");
    EXPECT_EQ(saved["prefer_cls"], "cdn:ws");
    EXPECT_EQ(engine->most_at_once, 1);
}

TEST_F(VpnPageTest, ConnectResultTexts) {
    struct Case {
        const char* name;
        QString lane, scheme, cls, proxy_answer, result;
        QPair<QString, bool> status;
        Json prefer_scheme, prefer_cls;
    };
    // A connection whose proxy was not switched still counts as connected, but the answer is
    // appended to the text and the status is flagged as an error. An unknown scheme such as
    // wireguard is not saved as a preference, though its class is. A failed start saves neither.
    const std::vector<Case> cases = {
        {"no lane: the word alone", "", "vless", "", "", "", {"Connected", false}, "vless", nullptr},
        {"unknown scheme, a class", "x:y", "wireguard", "fi:other", "", "", {QString::fromUtf8("Connected · x:y"), false},
         nullptr, "fi:other"},
        {"up but the proxy was not switched", "vmess:ws/tls", "vmess", "fi:ws", "Registry is not available.", "",
         {QString::fromUtf8("Connected · vmess:ws/tls · Registry is not available."), true}, "vmess", "fi:ws"},
        {"engine failure", "", "", "", "", "none worked", {"none worked", true}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        page->show_plan(plan_of({VLESS}), Json::object());
        engine->lane = c.lane;
        engine->scheme = c.scheme;
        engine->cls = c.cls;
        engine->proxy_answer = c.proxy_answer;
        // An empty result is not queued, because an empty queue already means that the start
        // connects.
        if (!c.result.isEmpty()) engine->results.push_back(c.result);
        page->_connect();
        ASSERT_TRUE(desk->settle()) << c.name;
        EXPECT_EQ(last_status(), c.status) << c.name;
        EXPECT_EQ(buttons(), (Buttons{true, false})) << c.name;
        const Json saved = session_on_disk();
        // When nothing was saved there may be no file, and the lookup with a default needs an
        // object, so null is compared instead.
        EXPECT_EQ(saved.is_object() ? saved.value("prefer_scheme", Json()) : Json(), c.prefer_scheme) << c.name;
        EXPECT_EQ(saved.is_object() ? saved.value("prefer_cls", Json()) : Json(), c.prefer_cls) << c.name;
        // Every connected case brings one note, the one with the proxy problem included; only the
        // engine failure brings none.
        EXPECT_EQ(desk->notes.size(), c.result.isEmpty() ? 1 : 0) << c.name;
        EXPECT_FALSE(page->log->text().isEmpty()) << c.name;
        // Each case gets a fresh page and session. Otherwise the failure case, which expects
        // nothing saved, would find the "vmess" of the case before it.
        TearDown();
        SetUp();
    }
}

TEST_F(VpnPageTest, CancelDuringAHeldStartKeepsConnectOffUntilTheJobReports) {
    page->show_plan(plan_of({VLESS}), Json::object());
    engine->hold();
    page->_connect();
    // The engine clears its cancel flag just before it counts a start, so from here on a cancel is
    // not wiped.
    ASSERT_TRUE(engine->wait_starts(1));
    // Keeps the job busy for 300 ms after the cancel has opened the latch, leaving time to look at
    // the buttons before it reports. It can be set now because the start reads it only after the
    // latch.
    engine->probing = std::chrono::milliseconds(300);

    page->cancel->click();
    // At least one, since the page may tell the engine more than once while the job ends.
    EXPECT_GE(engine->cancel_count(), 1);
    EXPECT_EQ(last_status(), qMakePair(QStringLiteral("Cancel"), false));
    // Connect must stay off as well: the old job is still inside the engine, and a new one would
    // run beside it.
    EXPECT_EQ(buttons(), (Buttons{false, false}));
    page->_connect();
    EXPECT_EQ(desk->started, 1);

    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(last_status(), qMakePair(QStringLiteral("none worked"), true));
    EXPECT_EQ(buttons(), (Buttons{true, false}));
    EXPECT_TRUE(desk->notes.isEmpty());
}

TEST_F(VpnPageTest, ACancelBeforeTheAttemptBeginsIsNotLost) {
    // The attempt clears the engine's cancel flag only after a while, like a real start that
    // waits for an earlier run; a cancel pressed before that must still win.
    for (const bool job_in_engine : {false, true}) {
        SCOPED_TRACE(job_in_engine ? "cancel once the job is inside the engine" : "cancel right after connect");
        page->show_plan(plan_of({VLESS}), Json::object());
        // For the first 300 ms a cancel only sets a flag that the start then clears, so telling
        // the engine once at that point is not enough. The flag is read after a further 500 ms,
        // which leaves room for a repeated cancel to arrive in between.
        engine->before_clear = std::chrono::milliseconds(300);
        engine->probing = std::chrono::milliseconds(500);
        page->_connect();
        if (job_in_engine) {
            // Waits for the entry and not for the counted start: entry comes before the 300 ms
            // pause, so the cancel falls before the flag is cleared.
            ASSERT_TRUE(engine->wait_entered(1));
        }
        page->_cancel();
        ASSERT_TRUE(desk->settle());
        EXPECT_TRUE(last_status().second);
        // Goes through the whole history, because a "Connected" that was soon replaced would be
        // wrong as well.
        for (const auto& s : desk->statuses)
            EXPECT_FALSE(s.first.startsWith(QStringLiteral("Connected"))) << s.first.toStdString();
        EXPECT_TRUE(desk->notes.isEmpty());
        EXPECT_FALSE(engine->view().running);
        EXPECT_EQ(buttons(), (Buttons{true, false}));
        TearDown();
        SetUp();
    }
}

TEST_F(VpnPageTest, CancelWithNothingRunningOnlyTellsTheEngine) {
    page->_cancel();
    EXPECT_EQ(engine->cancel_count(), 1);
    // With no job to wait for, Connect must not be switched off, since nothing would switch it on
    // again.
    EXPECT_EQ(buttons(), (Buttons{true, false}));
    EXPECT_EQ(last_status(), qMakePair(QStringLiteral("Cancel"), false));
}

TEST_F(VpnPageTest, AFailedConnectJobShowsItsTextWithoutALogRepaint) {
    page->show_plan(plan_of({VLESS}), Json::object());
    // The engine throws this once and clears it, so the second connect below runs normally.
    engine->throw_text = QStringLiteral("disk full");
    page->_connect();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(last_status(), qMakePair(QStringLiteral("disk full"), true));
    EXPECT_EQ(buttons(), (Buttons{true, false}));
    // The log was never painted in this test, so empty text shows that the failure path left it
    // alone.
    EXPECT_TRUE(page->log->text().isEmpty());
    // The page takes the next connect.
    page->_connect();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(desk->started, 2);
}

TEST_F(VpnPageTest, ConnectSavedUsesTheImportsAndKeepsThem) {
    page->show_plan(plan_of({VLESS}), Json::object());
    // The session has no imports yet, so the page reports an error and keeps the plan it has.
    page->saved_btn->click();
    EXPECT_EQ(last_status(), qMakePair(QStringLiteral("That config could not be read"), true));
    EXPECT_EQ(page->plan->at("links"), Json::array({ss(VLESS)}));
    EXPECT_TRUE(engine->set_calls.isEmpty());

    desk->client->session_set("imports", Json::array({ss(VLESS), ss(TROJAN)}));
    desk->client->session_set("prefer_scheme", "trojan");
    // The start has to fail here: a connected one would save the engine's "vless" as the
    // preference, and the next connect would no longer put trojan first.
    engine->results.push_back(QStringLiteral("none worked"));
    page->saved_btn->click();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(engine->set_calls.last(), (QStringList{TROJAN, VLESS}));
    // The imports replace the links of the plan, already in the preferred order; that is why a
    // plain Connect can use them later.
    EXPECT_EQ(page->plan->at("links"), Json::array({ss(TROJAN), ss(VLESS)}));
    EXPECT_EQ(page->plan->at("active"), true);
    // The next plain Connect tries the imported links again.
    page->_connect();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(engine->set_calls.last(), (QStringList{TROJAN, VLESS}));
}

TEST_F(VpnPageTest, DisconnectReportsStoppedEvenWithNothingRunning) {
    page->disconnect_btn->click();
    // The stop runs as a job, so its count and texts are there only once the window has settled.
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(engine->stops, 1);
    EXPECT_EQ(last_status(), qMakePair(t("stopped"), false));
    EXPECT_EQ(desk->notes, (QList<QPair<QString, QString>>{{"vpn", t("stopped")}}));
    EXPECT_EQ(page->log->text(), QStringLiteral("stopped\nCore stopped."));
}

TEST_F(VpnPageTest, ProxyToggleTexts) {
    page->proxy->click();
    EXPECT_EQ(last_status(), qMakePair(QStringLiteral("Start the core first."), true));
    EXPECT_FALSE(engine->view().using_proxy);
    // The log is repainted even after a refusal; with no engine lines only the state line is left.
    EXPECT_EQ(page->log->text(), QStringLiteral("stopped\n"));

    engine->state.running = true;
    page->proxy->click();
    EXPECT_EQ(last_status(), qMakePair(QStringLiteral("Windows proxy on"), false));
    page->proxy->click();
    EXPECT_EQ(last_status(), qMakePair(QStringLiteral("Windows proxy off"), false));
    // The page asks for the opposite of what the engine shows. The first request was refused and
    // left the proxy off, so the second asks for on again, and the third for off.
    EXPECT_EQ(engine->proxy_calls, (QList<bool>{true, true, false}));

    // A text from the engine means that the switch did not happen, so it is shown as it is and
    // flagged as an error.
    engine->proxy_answer = QStringLiteral("Registry is not available.");
    page->proxy->click();
    EXPECT_EQ(last_status(), qMakePair(QStringLiteral("Registry is not available."), true));
}

}  // namespace

namespace {

// In Persian the account lines stand on the reading side, though the first one is the Latin
// "@name": the card is laid out in the page's direction.
TEST_F(VpnPageTest, InPersianTheAccountLinesStandAtTheRightFromTheirLatinFirstLine) {
    test::PersianRightToLeft persian;
    // Dark words, which stand out from the window's own light ground.
    themes::use(QStringLiteral("snow_sapphire"));
    // The name gives the card its Latin first line, the case in which a layout that follows the
    // text's own direction would go left.
    desk->client->session_set("key", "k");
    desk->client->session_set("username", "ali");
    VpnPage fa(desk.get(), engine.get());
    // The width leaves room between the two sides, so a line at the wrong one is easy to tell
    // apart.
    fa.resize(1300, 700);
    fa.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fa));
    fa.show_plan(Json::object(), Json::object());
    // Without the Latin line the position check would prove nothing, so the test stops here.
    ASSERT_TRUE(fa.card->text().contains(QStringLiteral("@ali")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(test::first_line_at_right(fa.card));
    themes::use(QStringLiteral("tovrin"));
}

// In Persian the plan's link lines (a scheme and a name, Latin as a rule) stand at the right,
// under the right-aligned heading, not at the far side of the page.
TEST_F(VpnPageTest, InPersianTheLinkLinesStandAtTheRight) {
    test::PersianRightToLeft persian;
    themes::use(QStringLiteral("snow_sapphire"));
    VpnPage fa(desk.get(), engine.get());
    // Tall enough for both lines to be on show, since the pool makes widgets only for the part in
    // view.
    fa.resize(1300, 1600);
    fa.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fa));
    fa.show_plan(plan_of({VLESS}, Json::array({row("vless", "vless:tls/ws", "ali WS"), row("ss", "ss:none/tcp", "ali SS")})),
                 Json::object());
    QCoreApplication::processEvents();
    ASSERT_NE(fa.link_pool, nullptr);
    int lines = 0;
    // The pool can also hold widgets that are hidden or blank at the moment; only visible labels
    // with text are judged.
    for (QWidget* w : fa.link_pool->made())
        if (auto* l = qobject_cast<QLabel*>(w); l && l->isVisible() && !l->text().isEmpty()) {
            ++lines;
            EXPECT_TRUE(test::first_line_at_right(l));
        }
    // Guards the loop: with no label found, it would pass without checking anything.
    EXPECT_EQ(lines, 2);
    themes::use(QStringLiteral("tovrin"));
}

// Numbers the remarks from 0, so each row can be told by its text: with "Velk " and 10000 rows the
// last is "Velk 9999".
Json many_rows(int n, const char* name) {
    Json rows = Json::array();
    // The temporary string lives until the end of the statement, and by then row has copied the
    // text into its Json.
    for (int i = 0; i < n; ++i) rows.push_back(row("vless", "vless:ws/tls", (name + std::to_string(i)).c_str()));
    return rows;
}

}  // namespace

TEST_F(VpnPageTest, TenThousandLinesHoldAFewWidgetsWhileEveryLineCanBeReached) {
    QWidget frame;
    auto* lay = new QVBoxLayout(&frame);
    lay->setContentsMargins(0, 0, 0, 0);
    // Makes the page a child of the frame while the fixture's pointer still owns it; the last line
    // of the test undoes this.
    lay->addWidget(page.get());
    // The height fixes how many lines fit on a screen, and with it the limit on widgets checked
    // below.
    frame.resize(1120, 680);
    frame.show();
    page->show_plan(plan_of({VLESS}, many_rows(10000, "Velk ")), Json::object());
    auto* area = page->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    QScrollBar* bar = area->verticalScrollBar();
    // The layout is done later by the event loop. 10000 lines of at least 10 pixels need a range
    // of about 100000, so this waits until the scroll range covers the whole list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 10000 * 10; }, 30000));
    ASSERT_NE(page->link_pool, nullptr);

    // To the end a screen at a time, and back: the last line is on show, the widgets stay few.
    int most = 0;
    // The end is read anew at each step, as the range may still change. The count is only a stop
    // for a bar that never gets there.
    for (int i = 0; i < 100000 && bar->value() < bar->maximum(); ++i) {
        bar->setValue(bar->value() + bar->pageStep());
        // Sampled at each stop, because the limit has to hold on the way and not just at the two
        // ends.
        most = std::max(most, int(page->link_pool->made().size()));
    }
    drain();
    QStringList texts = link_area();
    EXPECT_EQ(texts.last(), QString::fromUtf8("label vless:ws/tls  ·  Velk 9999"));
    bar->setValue(0);
    drain();
    texts = link_area();
    EXPECT_EQ(texts.mid(0, 3), (QStringList{"label Protocol preference", "button Prefer vless",
                                           QString::fromUtf8("label vless:ws/tls  ·  Velk 0")}));
    EXPECT_LE(most, 120);
    // The limit of 120 pooled widgets plus the heading and the one button for vless, which is the
    // only scheme here.
    EXPECT_LE(texts.size(), 122);

    // A sync with changed links shows them at once and replaces only the few widgets.
    const int before = page->link_pool ? int(page->link_pool->made().size()) : 0;
    page->show_plan(plan_of({VLESS}, many_rows(10000, "New ")), Json::object());
    drain();
    // Entry 2 is the first line, after the heading and the button. It is read without scrolling,
    // so the new text must already be in place.
    EXPECT_EQ(link_area().at(2), QString::fromUtf8("label vless:ws/tls  ·  New 0"));
    EXPECT_LE(before, 120);
    // Takes the page back before the frame goes out of scope. As its child it would be deleted by
    // the frame and then a second time by the fixture's pointer.
    page->setParent(nullptr);
}

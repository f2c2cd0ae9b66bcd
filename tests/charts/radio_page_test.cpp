// The radio page: the most-clicked stations a moment after it is built, the search, and a
// station's click; everything it says goes to the window's status line.
#include "charts/radio_page.h"
#include "fake_window.h"
#include "routes.h"
#include "lang/i18n.h"
#include "reading_side.h"
#include "lang/themes.h"
#include "standin/standin.h"
#include "cpu_clock.h"
#include "test_env.h"
#include "window/row_pool.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace daza;
using daza::standin::Answer;
using daza::test::FakeWindow;

namespace {

// Decodes a literal as UTF-8, so that captions and status texts with "·", "…" or a Persian letter
// compare equal to what the page shows.
QString u(const char* s) { return QString::fromUtf8(s); }

using Status = QPair<QString, bool>;

// An origin on a closed local port. A mirror pointed here fails as a network error, which the page
// tells differently from a mirror that answers without stations.
std::string refused_origin() { return "http://127.0.0.1:" + std::to_string(standin::closed_port()); }

std::string stations(const Json& rows) { return rows.dump(); }

struct RadioFixture : ::testing::Test {
    void SetUp() override {
        test::fresh_appdata();
        set_lang(QStringLiteral("en"));
        for (int i = 0; i < 3; ++i) {
            standin::Options o;
            o.with_routes = false;
            mirrors[i] = std::make_unique<standin::StandIn>(o);
            standin::add_radio_mirror_routes(*mirrors[i]);
            // The mirror is started before its origin is read and put into the variable. A failure
            // here ends SetUp with no window made.
            ASSERT_TRUE(mirrors[i]->start());
            point(i, mirrors[i]->origin());
        }
        desk = std::make_unique<FakeWindow>();
    }
    // The order matters: jobs end while the page and the window still exist, then the page goes
    // before the window whose pointer it was given, and the mirrors go last. TearDown also runs
    // after a failed SetUp, hence the check of desk.
    void TearDown() override {
        if (desk) desk->settle();
        page.reset();
        desk.reset();
        for (auto& m : mirrors) m.reset();
        for (int i = 0; i < 3; ++i) unsetenv(variable(i).c_str());
        set_lang(QStringLiteral("fa"));
    }
    // The index counts from 0 and the variable from 1: index 0 gives DAZA_RADIO_MIRROR1_OVERRIDE.
    static std::string variable(int i) { return "DAZA_RADIO_MIRROR" + std::to_string(i + 1) + "_OVERRIDE"; }
    // The last argument replaces a value already set, so a mirror can be moved away and back
    // within one test.
    static void point(int i, const std::string& origin) { setenv(variable(i).c_str(), origin.c_str(), 1); }

    // Builds the page and lets its first load end.
    void build() {
        page = std::make_unique<RadioPage>(desk.get());
        // Waits for a count of exactly 1, so the window must not have started anything before. A
        // test that builds a page twice needs a new window or has to set the count back to 0.
        ASSERT_TRUE(QTest::qWaitFor([this] { return desk->started == 1; }, 30000));
        ASSERT_TRUE(desk->settle());
    }
    // Returns only when the window's jobs have ended, so the list and the last status are final.
    // Tests that need to act while a request is still running press "Look" themselves.
    void search(const QString& text) {
        page->box->setText(text);
        page->look->click();
        ASSERT_TRUE(desk->settle());
    }
    // The list as shown: button captions, "(label text)" for a label.
    QStringList shown() const {
        QStringList out;
        // The rows are read from the layout, in its order. The brackets keep a note such as the
        // empty list's from passing for a station.
        for (QWidget* w : laid_out_rows(page->list)) {
            if (auto* b = qobject_cast<QPushButton*>(w))
                out << b->text();
            else if (auto* l = qobject_cast<QLabel*>(w))
                out << "(" + l->text() + ")";
        }
        return out;
    }
    // Counts buttons only, as labels do not move the index. Gives null when there are fewer than
    // index + 1 stations.
    QPushButton* station(int index) const {
        int seen = 0;
        for (QWidget* w : laid_out_rows(page->list))
            if (auto* b = qobject_cast<QPushButton*>(w))
                if (seen++ == index) return b;
        return nullptr;
    }
    // The second half of the pair is true for a refusal or a failure and false for ordinary news.
    // With nothing told yet this is an empty pair, so a comparison fails instead of reading past
    // the list.
    Status last_status() const { return desk->statuses.isEmpty() ? Status() : desk->statuses.last(); }

    // Members are destroyed in reverse order, page first and mirrors last, which is the order
    // TearDown keeps too.
    std::unique_ptr<standin::StandIn> mirrors[3];
    std::unique_ptr<FakeWindow> desk;
    std::unique_ptr<RadioPage> page;
};

// The captions of the first list in the order the page must keep: the name, then country and codec
// on a second line. Its six entries are the "6 stations" of the status line.
const QStringList DEMO_TOP = {u("Tehran Night FM\nIR · MP3"),    u("Radio Golha\nIR · AAC"),
                              u("Berlin Jazz Lounge\nDE · MP3"), u("Nordic Calm\nFI · OGG"),
                              u("Lisbon Fado\nPT · MP3"),        u("Classic Persian\nIR · MP3")};

using RadioPageTest = RadioFixture;

TEST_F(RadioPageTest, AsksForTheTopStationsOnceAMomentAfterItIsBuilt) {
    QElapsedTimer clock;
    // Started before the page is built, so the time measured below covers the whole delay.
    clock.start();
    page = std::make_unique<RadioPage>(desk.get());
    EXPECT_EQ(page->kicker->text(), "LIVE");
    EXPECT_EQ(page->title->text(), "Radio");
    EXPECT_EQ(page->sub->text(), "The same radio list as on the phone. Pick a station.");
    EXPECT_EQ(page->box->placeholderText(), "A city, a name");
    EXPECT_EQ(page->look->text(), "Look");
    EXPECT_EQ(page->top->text(), "Top");
    EXPECT_TRUE(shown().isEmpty());
    // The event loop has not run yet: building the page may only plan the load, not start it.
    EXPECT_EQ(desk->started, 0);

    ASSERT_TRUE(QTest::qWaitFor([this] { return desk->started == 1; }, 30000));
    // Only a lower bound, so a slow machine cannot fail it.
    EXPECT_GE(clock.elapsed(), 395);
    EXPECT_EQ(desk->statuses.value(0), Status(u("Opening radio…"), false));
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(shown(), DEMO_TOP);
    EXPECT_EQ(last_status(), Status("6 stations", false));
    // The first mirror is the one asked, and the list is the first thing asked of it.
    EXPECT_EQ(mirrors[0]->received().at(0).target, "/json/stations/topclick/30");

    // Nothing more by itself: no refresh, also not when shown again.
    page->on_show();
    // Longer than the delay before the first load, so a second load planned in the same way would
    // have started by now.
    QTest::qWait(600);
    EXPECT_EQ(desk->started, 1);
}

// In Persian the empty search field shows its English hint on the side it is typed from, the
// right, as every other field of the window does.
TEST_F(RadioPageTest, InPersianTheFieldsHintStandsAtTheRight) {
    // Made before the page, so the page is built with it already in force.
    test::PersianRightToLeft persian;
    page = std::make_unique<RadioPage>(desk.get());
    page->resize(900, 600);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    ASSERT_TRUE(page->box->text().isEmpty());
    // Without the text cursor, which a focused empty field shows at its left.
    page->box->clearFocus();
    // Above the field's bottom rule.
    const test::InkBox hint = test::ink_box(page->box, 0, page->box->height() - 3);
    ASSERT_GE(hint.top, 0);
    // The whole hint has to lie in the right half and end near the right edge. In a field 400
    // pixels wide its ink would start beyond 200 and end at 376 or later.
    EXPECT_GT(hint.left, page->box->width() / 2) << hint.left << "-" << hint.right << " of " << page->box->width();
    EXPECT_GE(hint.right, page->box->width() - 24);
}

TEST_F(RadioPageTest, ShortQueriesAreRefusedWithoutARequest) {
    build();
    // Blanks around the text do not count, so "  a\t" is one letter. The Persian letter is two
    // bytes in UTF-8 but still one character, so a length taken in bytes would wrongly let it
    // through.
    for (const char* text : {"", "   ", "a", "  a\t", u8"ب"}) {
        // Drops what the first list's load, or the round before, has sent, so that an empty record
        // proves this press made no request.
        mirrors[0]->clear_received();
        search(u(text));
        // The refusal comes after the usual "Asking radio…", so the last two entries are checked
        // together. An index out of range gives an empty pair.
        EXPECT_EQ(desk->statuses.value(desk->statuses.size() - 2), Status(u("Asking radio…"), false)) << text;
        EXPECT_EQ(last_status(), Status("Type at least two letters.", true)) << text;
        EXPECT_TRUE(mirrors[0]->received().empty()) << text;
        EXPECT_EQ(shown(), DEMO_TOP) << text;
    }
    // Return in the box searches too.
    page->box->setText("x");
    // The key goes to the field itself, so this path does not depend on the "Look" button.
    QTest::keyClick(page->box, Qt::Key_Return);
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(last_status(), Status("Type at least two letters.", true));
}

// "Look" on a query refused at once, while a request is running, makes no request of its own: it
// does not take the running one's place, so the list that request brings is still shown.
TEST_F(RadioPageTest, ARefusedSearchLeavesTheRunningRequestItsList) {
    struct Case {
        const char* what;
        const char* path;       // the running request, held until the refusal has been told
        const char* query;      // what it runs for ("": the first list)
        QStringList list;       // what the page shows in the end
        const char* count;
    } cases[] = {
        {"the first list", "/json/stations/topclick/30", "", DEMO_TOP, "6 stations"},
        {"a search", "/json/stations/search", "fado", {u("Lisbon Fado\nPT · MP3")}, "1 stations"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a page of its own, because the first list is itself one of the requests
        // under test.
        page.reset();
        desk->statuses.clear();
        mirrors[0]->clear_received();
        // Held before the page exists, so its first request cannot slip through.
        mirrors[0]->hold(c.path);
        page = std::make_unique<RadioPage>(desk.get());
        if (*c.query) {
            // The first list is in; the search runs.
            mirrors[0]->release_held(c.path);
            ASSERT_TRUE(QTest::qWaitFor([this] { return desk->started == 1; }, 30000));
            ASSERT_TRUE(desk->settle());
            ASSERT_EQ(shown(), DEMO_TOP);
            // Held again only now, when the first list is in, so that it is the search that stays
            // out.
            mirrors[0]->hold(c.path);
            page->box->setText(u(c.query));
            page->look->click();
        }
        // The request has reached the mirror and waits there, so the refusals below really happen
        // while it runs.
        ASSERT_TRUE(QTest::qWaitFor([&] { return mirrors[0]->held(c.path) == 1; }, 30000));
        for (const char* refused : {"", "a"}) {
            page->box->setText(u(refused));
            page->look->click();
            // Back to one running job: the refused press is over and only the held request is
            // left.
            ASSERT_TRUE(QTest::qWaitFor([&] { return desk->running == 1; }, 30000));
            EXPECT_EQ(last_status(), Status("Type at least two letters.", true)) << refused;
        }
        // The held answer comes after both refusals and must still fill the list and replace their
        // error in the status line.
        mirrors[0]->release_held(c.path);
        ASSERT_TRUE(desk->settle());
        EXPECT_EQ(shown(), c.list);
        EXPECT_EQ(last_status(), Status(u(c.count), false));
        // The next case waits for the count to become 1 again, on the same window.
        desk->started = 0;
    }
}

TEST_F(RadioPageTest, SearchCountsAndTheEmptyList) {
    build();
    struct Case {
        const char* query;
        QStringList list;
        const char* status;
    };
    // The cases cover trimming, letter case and an empty result. "IC" finds both "Nordic Calm" and
    // "Classic Persian", in the order of the first list. The count's wording does not change for
    // one station.
    const std::vector<Case> cases = {
        {"  fado ", {u("Lisbon Fado\nPT · MP3")}, "1 stations"},
        {"persian", {u("Classic Persian\nIR · MP3")}, "1 stations"},
        {"radio", {u("Radio Golha\nIR · AAC")}, "1 stations"},
        {"zzz", {"(No station under that name.)"}, "0 stations"},
        {"IC", {u("Nordic Calm\nFI · OGG"), u("Classic Persian\nIR · MP3")}, "2 stations"},
    };
    for (const Case& c : cases) {
        mirrors[0]->clear_received();
        search(c.query);
        EXPECT_EQ(shown(), c.list) << c.query;
        EXPECT_EQ(last_status(), Status(c.status, false)) << c.query;
        // One request is enough, also for "zzz": an empty answer to a search is an answer, and the
        // second mirror is not tried.
        ASSERT_EQ(mirrors[0]->received().size(), 1u) << c.query;
        EXPECT_TRUE(mirrors[1]->received().empty());
    }
    // The count stays in ASCII digits in Persian.
    set_lang(QStringLiteral("fa"));
    // The page was built in English; only the language in force during the search has changed.
    search("fado");
    EXPECT_EQ(last_status(), Status("1 stations", false));
}

TEST_F(RadioPageTest, AnErrorStatusIsAnEmptyList) {
    build();
    // Only the first mirror is scripted. The others would find "Berlin Jazz Lounge" for this
    // query, so the empty list below also shows that an error status does not send the search on
    // to them.
    mirrors[0]->script("/json/stations/search", Answer::json(500, {{"detail", "busy"}}));
    search("jazz");
    EXPECT_EQ(shown(), QStringList({"(No station under that name.)"}));
    EXPECT_EQ(last_status(), Status("0 stations", false));
}

TEST_F(RadioPageTest, StationsShowTheirMetaLineAndPlayTheirStream) {
    // The three rows differ in what they lack: the first has no country or codec, the second has
    // only a resolved address and blanks around its name, and the third has a country name in
    // place of a code.
    const Json rows = Json::array({
        {{"name", "Plain Name"}, {"url", "http://127.0.0.1/s1"}},
        {{"name", " Rock & <b>Roll</b> "}, {"url_resolved", "https://127.0.0.1/s2"}, {"countrycode", "DE"},
         {"codec", "MP3"}},
        {{"name", "Country Only"}, {"url", "http://127.0.0.1/s3"}, {"country", "Iran"}},
    });
    mirrors[0]->script("/json/stations/topclick/30", Answer::text(200, stations(rows), "application/json"));
    build();
    // A single "&" in a button's caption would be taken as a shortcut mark, so it is doubled
    // there. The tags stay plain text.
    EXPECT_EQ(shown(), QStringList({"Plain Name", u("Rock && <b>Roll</b>\nDE · MP3"), "Country Only\nIran"}));
    for (int i = 0; i < 3; ++i) station(i)->click();
    ASSERT_EQ(desk->streams.size(), 3);
    EXPECT_EQ(desk->streams[0], QStringList({"Plain Name", "Radio", "http://127.0.0.1/s1"}));
    // The stream gets the trimmed name with its single "&", not the caption. Where a station has
    // no second line, as in the first row, "Radio" stands in for it.
    EXPECT_EQ(desk->streams[1], QStringList({"Rock & <b>Roll</b>", u("DE · MP3"), "https://127.0.0.1/s2"}));
    EXPECT_EQ(desk->streams[2], QStringList({"Country Only", "Iran", "http://127.0.0.1/s3"}));
    EXPECT_TRUE(desk->queue.isEmpty());
}

TEST_F(RadioPageTest, WhenEveryMirrorFailsTheFirstTimeOnlyTheStatusLineTells) {
    struct Case {
        const char* name;
        bool refuse;
        QString status;
    };
    const std::vector<Case> cases = {
        {"all refused", true, t("net_down")},
        {"all answer without stations", false, "Radio did not answer."},
    };
    for (const Case& c : cases) {
        // The old page goes before the window it was given is replaced.
        page.reset();
        // A new window starts with a count of 0, which build() relies on, and with no statuses
        // left from the case before.
        desk = std::make_unique<FakeWindow>();
        for (int i = 0; i < 3; ++i) {
            // Undoes the redirection of the case before, since the second case needs mirrors that
            // answer.
            point(i, mirrors[i]->origin());
            if (c.refuse)
                point(i, refused_origin());
            else
                mirrors[i]->script("/json/stations/topclick/30", Answer::text(i == 1 ? 503 : 200, "[]"));
        }
        build();
        EXPECT_TRUE(shown().isEmpty()) << c.name;
        EXPECT_EQ(page->pool->count(), 0) << c.name;  // no rows, and no note of an empty answer
        EXPECT_EQ(last_status(), Status(c.status, true)) << c.name;
    }
}

TEST_F(RadioPageTest, TheLastMirrorsFailureIsTheOneTold) {
    // The first mirror refuses, the second answers without stations, the third refuses
    // too: the text is the network failure's.
    point(0, refused_origin());
    // An answer without stations does not end the first list's round: the third mirror is still
    // asked, and its failure is the one told.
    mirrors[1]->script("/json/stations/topclick/30", Answer::text(200, "[]"));
    point(2, refused_origin());
    build();
    EXPECT_EQ(last_status(), Status(t("net_down"), true));
    // Top again once the second mirror has stations: it fills the list.
    mirrors[1]->clear_scripts();
    // The first and third mirrors still refuse, so this list can only come from the second.
    page->top->click();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(shown(), DEMO_TOP);
}

TEST_F(RadioPageTest, AFailureKeepsTheList) {
    build();
    // Only the first mirror refuses and the other two could answer "jazz", yet the search ends as
    // a network failure. Unlike the first list, a search does not move on to the next mirror. The
    // change also takes effect on a page already built.
    point(0, refused_origin());
    search("jazz");
    EXPECT_EQ(shown(), DEMO_TOP);
    EXPECT_EQ(last_status(), Status(t("net_down"), true));
}

TEST_F(RadioPageTest, TheQueryIsTakenAtThePress) {
    build();
    mirrors[0]->clear_received();
    page->box->setText("  jazz ");
    page->look->click();
    // Changed before the event loop has run, so a job that read the field late would search for
    // "zzz".
    page->box->setText("zzz");
    ASSERT_TRUE(desk->settle());
    ASSERT_EQ(mirrors[0]->received().size(), 1u);
    // The name is sent trimmed.
    EXPECT_EQ(mirrors[0]->received()[0].query, "name=jazz&limit=30&hidebroken=true&order=clickcount&reverse=true");
    EXPECT_EQ(shown(), QStringList({u("Berlin Jazz Lounge\nDE · MP3")}));
}

TEST_F(RadioPageTest, TheNewestRequestDecides) {
    build();
    // "Top" answers late, the search after it at once: the search stays.
    const Json one = Json::array({{{"name", "Late Top"}, {"url", "http://127.0.0.1/late"}}});
    Answer late = Answer::text(200, one.dump(), "application/json");
    late.delay = std::chrono::milliseconds(1200);
    // Scripted for one request only, the "Top" pressed next.
    mirrors[0]->script_once("/json/stations/topclick/30", late);
    page->top->click();
    page->box->setText("fado");
    page->look->click();
    // Waits for the late answer as well, so it has had its chance to overwrite the search's list.
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(shown(), QStringList({u("Lisbon Fado\nPT · MP3")}));
    EXPECT_EQ(last_status(), Status("1 stations", false));
}

TEST_F(RadioPageTest, RestyleRecoloursTheFrameAndTheStations) {
    build();
    const QString before = station(0)->styleSheet();
    // A copy, as the current theme changes below while the old values are still needed.
    const DazaTheme old = themes::current();
    // Takes the last theme, or the first if the last is already in use, so the theme really
    // changes.
    const DazaTheme next = themes::ALL().back().id == old.id ? themes::ALL().front() : themes::ALL().back();
    // With equal colours the checks of the style sheets below would pass without any restyling.
    ASSERT_NE(next.primary, old.primary);
    themes::use(next.id);
    page->restyle();
    EXPECT_TRUE(page->look->styleSheet().contains(next.primary));
    EXPECT_TRUE(page->top->styleSheet().contains(next.primary));
    EXPECT_TRUE(page->box->styleSheet().contains(next.line));
    EXPECT_TRUE(page->styleSheet().contains(next.bg));
    // Stations shown before the change are readable in the new theme: painted in its colours.
    EXPECT_NE(station(0)->styleSheet(), before);
    EXPECT_TRUE(station(0)->styleSheet().contains(next.text));
    EXPECT_EQ(shown(), DEMO_TOP);
    // The theme is shared by the whole process, so it is put back for the tests that follow.
    themes::use(old.id);
}

TEST_F(RadioPageTest, TheSameStationsAgainKeepTheListAndOthersReplaceIt) {
    build();
    ASSERT_EQ(shown(), DEMO_TOP);
    // These pointers turn null when their button is deleted, so a row that was rebuilt cannot pass
    // for the old one.
    QList<QPointer<QPushButton>> before;
    for (int i = 0; i < DEMO_TOP.size(); ++i) before << station(i);

    page->top->click();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(shown(), DEMO_TOP);
    for (int i = 0; i < DEMO_TOP.size(); ++i) EXPECT_EQ(station(i), before[i].data()) << i;
    EXPECT_EQ(last_status(), Status(QStringLiteral("6 stations"), false));
    // Rows that were kept must still play their own station.
    station(1)->click();
    ASSERT_EQ(desk->streams.size(), 1);
    EXPECT_EQ(desk->streams[0][0], QStringLiteral("Radio Golha"));

    // Another answer builds the list again, in its own order.
    const Json rows = Json::array({{{"name", "Only One"}, {"url", "http://127.0.0.1/one"}}});
    mirrors[0]->script("/json/stations/topclick/30", Answer::text(200, stations(rows), "application/json"));
    page->top->click();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(shown(), QStringList{"Only One"});
    station(0)->click();  // the row plays the station it shows now
    ASSERT_EQ(desk->streams.size(), 2);
    EXPECT_EQ(desk->streams[1][0], QStringLiteral("Only One"));
    EXPECT_EQ(desk->streams[1][2], QStringLiteral("http://127.0.0.1/one"));
}

TEST_F(RadioPageTest, TenThousandStationsKeepAFewRowsEachInItsPlace) {
    build();
    QList<StationRow> rows;
    // Every third station has a second line, so rows of two heights are mixed: 0 and 9999 have two
    // lines, 1 has one.
    for (int i = 0; i < 10000; ++i)
        rows << StationRow{QString::number(i), QStringLiteral("Station ") + QString::number(i),
                           i % 3 ? QString() : QStringLiteral("Tehran"), QStringLiteral("http://127.0.0.1/s") + QString::number(i)};
    page->resize(700, 600);
    page->show();
    // Hands the rows straight to the page, without a request.
    page->_show(rows);
    // Paged through to the end: each station shown once, below the one before it, on a few rows.
    QScrollBar* bar = page->scroll->verticalScrollBar();
    QVector<QString> seen(rows.size());
    int most = 0;
    bool in_order = true;
    // Steps one page at a time and stops at the end, where the last page is still read. With a
    // maximum of 1000 and a page of 400 the stops are 0, 400, 800 and 1000.
    for (int v = 0;; v = std::min(bar->maximum(), v + bar->pageStep())) {
        bar->setValue(v);
        // Lets the page bind its rows to the new scroll position before they are read.
        QCoreApplication::processEvents();
        int last_bottom = -1;
        for (QWidget* w : page->pool->bound()) {
            seen[page->pool->index_of(w)] = static_cast<QPushButton*>(w)->text();
            // Within one page a row may not begin above the end of the row before it.
            if (w->y() < last_bottom) in_order = false;
            last_bottom = w->y() + w->height();
        }
        most = std::max(most, static_cast<int>(page->pool->made().size()));
        if (v >= bar->maximum()) break;
    }
    EXPECT_EQ(seen[0], "Station 0\nTehran");
    EXPECT_EQ(seen[1], "Station 1");
    EXPECT_EQ(seen[9999], "Station 9999\nTehran");
    // An entry still empty would be a station that no page has shown.
    EXPECT_EQ(seen.count(QString()), 0);
    EXPECT_TRUE(in_order);
    // Counts the widgets ever made, not only those on screen, so rows have to be reused while
    // scrolling.
    EXPECT_LT(most, 60);
    // A two-line row is tall enough for its two lines.
    QPushButton* last = static_cast<QPushButton*>(page->pool->widget_of(9999));
    ASSERT_NE(last, nullptr);
    EXPECT_GE(last->height(), last->sizeHint().height());
    QTest::mouseClick(last, Qt::LeftButton);
    ASSERT_FALSE(desk->streams.isEmpty());
    EXPECT_EQ(desk->streams.last(), QStringList({"Station 9999", "Tehran", "http://127.0.0.1/s9999"}));

    // And back to the top.
    bar->setValue(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown().value(0), "Station 0\nTehran");
    EXPECT_LT(page->pool->made().size(), 60);
}

}  // namespace

TEST_F(RadioPageTest, AStationNameOfMegabytesIsShownCutAndFast) {
    const std::string huge(4000000, 'x');  // 4 MB, within the reply cap
    const Json rows = Json::array({{{"name", huge}, {"url", "http://127.0.0.1/s1"}, {"countrycode", "IR"}}});
    mirrors[0]->script("/json/stations/topclick/30", Answer::text(200, stations(rows), "application/json"));
    // Not build(): the page gets its size and is shown first, so the huge name goes through a
    // visible row.
    page = std::make_unique<RadioPage>(desk.get());
    page->resize(700, 600);
    page->show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return desk->started == 1; }, 30000));
    ASSERT_TRUE(desk->settle());
    ASSERT_EQ(shown().size(), 1);
    const QString text = shown()[0];
    EXPECT_TRUE(text.startsWith(QString(300, QLatin1Char('x')) + QChar(0x2026) + u("\nIR"))) << text.left(20).toStdString();
    // 300 letters, the ellipsis and the three characters of the second line make 304.
    EXPECT_LT(text.size(), 400);
    // What the window's own thread does with the stations, once the reading is done: about
    // what it does with a short name.
    const QList<StationRow> rows_read = _stations(QString::fromStdString(stations(rows)));
    const QList<StationRow> usual = _stations(QString::fromStdString(
        stations(Json::array({{{"name", "Tehran Night FM"}, {"url", "http://127.0.0.1/s1"}, {"countrycode", "IR"}}}))));
    // The page keeps its rows when it is given the same stations again, so the list is emptied
    // before each measurement to make it do the full work.
    page->_show({});
    test::CpuClock cpu;
    page->_show(usual);
    QCoreApplication::processEvents();
    const long long usual_ms = cpu.elapsed();
    page->_show({});
    cpu.restart();
    page->_show(rows_read);
    QCoreApplication::processEvents();
    // Measured against a short name on the same machine and in processor time, so the limit
    // depends little on the machine's speed or on other programs.
    EXPECT_LT(cpu.elapsed(), usual_ms + 100);
}

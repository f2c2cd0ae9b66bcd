// The charts page: five sections from five sources, each failing on its own; new tracks
// play with their queue, previews play as streams, song pages open only over https.
#include "charts/charts_page.h"
#include "fake_window.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "reading_side.h"
#include "standin/standin.h"
#include "cpu_clock.h"
#include "test_env.h"
#include "transport/http.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace daza;
using daza::standin::Answer;
using daza::test::FakeWindow;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

const char* const FEEDS[] = {"DAZA_APPLE_OVERRIDE", "DAZA_DEEZER_OVERRIDE", "DAZA_CHARTSITE_OVERRIDE"};

// An origin with nobody listening, for failures that happen at connecting rather than through a
// bad reply.
std::string refused_origin() { return "http://127.0.0.1:" + std::to_string(standin::closed_port()); }

// Numbers its tracks from 1, so the button at index 2 stands for "t3". A count of 0 gives a reply
// with an empty list, not one without a list.
Json shelf_reply(int count) {
    Json items = Json::array();
    for (int i = 1; i <= count; ++i)
        items.push_back({{"id", "t" + std::to_string(i)},
                         {"title", "Song " + std::to_string(i)},
                         {"artist", "Singer " + std::to_string(i)},
                         {"link", "http://127.0.0.1/a/" + std::to_string(i) + ".mp3"}});
    return {{"items", items}};
}

struct ChartsFixture : ::testing::Test {
    // The order counts: the server must run before its origin goes into the environment, and the
    // language must be set before the page is built, since the page takes captions from it in its
    // constructor.
    void SetUp() override {
        test::fresh_appdata();
        set_lang(QStringLiteral("en"));
        server = std::make_unique<standin::StandIn>();
        ASSERT_TRUE(server->start());
        setenv("DAZA_BASE_OVERRIDE", server->origin().c_str(), 1);
        for (const char* v : FEEDS) setenv(v, server->origin().c_str(), 1);
        // The hook is static and shared by all pages, so replacing it here also catches addresses
        // opened through ChartsPage::_open directly, and no real browser starts.
        ChartsPage::browser = [this](const QUrl& url) { opened << url.toString(); };
        desk = std::make_unique<FakeWindow>();
        page = std::make_unique<ChartsPage>(desk.get());
    }
    void TearDown() override {
        // Running jobs are waited for first, while the page, the window and the server they use
        // still exist. The check for null covers a SetUp that stopped at its assertion before the
        // window was made.
        if (desk) desk->settle();
        // The page goes before the window whose pointer it was given.
        page.reset();
        desk.reset();
        server.reset();
        unsetenv("DAZA_BASE_OVERRIDE");
        for (const char* v : FEEDS) unsetenv(v);
        // The language is global, so it is put back for the tests that run after this one.
        set_lang(QStringLiteral("fa"));
    }
    // Runs one full load. A failed assertion in here ends only this helper, not the test that
    // called it, so the caller's own checks still run.
    void show() {
        page->on_show();
        ASSERT_TRUE(desk->settle());
    }
    // What the body shows, top to bottom: "# heading", "[card]", "<button>" ("<-button>"
    // when it cannot be pressed).
    QStringList seen() const {
        QStringList out;
        for (int i = 0; i < page->body->count(); ++i) {
            QWidget* w = page->body->itemAt(i)->widget();
            if (auto* b = qobject_cast<QPushButton*>(w)) {
                out << (b->isEnabled() ? QStringLiteral("<") : QStringLiteral("<-")) + b->text() + QStringLiteral(">");
            } else if (auto* l = qobject_cast<QLabel*>(w)) {
                // Headings and cards are both labels; only the object name tells them apart.
                if (l->objectName() == QLatin1String("section"))
                    out << QStringLiteral("# ") + l->text();
                else
                    out << QStringLiteral("[") + l->text() + QStringLiteral("]");
            } else {
                // A layout item without a widget, or with one of another kind, shows up as "?" and
                // makes the comparison fail instead of slipping by.
                out << QStringLiteral("?");
            }
        }
        return out;
    }
    // The widgets of one section, between its heading and the next.
    QList<QWidget*> section(const QString& heading) const {
        // Walks the body once, collecting from the wanted heading until the next one. The result
        // is empty both for a section without rows and for a heading that is not there, so tests
        // that care check the size. The heading is the caption as shown, in the current language.
        QList<QWidget*> out;
        bool in = false;
        for (int i = 0; i < page->body->count(); ++i) {
            QWidget* w = page->body->itemAt(i)->widget();
            auto* l = qobject_cast<QLabel*>(w);
            if (l && l->objectName() == QLatin1String("section")) {
                if (in) break;
                in = l->text() == heading;
                continue;
            }
            if (in) out << w;
        }
        return out;
    }
    QPushButton* button(const QString& heading, int index) const {
        // value() gives a null pointer for an index past the end, and the cast gives one for a
        // card, so a wrong index yields nullptr rather than reading out of range.
        return qobject_cast<QPushButton*>(section(heading).value(index));
    }

    // Members are destroyed from the last to the first, so page goes before desk and desk before
    // server, the same order TearDown uses.
    std::unique_ptr<standin::StandIn> server;
    std::unique_ptr<FakeWindow> desk;
    std::unique_ptr<ChartsPage> page;
    QStringList opened;
};

// The stand-in's demo feeds, as the four lower sections show them.
const QStringList DEMO_FEEDS = {
    "# Apple",
    "<Golden Hour Drive\nNora Vale>",
    "<Static Hearts\nThe Meridians>",
    "<Weightless\nAri Sol>",
    "<Cinder\nHollow Pines>",
    "# Deezer",
    // The demo previews are plain http: they cannot be played.
    u("<-Preview · Paper Planes West\nLia Moor>"),
    u("<-Preview · Harbor Lights\nTeo Grant>"),
    u("<-Preview · Low Tide\nSina K>"),
    u("<-Preview · Ember\nVelvet Rooms>"),
    "# Spotify",
    "[Chart names only. Tracks are not downloaded from here.]",
    "[Night Train\nDaria & The Lanterns]",
    "[Blue Hour\nKaveh]",
    "[Paper Moons\nMina Rahi]",
    "[Northern Glass\nOskar Lind]",
    "# YouTube",
    "[Rain on Glass\nSahar Band]",
    "[Slow River (Live)\nThe Quiet Hours]",
    "[Bright Day\nLumen & Co]",
    "[Untitled Session\n]",
};

using ChartsPageTest = ChartsFixture;

TEST_F(ChartsPageTest, ShowsTheFiveSectionsWithoutSignIn) {
    EXPECT_EQ(page->kicker->text(), "CHARTS");
    EXPECT_EQ(page->title_lbl->text(), "Charts");
    EXPECT_EQ(page->sub->text(), "Our shelf, the public Apple chart, and Deezer previews.");
    // Building the page loads nothing; the sections come only with on_show.
    EXPECT_EQ(page->body->count(), 0);

    server->script("/api/music/new", Answer::json(200, shelf_reply(2)));
    page->on_show();
    // Read before settling, because on_show returns while the load is still under way and the text
    // is cleared at its end.
    EXPECT_EQ(page->status->text(), u("Loading the charts…"));
    ASSERT_TRUE(desk->settle());
    QStringList want = {"# Tovrin new", "<Song 1\nSinger 1>", "<Song 2\nSinger 2>"};
    want += DEMO_FEEDS;
    EXPECT_EQ(seen(), want);
    EXPECT_EQ(page->status->text(), "");
    EXPECT_EQ(desk->gates, 0);
}

// In Persian a chart's Latin titles stand at the right of their buttons and cards, as the
// Persian titles of the shelf do, each keeping its own order.
TEST_F(ChartsPageTest, InPersianLatinTitlesStandAtTheRight) {
    test::PersianRightToLeft persian;
    // Dark words, which stand out from the page's own light ground.
    themes::use(QStringLiteral("snow_sapphire"));
    // The page from SetUp was built in English under the other theme, so a new one is made after
    // both have changed.
    page = std::make_unique<ChartsPage>(desk.get());
    page->resize(1000, 2600);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    server->script("/api/music/new", Answer::json(200, {{"items", Json::array({{{"id", "t1"},
                                                                                   {"title", "Paper Moons"},
                                                                                   {"artist", "Mina Rahi"},
                                                                                   {"link", "http://127.0.0.1/a/1.mp3"}}})}}));
    show();
    // Lets the layout place the newly added rows before their pixels are measured.
    QCoreApplication::processEvents();
    QLabel* card = nullptr;
    for (QWidget* w : section(t("chart_spotify")))
        if (auto* l = qobject_cast<QLabel*>(w); l && l->text().contains(QStringLiteral("Paper Moons"))) card = l;
    struct Case {
        const char* what;
        QWidget* w;
    } cases[] = {
        {"a shelf button", button(t("charts_persian"), 0)},
        {"an Apple button", button(t("charts_apple"), 0)},
        {"a chart card", card},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A missing button or card arrives here as a null pointer and must stop the test before
        // its size is asked for.
        ASSERT_NE(c.w, nullptr);
        // Inside the border, line by line: the title, then the artist.
        const test::InkBox ink = test::ink_box(c.w, 2, c.w->height() - 4, 2);
        ASSERT_GE(ink.top, 0);
        // The artist's line starts one line spacing below the title's, so the second pass of the
        // loop measures a strip moved down by that much.
        const int spacing = c.w->fontMetrics().lineSpacing();
        for (int line = 0; line < 2; ++line) {
            const test::InkBox at = test::ink_box(c.w, ink.top + line * spacing, c.w->fontMetrics().height(), 2);
            ASSERT_GE(at.top, 0) << "line " << line;
            // Within the padding of the right edge, far from the left one.
            EXPECT_LE(c.w->width() - 1 - at.right, 24) << "line " << line << ": " << at.left << "-" << at.right;
            // This holds only for short titles such as these: one wider than half the button would
            // cross the middle even when it stands at the right.
            EXPECT_GT(at.left, c.w->width() / 2) << "line " << line << ": " << at.left << "-" << at.right;
        }
    }
    // The theme is global too and is set back by hand, since TearDown does not touch it.
    themes::use(QStringLiteral("tovrin"));
}

TEST_F(ChartsPageTest, FortyNewTracksGiveTwentyFiveButtonsAndTheirQueue) {
    server->script("/api/music/new", Answer::json(200, shelf_reply(40)));
    show();
    const QList<QWidget*> shelf = section("Tovrin new");
    // The service may send more than the page shows: of 40 tracks the first 25 get a button.
    ASSERT_EQ(shelf.size(), 25);
    EXPECT_EQ(qobject_cast<QPushButton*>(shelf[24])->text(), "Song 25\nSinger 25");

    button("Tovrin new", 2)->click();
    EXPECT_EQ(desk->played.id, "t3");
    EXPECT_EQ(desk->played.title, "Song 3");
    // The queue holds the 25 tracks on show, not the 40 received, and it begins with the first one
    // rather than with the one pressed.
    ASSERT_EQ(desk->queue.size(), 25);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(desk->queue[i].id, QStringLiteral("t%1").arg(i + 1));
    // Shelf tracks are played as tracks; the stream path is for previews.
    EXPECT_TRUE(desk->streams.isEmpty());
}

TEST_F(ChartsPageTest, AFailedOrEmptyShelfLeavesTheOtherSectionsStanding) {
    struct Case {
        const char* name;
        // Takes the whole fixture, because a case may script the server or change the environment.
        std::function<void(ChartsFixture&)> arrange;
        QString card;
    };
    // Three outcomes are kept apart: a reply that is an error or has no list says the shelf did
    // not answer, a refused connection says the network is down, and a proper but empty list says
    // nothing arrived.
    const std::vector<Case> cases = {
        {"error status", [](ChartsFixture& f) { f.server->script("/api/music/new", Answer::json(500, {{"detail", "x"}})); },
         "The shelf did not answer."},
        {"no list", [](ChartsFixture& f) { f.server->script("/api/music/new", Answer::json(200, {{"detail", "x"}})); },
         "The shelf did not answer."},
        {"service down",
         [](ChartsFixture&) { setenv("DAZA_BASE_OVERRIDE", refused_origin().c_str(), 1); },
         t("net_down")},
        {"empty list", [](ChartsFixture& f) { f.server->script("/api/music/new", Answer::json(200, {{"items", Json::array()}})); },
         "Nothing arrived"},
    };
    for (const Case& c : cases) {
        server->clear_scripts();
        // Puts back the origin that the "service down" case changes. This has to come before
        // arrange, which would otherwise be undone.
        setenv("DAZA_BASE_OVERRIDE", server->origin().c_str(), 1);
        c.arrange(*this);
        show();
        QStringList want = {"# Tovrin new", "[" + c.card + "]"};
        want += DEMO_FEEDS;
        // The same page is used for all cases, so this also shows that a new load replaces the
        // sections of the one before.
        EXPECT_EQ(seen(), want) << c.name;
        EXPECT_EQ(page->status->text(), "") << c.name;
    }
}

TEST_F(ChartsPageTest, AFeedWithoutRowsShowsNothingArrived) {
    struct Case {
        const char* name;
        const char* path;
        const char* variable;
        Answer answer;
        // When set, the feed's variable is pointed at a closed port and path and answer go unused.
        bool refuse;
    };
    // Rows that cannot be used count as no rows: a name of blanks and a bare number leave the
    // Apple section empty. In the 503 case the row itself is good, but the error status outweighs
    // the body.
    const std::vector<Case> cases = {
        {"apple 404", "/api/v2/us/music/most-played/25/songs.json", "DAZA_APPLE_OVERRIDE",
         Answer::text(404, "<html>gone</html>", "text/html"), false},
        {"apple down", "", "DAZA_APPLE_OVERRIDE", Answer::empty(200), true},
        {"apple no entries", "/api/v2/us/music/most-played/25/songs.json", "DAZA_APPLE_OVERRIDE",
         Answer::json(200, {{"feed", {{"results", Json::array({{{"name", "  "}}, 5})}}}}), false},
        {"apple not json", "/api/v2/us/music/most-played/25/songs.json", "DAZA_APPLE_OVERRIDE",
         Answer::text(200, "not json"), false},
        {"deezer 500", "/chart/0/tracks", "DAZA_DEEZER_OVERRIDE", Answer::json(500, {{"data", Json::array()}}), false},
        {"deezer down", "", "DAZA_DEEZER_OVERRIDE", Answer::empty(200), true},
        {"deezer rows on an error status", "/chart/0/tracks", "DAZA_DEEZER_OVERRIDE",
         Answer::json(503, {{"data", Json::array({{{"title", "Hidden"}, {"preview", "https://127.0.0.1/p.mp3"}}})}}),
         false},
    };
    for (const Case& c : cases) {
        server->clear_scripts();
        for (const char* v : FEEDS) setenv(v, server->origin().c_str(), 1);
        if (c.refuse)
            setenv(c.variable, refused_origin().c_str(), 1);
        else
            server->script(c.path, c.answer);
        show();
        const QString heading = std::string(c.variable) == "DAZA_APPLE_OVERRIDE" ? "Apple" : "Deezer";
        const QList<QWidget*> rows = section(heading);
        // Fatal, because the next line takes the first row.
        ASSERT_EQ(rows.size(), 1) << c.name;
        auto* card = qobject_cast<QLabel*>(rows[0]);
        ASSERT_TRUE(card) << c.name;
        EXPECT_EQ(card->objectName(), "card");
        EXPECT_EQ(card->text(), "Nothing arrived") << c.name;
        // The other feed is untouched.
        EXPECT_EQ(section(heading == "Apple" ? "Deezer" : "Apple").size(), 4) << c.name;
    }
}

TEST_F(ChartsPageTest, PreviewsPlayTheRowNotTheCaption) {
    // Of the four rows, only the first and the last have an https preview and can be pressed. An
    // artist that is not an object gives an empty name and does not cost the row its preview.
    const Json data = Json::array({
        {{"title", "Rock & Roll"}, {"artist", {{"name", "The <b>Band</b>"}}}, {"preview", "https://127.0.0.1/p1.mp3"}},
        {{"title", "Silent"}, {"artist", {{"name", "Nobody"}}}},
        {{"title", "Plain"}, {"artist", {{"name", "Web"}}}, {"preview", "http://127.0.0.1/p3.mp3"}},
        {{"title", "Lone"}, {"artist", "not an object"}, {"preview", "https://127.0.0.1/p4.mp3"}},
    });
    // The list sits under "tracks" here, while other tests send "data" at the top level; the page
    // reads both shapes.
    server->script("/chart/0/tracks", Answer::json(200, {{"tracks", {{"data", data}}}}));
    show();
    QStringList shown;
    for (QWidget* w : section("Deezer")) {
        auto* b = qobject_cast<QPushButton*>(w);
        ASSERT_TRUE(b);
        shown << (b->isEnabled() ? "on: " : "off: ") + b->text();
    }
    // In a button's text Qt takes a single "&" as the mark of a shortcut key, so the caption
    // doubles it. The title handed to the player below must carry the plain "&" again.
    EXPECT_EQ(shown, QStringList({u("on: Preview · Rock && Roll\nThe <b>Band</b>"), u("off: Preview · Silent\nNobody"),
                                  u("off: Preview · Plain\nWeb"), u("on: Preview · Lone\n")}));

    button("Deezer", 1)->click();  // disabled: nothing plays
    button("Deezer", 0)->click();
    button("Deezer", 3)->click();
    ASSERT_EQ(desk->streams.size(), 2);
    EXPECT_EQ(desk->streams[0], QStringList({"Rock & Roll", "The <b>Band</b>", "https://127.0.0.1/p1.mp3"}));
    EXPECT_EQ(desk->streams[1], QStringList({"Lone", "", "https://127.0.0.1/p4.mp3"}));
    // A preview is a single stream and leaves the queue alone.
    EXPECT_TRUE(desk->queue.isEmpty());
}

TEST_F(ChartsPageTest, OnlyHttpsSongPagesOpen) {
    const Json results = Json::array({
        {{"name", "Secure"}, {"artistName", "A"}, {"url", "https://127.0.0.1/song/1"}},
        {{"name", "Plain"}, {"artistName", "B"}, {"url", "http://127.0.0.1/song/2"}},
        {{"name", "None"}, {"artistName", "C"}},
        {{"name", "Spaced"}, {"artistName", "D"}, {"url", " https://127.0.0.1/song/4"}},
    });
    server->script("/api/v2/us/music/most-played/25/songs.json", Answer::json(200, {{"feed", {{"results", results}}}}));
    show();
    ASSERT_EQ(section("Apple").size(), 4);
    for (int i = 0; i < 4; ++i) {
        QPushButton* b = button("Apple", i);
        ASSERT_TRUE(b);
        EXPECT_TRUE(b->isEnabled()) << i;  // enabled even without a page
        // The address is judged at the press, not when the row is built, so three of these four
        // presses do nothing.
        b->click();
    }
    EXPECT_EQ(opened, QStringList({"https://127.0.0.1/song/1"}));

    opened.clear();
    // The match is literal: another scheme, capital letters, a single slash or a leading space is
    // enough to be refused. An address is not trimmed or corrected first.
    for (const char* url : {"http://127.0.0.1/x", "", "HTTPS://127.0.0.1/x", "javascript:alert(1)", "file:///etc/passwd",
                            "https:/127.0.0.1", " https://127.0.0.1/x"})
        ChartsPage::_open(u(url));
    EXPECT_TRUE(opened.isEmpty()) << opened.join(", ").toStdString();
    ChartsPage::_open("https://127.0.0.1/y");
    EXPECT_EQ(opened, QStringList({"https://127.0.0.1/y"}));
}

TEST_F(ChartsPageTest, OutsideNamesStayPlainText) {
    Json reply = shelf_reply(1);
    reply["items"][0]["title"] = "Salt & <i>Pepper</i>";
    server->script("/api/music/new", Answer::json(200, reply));
    // The entities are decoded once, so "&lt;b&gt;" becomes the visible text "<b>" and not a tag.
    // The part before " - " is the artist, which the card puts on its second line.
    server->script("/youtube/", Answer::text(200, "<a href=\"video/abcdefghijk.html\">&lt;b&gt;Bold&lt;/b&gt; - Tom &amp; Jerry</a>",
                                             "text/html"));
    show();
    EXPECT_EQ(button("Tovrin new", 0)->text(), "Salt && <i>Pepper</i>\nSinger 1");
    const QList<QWidget*> youtube = section("YouTube");
    ASSERT_EQ(youtube.size(), 1);
    auto* card = qobject_cast<QLabel*>(youtube[0]);
    EXPECT_EQ(card->text(), "Tom & Jerry\n<b>Bold</b>");
    // By default a QLabel guesses whether its text is markup, and "<b>Bold</b>" would then be
    // shown in bold without its tags.
    EXPECT_EQ(card->textFormat(), Qt::PlainText);
}

TEST_F(ChartsPageTest, FailedScrapesLeaveHeadingsAndTheNote) {
    server->script("/spotify/country/global_daily.html", Answer::text(500, "down"));
    // A good status with markup that holds no songs must end like the error above.
    server->script("/youtube/", Answer::text(200, "<html>markup changed</html>", "text/html"));
    show();
    const QStringList all = seen();
    const int at = all.indexOf("# Spotify");
    ASSERT_GE(at, 0);
    // Compared to the end of the page: unlike Apple and Deezer, these two sections show no
    // "Nothing arrived" card, and the Spotify note stays because it does not depend on the reply.
    EXPECT_EQ(all.mid(at), QStringList({"# Spotify", "[Chart names only. Tracks are not downloaded from here.]",
                                        "# YouTube"}));
}

TEST_F(ChartsPageTest, OverlappingLoadsPaintTheNewestOnce) {
    // The first load's shelf answers late; the second load's answers at once.
    Answer late = Answer::json(200, shelf_reply(3));
    late.delay = std::chrono::milliseconds(1500);
    // The single-use answer must go to the first load, and the lasting one below serves the
    // second.
    server->script_once("/api/music/new", late);
    server->script("/api/music/new", Answer::json(200, shelf_reply(1)));
    page->on_show();
    // The first load's shelf request is in (the other sources ask the same server).
    ASSERT_TRUE(server->wait_received("/api/music/new", 1, std::chrono::seconds(30)));
    page->on_show();
    ASSERT_TRUE(desk->settle());
    // One job per source and load.
    EXPECT_EQ(desk->started, 2 * ChartsPage::SOURCES);
    QStringList want = {"# Tovrin new", "<Song 1\nSinger 1>"};
    want += DEMO_FEEDS;
    EXPECT_EQ(seen(), want);
    EXPECT_EQ(page->status->text(), "");

    // Shown again: still one set of sections.
    show();
    EXPECT_EQ(seen(), want);
}

TEST_F(ChartsPageTest, ABrokenReplyFailsOnlyItsOwnSection) {
    // A shelf reply that breaks HTTP fails the shelf alone, in the words of a lost network;
    // never the whole page with the HTTP client's own message.
    server->script("/api/music/new",
                   Answer::raw_bytes("HTTP/1.1 200 OK\r\nContent-Length: 50\r\nConnection: close\r\n\r\n{\"a\""));
    show();
    QStringList want = {"# Tovrin new", "[" + t("net_down") + "]"};
    want += DEMO_FEEDS;
    EXPECT_EQ(seen(), want);
    EXPECT_EQ(page->status->text(), "");

    // Every public feed cut short: each shows its own empty section, the shelf still fills.
    server->clear_scripts();
    server->script("/api/music/new", Answer::json(200, shelf_reply(2)));
    server->script("/api/v2/us/music/most-played/25/songs.json", Answer::cut_short("{\"feed\": {\"results\": [{"));
    server->script("/chart/0/tracks", Answer::cut_short("{\"data\": [{"));
    server->script("/spotify/country/global_daily.html", Answer::cut_short("<html>", "text/html"));
    server->script("/youtube/", Answer::cut_short("<html>", "text/html"));
    show();
    EXPECT_EQ(seen(), (QStringList{"# Tovrin new", "<Song 1\nSinger 1>", "<Song 2\nSinger 2>", "# Apple",
                                   "[Nothing arrived]", "# Deezer", "[Nothing arrived]", "# Spotify",
                                   "[Chart names only. Tracks are not downloaded from here.]", "# YouTube"}));
    EXPECT_EQ(page->status->text(), "");
}

TEST_F(ChartsPageTest, TenThousandRowsGiveTheTwentyFiveAskedFor) {
    // The 25 in Apple's address is only a request, and a reply may hold more. The page has to stop
    // at 25 rows itself.
    Json apple = Json::array(), deezer = Json::array();
    for (int i = 0; i < 10000; ++i) {
        apple.push_back({{"name", "A" + std::to_string(i)}, {"url", "https://127.0.0.1/a"}});
        deezer.push_back({{"title", "D" + std::to_string(i)}, {"preview", "https://127.0.0.1/d.mp3"}});
    }
    server->script("/api/v2/us/music/most-played/25/songs.json", Answer::json(200, {{"feed", {{"results", apple}}}}));
    server->script("/chart/0/tracks", Answer::json(200, {{"data", deezer}}));
    show();
    EXPECT_EQ(section("Apple").size(), 25);
    EXPECT_EQ(section("Deezer").size(), 25);
    // Rows count from 0, so the last one shown is A24. Its missing artist leaves the second line
    // empty.
    EXPECT_EQ(button("Apple", 24)->text(), "A24\n");
}

TEST_F(ChartsPageTest, PersianCaptions) {
    set_lang(QStringLiteral("fa"));
    // The title and the line below it are set when the page is built, so switching the language
    // needs a new page.
    page = std::make_unique<ChartsPage>(desk.get());
    server->script("/api/music/new", Answer::json(200, {{"items", Json::array()}}));
    server->script("/api/v2/us/music/most-played/25/songs.json", Answer::json(404, Json::object()));
    show();
    const QStringList all = seen();
    EXPECT_EQ(page->title_lbl->text(), u("چارت"));
    EXPECT_EQ(page->sub->text(), u("قفسهٔ خودمان، چارت رسمی اپل، و پیشنمایش دیزر."));
    // These five entries are the shelf's heading and card, Apple's heading and card, and the
    // heading of Deezer.
    EXPECT_EQ(all.mid(0, 5), QStringList({u("# تازه‌های Tovrin"), u("[چیزی نیامد]"), u("# اپل"), u("[چیزی نیامد]"),
                                          u("# دیزر")}));
    EXPECT_TRUE(all.contains(u("<-پیشنمایش · Ember\nVelvet Rooms>")));
    EXPECT_TRUE(all.contains(u("# اسپاتیفای")));
    EXPECT_TRUE(all.contains(u("[فقط اسم چارت. فایل آهنگ از اینجا دانلود نمی‌شود.]")));
    EXPECT_TRUE(all.contains(u("# یوتیوب")));
}


TEST_F(ChartsPageTest, EachSectionShowsWhenItsOwnSourceAnswersAndADrippingFeedIsGivenUp) {
    // The Deezer feed holds its line open a byte a second and never finishes; the page gives a
    // public request ten seconds in all, room enough for every other source to answer first
    // on a busy machine.
    Answer slow = Answer::json(200, Json{{"data", Json::array()}});
    slow.trickle = std::chrono::milliseconds(1000);
    server->script("/chart/0/tracks", slow);
    server->script("/api/music/new", Answer::json(200, shelf_reply(1)));
    // The limit is held outside the page, so it is set before the load starts and set back to 0
    // once the load is done.
    set_public_total_for_tests(10);
    page->on_show();
    // Every other section fills while Deezer still drips, and the page still says so.
    QStringList others = {"# Tovrin new", "<Song 1\nSinger 1>"};
    // Entries 0 to 4 of the demo list are Apple's heading and rows, 5 to 9 are Deezer's, and
    // Spotify starts at 10. Leaving out the middle five means that not even Deezer's heading
    // stands while its source is silent.
    others += DEMO_FEEDS.mid(0, 5);
    others += DEMO_FEEDS.mid(10);
    // Polls instead of settling, since settling would wait for Deezer as well and miss the state
    // in between.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen() == others; }, 30000)) << seen().join(" | ").toStdString();
    EXPECT_EQ(page->status->text(), u("Loading the charts…"));
    // Then the feed is given up: an empty Deezer section in its place, the page done.
    ASSERT_TRUE(desk->settle());
    set_public_total_for_tests(0);
    // The first seven entries are two of the shelf and five of Apple. Deezer's section is put in
    // behind them, in its fixed place, although it was the last to finish.
    QStringList want = others.mid(0, 7);
    want += QStringList{"# Deezer", "[Nothing arrived]"};
    want += DEMO_FEEDS.mid(10);
    EXPECT_EQ(seen(), want);
    EXPECT_EQ(page->status->text(), "");
}

}  // namespace

// Each source in turn sends a title of four million letters. The test checks first that the row
// shows it cut, then that putting it on screen costs the window's thread little.
TEST_F(ChartsPageTest, ATitleOfMegabytesIsShownCutAndFast) {
    const std::string huge(4000000, 'x');  // 4 MB, within the reply cap
    struct Case {
        const char* heading;
        const char* path;
        Answer answer;
    };
    const Case cases[] = {
        {"Apple", "/api/v2/us/music/most-played/25/songs.json",
         Answer::json(200, {{"feed", {{"results", Json::array({{{"name", huge}, {"artistName", "Nora"}}})}}}})},
        {"Deezer", "/chart/0/tracks",
         Answer::json(200, {{"data", Json::array({{{"title", huge}, {"artist", {{"name", "Lia"}}}}})}})},
        {"Spotify", "/spotify/country/global_daily.html",
         Answer::text(200, "<td class=\"text mp\"><div><a href=\"a\">Kaveh</a> - <a href=\"t\">" + huge + "</a>",
                      "text/html")},
        {"YouTube", "/youtube/", Answer::text(200, "<a href=\"video/abcdefghijk.html\">Kaveh - " + huge + "</a>", "text/html")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        server->clear_scripts();
        server->script(c.path, c.answer);
        show();
        // The last row is looked at because the Spotify section begins with its note; the song
        // follows it.
        const QList<QWidget*> rows = section(c.heading);
        ASSERT_FALSE(rows.isEmpty());
        QString text;
        // A row is either a button or a card, so only one of these two casts succeeds.
        if (auto* b = qobject_cast<QPushButton*>(rows.last())) text = b->text();
        if (auto* l = qobject_cast<QLabel*>(rows.last())) text = l->text();
        // The title is there, cut and marked as cut.
        EXPECT_TRUE(text.contains(QString(300, QLatin1Char('x')) + QChar(0x2026))) << text.left(40).toStdString();
        // Leaves room for 300 letters, the ellipsis, the caption and the artist's name, but not
        // for a longer cut.
        EXPECT_LT(text.size(), 400);
        // What the window's own thread does with the reply, once the reading is done: about
        // what it does with the stand-in's own short titles.
        const ChartsPack pack = ChartsPage::_fetch();
        server->clear_scripts();
        const ChartsPack usual = ChartsPage::_fetch();
        test::CpuClock cpu;
        page->_show(usual);
        // Work that _show leaves for the event loop, such as the layout, is run here so that it
        // counts in the time.
        QCoreApplication::processEvents();
        const long long usual_ms = cpu.elapsed();
        cpu.restart();
        page->_show(pack);
        QCoreApplication::processEvents();
        // The limit is relative to the short titles' time on the same machine, so a slow one
        // raises both sides.
        EXPECT_LT(cpu.elapsed(), usual_ms + 100);
    }
}

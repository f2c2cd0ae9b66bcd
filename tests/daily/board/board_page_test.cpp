// The daily board against the local stand-in: loading and painting every block, the
// prize claim, the conversions, the joke rating, the achievements and the news audio.
#include "daily/board_page.h"
#include "fake_window.h"
#include "lang/i18n.h"
#include "lang/local_bank.h"
#include "lang/themes.h"
#include "reading_side.h"
#include "standin/standin.h"
#include "cpu_clock.h"
#include "daily/board_logic.h"
#include "test_env.h"
#include "transport/reply.h"
#include "transport/http.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace daza;
using daza::test::FakeWindow;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// Most sources sit in the pack as a two-item array of status and parsed body. The text must be
// valid JSON, or the parse throws and the test fails there.
Json pair(int status, const char* body) { return Json::array({status, Json::parse(body)}); }

// A pack as the load hands it to the paint; every source answers well unless replaced.
Json good_pack() {
    Json p = Json::object();
    p["daily"] = pair(200, R"({"streak":7,"today_claimed":false,"calendar":[1,1,{"today":true}]})");
    p["joke"] = pair(200, R"({"id":"j1","text":"A joke"})");
    p["news"] = pair(200, R"({"items":[{"title":"One"},{"title":"Two"}]})");
    p["audio"] = pair(200, R"({"url":"http://127.0.0.1:1/brief.mp3"})");
    // The two public feeds carry no status: the weather is a ready line of text and the quakes are
    // a plain list. Failure of either shows as an empty value, not as an error code.
    p["weather"] = "Tehran: clear";
    p["quakes"] = Json::parse(R"([{"mag":4.5,"place":"Bam","page":""}])");
    return p;
}

// Each test gets its own data folder, local server, signed-in desk and page. Tests either go
// through on_show and the server, or hand a pack to _loaded and check the painting alone.
struct DailyFixture : ::testing::Test {
    void SetUp() override {
        data_dir = test::fresh_appdata();
        set_lang(QStringLiteral("en"));
        themes::use(QStringLiteral("snow_sapphire"));
        server = std::make_unique<standin::StandIn>();
        ASSERT_TRUE(server->start());
        // The public feeds are pointed at the local server as well, so no test depends on the real
        // ones. This comes before the desk and the page are built and before the sign-in, which
        // already needs the address.
        for (const char* v : {"DAZA_BASE_OVERRIDE", "DAZA_WEATHER_OVERRIDE", "DAZA_QUAKES_OVERRIDE"})
            setenv(v, server->origin().c_str(), 1);
        desk = std::make_unique<FakeWindow>();
        desk->api().login(QStringLiteral("ali"), QStringLiteral("ali-demo-pass"));
        ASSERT_TRUE(desk->api().signed_in());
        page = std::make_unique<DailyPage>(desk.get());
        // Forgets the sign-in request, so that a test can expect an empty record or count from
        // zero.
        server->clear_received();
    }
    void TearDown() override {
        // Googletest runs TearDown even when an ASSERT in SetUp stopped it early, so the desk may
        // not exist yet. Waiting first lets running jobs deliver their results while the page is
        // still there.
        if (desk) desk->settle();
        // The page was built on the desk's raw pointer, so it goes before the desk, and the server
        // goes last, once nobody is left to call it.
        page.reset();
        desk.reset();
        server.reset();
        for (const char* v : {"DAZA_BASE_OVERRIDE", "DAZA_WEATHER_OVERRIDE", "DAZA_QUAKES_OVERRIDE"}) unsetenv(v);
        // The language is global to the process, so it is set back rather than left in English for
        // whatever test runs next.
        set_lang(QStringLiteral("fa"));
    }
    // Starts a load and waits for its jobs, so the caller sees the finished board. Tests that look
    // at the state in between call on_show themselves. A failed ASSERT here leaves this helper,
    // not the test that called it.
    void show() {
        page->on_show();
        ASSERT_TRUE(desk->settle());
    }
    void settle() { ASSERT_TRUE(desk->settle()); }
    // Counts since the last clear_received, not since the server started.
    int hits(const std::string& path) const {
        int n = 0;
        for (const auto& r : server->received())
            if (r.path == path) ++n;
        return n;
    }
    Json last_body(const std::string& path) const {
        const auto r = server->last(path);
        // Gives a null Json when the path was not asked for or its body was not JSON. Calling
        // value() on null throws, so a test that expects a request fails instead of passing on a
        // default.
        return r && r->json() ? *r->json() : Json();
    }
    // The seven day cells as painted.
    std::vector<QLabel*> cells() const {
        std::vector<QLabel*> out;
        // The layout also holds a stretch, whose widget() is null. The cast turns that into null
        // too, and it is skipped.
        for (int i = 0; i < page->week->count(); ++i)
            if (auto* l = qobject_cast<QLabel*>(page->week->itemAt(i)->widget())) out.push_back(l);
        return out;
    }
    // Finds a button by its caption, or gives null. The achievement captions are Persian even
    // while the page is in English, which is why the tests search for Persian titles.
    QPushButton* achievement(const QString& title) const {
        for (QPushButton* b : page->findChildren<QPushButton*>())
            if (b->text() == title) return b;
        return nullptr;
    }

    QString data_dir;
    // Members are destroyed in reverse order, so this order matches TearDown: page, then desk,
    // then server. Keep the page last.
    std::unique_ptr<standin::StandIn> server;
    std::unique_ptr<FakeWindow> desk;
    std::unique_ptr<DailyPage> page;
};

using DailyPageTest = DailyFixture;

// Building the page must start no job and send no request; loading belongs to on_show. The weather
// and quake cards begin with the same texts they show when nothing arrives.
TEST_F(DailyPageTest, BuiltQuietWithEveryBlockWaiting) {
    EXPECT_EQ(page->kicker->text(), "DAILY");
    EXPECT_EQ(page->title_lbl->text(), "Daily");
    EXPECT_EQ(page->silver->text(), "1");
    EXPECT_EQ(page->silver->placeholderText(), "Silver amount");
    EXPECT_EQ(page->weather->text(), "Weather did not arrive");
    EXPECT_EQ(page->quakes->text(), "No quakes in this window");
    EXPECT_TRUE(page->play->isHidden());
    EXPECT_TRUE(page->claim_btn->isEnabled());
    ASSERT_NE(achievement(u("وارد کردن کانفیگ")), nullptr);
    EXPECT_EQ(page->claim_btn->text(), "Claim");
    EXPECT_EQ(desk->started, 0);
    EXPECT_TRUE(server->received().empty());
}

TEST_F(DailyPageTest, ADrippingWeatherFeedHoldsOnlyItsOwnCard) {
    // The weather drips over eight seconds and is given up after five; the quakes answer.
    standin::Answer slow = standin::Answer::json(200, Json::object());
    slow.drip = std::chrono::milliseconds(1000);
    server->script("/v1/forecast", slow);
    // This limit is global, so it is set back to 0 further down once the load has ended.
    set_public_total_for_tests(5);
    // Not show(), which would wait for the weather too and hide whether the other cards filled
    // before it.
    page->on_show();
    // The prize, the joke, the news and the quakes fill while the weather still drips.
    ASSERT_TRUE(QTest::qWaitFor([this] { return page->quakes->text().startsWith("4.5 · ") && !page->_joke_id.isEmpty(); },
                                30000));
    EXPECT_EQ(page->streak->text(), "Streak 0 toward day 30");
    // A job is still running although the other cards are painted, so the load did not wait for
    // its slowest source before painting.
    EXPECT_GT(desk->running, 0);
    settle();
    set_public_total_for_tests(0);
    EXPECT_EQ(page->weather->text(), "Weather did not arrive");
}

TEST_F(DailyPageTest, SignedOutAsksForSignInAndSendsNothing) {
    // Without the key, on_show writes the hint and opens the sign-in card but starts no job. The
    // achievement button below goes through the same check, which is why the gate count rises from
    // 1 to 2 and the server still sees nothing.
    desk->api().drop_key();
    show();
    EXPECT_EQ(page->status->text(), "Enter with the same Velk-V account first.");
    EXPECT_EQ(desk->gates, 1);
    EXPECT_EQ(desk->started, 0);
    achievement(u("جوک"))->click();
    settle();
    EXPECT_EQ(desk->gates, 2);
    EXPECT_TRUE(server->received().empty());
}

TEST_F(DailyPageTest, ShowsTheWholeDayFromTheStandIn) {
    // Called directly, so that the loading text can be seen before the wait. It is set at once and
    // must be gone when the load ends.
    page->on_show();
    EXPECT_EQ(page->status->text(), "Reading the prize…");
    settle();
    EXPECT_EQ(page->status->text(), "");
    EXPECT_EQ(page->streak->text(), "Streak 0 toward day 30");
    EXPECT_TRUE(page->claim_btn->isEnabled());
    EXPECT_EQ(cells().size(), 7u);
    EXPECT_EQ(page->joke->text(), u("چرا کامپیوتر سرما خورد؟ چون پنجره‌اش باز بود! 🪟"));
    EXPECT_EQ(page->_joke_id, "j_17");
    EXPECT_TRUE(page->up->isEnabled());
    EXPECT_EQ(page->news->text(),
              "Demo headline: the stand-in is up\nWeather: clear skies over the loopback\nMusic: three new tracks on the shelf");
    EXPECT_FALSE(page->play->isHidden());
    EXPECT_TRUE(page->weather->text().startsWith("Tehran: ")) << page->weather->text().toStdString();
    EXPECT_EQ(page->quakes->text(),
              "4.5 · 12 km NE of Damavand, Iran\n3.1 · 30 km S of Bam, Iran\n5.0 · Off the coast of Hokkaido, Japan\n"
              "2.8 · 8 km W of Tabriz, Iran");
    // The news was asked for at the "mid" level, with no time the first time round.
    const Json news = last_body("/api/news/top");
    EXPECT_EQ(news.value("level", ""), "mid");
    // The default "x" tells a field that was left out from one sent empty: leaving it out would
    // give "x" and fail.
    EXPECT_EQ(news.value("since", "x"), "");
    EXPECT_EQ(news.value("op", ""), "get");

    // The page does not play the audio itself. It hands the desk a caption, a second line and the
    // address, which must be the one the server gave for the brief.
    page->play->click();
    ASSERT_EQ(desk->streams.size(), 1);
    EXPECT_EQ(desk->streams[0],
              (QStringList{"Play today's brief", "Velk V", QString::fromStdString(server->origin()) + "/media/brief.mp3"}));

    // The same page is loaded again in the other language, without being rebuilt. The streak, the
    // day numbers and the magnitudes turn to Persian digits, while the place keeps the feed's own
    // text, so "12 km NE" stays Latin.
    set_lang(QStringLiteral("fa"));
    show();
    EXPECT_EQ(page->streak->text(), u("استریک ۰ تا روز ۳۰"));
    EXPECT_TRUE(page->quakes->text().startsWith(u("۴.۵ · 12 km NE")));
    EXPECT_EQ(cells().front()->text(), u("۱"));
    EXPECT_EQ(cells().back()->text(), u("۷"));
}

// In Persian the news titles and the quake lines, Latin as the feeds give them, stand at the
// right of the page like its Persian lines, each keeping its own order.
TEST_F(DailyPageTest, InPersianTheNewsAndQuakeLinesStandAtTheRight) {
    test::PersianRightToLeft persian;
    // Dark words, which stand out from the page's own light ground.
    themes::use(QStringLiteral("snow_sapphire"));
    // Built again because the fixture made its page in English, before the Persian right-to-left
    // setting was in force. It must also be shown and laid out, since the checks below read
    // painted pixels and not label properties.
    page = std::make_unique<DailyPage>(desk.get());
    page->resize(1000, 3200);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(page->quakes->text().contains(QStringLiteral("12 km NE")));
    ASSERT_GT(page->news->text().count(QLatin1Char('\n')), 0);
    for (QLabel* l : {page->news, page->quakes}) {
        SCOPED_TRACE(l->text().toStdString());
        // Inside the card's border, line by line: the first two lines.
        const test::InkBox ink = test::ink_box(l, 2, l->height() - 4, 2);
        ASSERT_GE(ink.top, 0);
        // Lines are found by their painted words: the second is looked for one line spacing below
        // the first ink.
        const int spacing = l->fontMetrics().lineSpacing();
        for (int line = 0; line < 2; ++line) {
            const test::InkBox at = test::ink_box(l, ink.top + line * spacing, l->fontMetrics().height(), 2);
            ASSERT_GE(at.top, 0) << "line " << line;
            // The words must end within 24 pixels of the label's right edge and begin past its
            // first third. In a label 900 wide that means ink starting after 300 and reaching at
            // least 875. The second check catches a line that merely runs the full width.
            EXPECT_LE(l->width() - 1 - at.right, 24) << "line " << line << ": " << at.left << "-" << at.right;
            EXPECT_GT(at.left, l->width() / 3) << "line " << line << ": " << at.left << "-" << at.right;
        }
    }
    themes::use(QStringLiteral("tovrin"));
}

TEST_F(DailyPageTest, NewsTimeIsKeptInTheSessionFileAndSentNextTime) {
    // The clock is read on both sides of the load, so the saved time can be checked as lying
    // between the two without knowing it exactly.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    show();
    QFile f(data_dir + "/session.json");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const Json saved = Json::parse(f.readAll().toStdString());
    ASSERT_TRUE(saved.contains("news_since"));
    // The time is stored as a string of milliseconds, not as a number; get would throw on any
    // other type.
    const std::string since = saved["news_since"].get<std::string>();
    const qint64 ms = QString::fromStdString(since).toLongLong();
    EXPECT_GE(ms, before);
    EXPECT_LE(ms, QDateTime::currentMSecsSinceEpoch());

    // A later start reads it back and sends it.
    page.reset();
    // Nobody signs in again here: the new desk finds the session in the same data folder, and with
    // it the news time.
    desk = std::make_unique<FakeWindow>();
    page = std::make_unique<DailyPage>(desk.get());
    show();
    EXPECT_EQ(last_body("/api/news/top").value("since", ""), since);
    // The second load had titles and stored a time of its own, so this value, not the first one,
    // is what the next request must carry.
    const Json shown_again = desk->api().session_get("news_since");

    // With no title in the reply the block says so, and the time stays.
    server->script("/api/news/top", standin::Answer::json(200, Json::parse(R"({"items":[]})")));
    show();
    EXPECT_EQ(page->news->text(), "No news arrived");
    EXPECT_EQ(desk->api().session_get("news_since"), shown_again);
    EXPECT_EQ(last_body("/api/news/top").value("since", ""), shown_again.get<std::string>());
}

TEST_F(DailyPageTest, AFailedSaveIsShownAndThePaintFinishes) {
    // A folder where the save writes its temporary copy: the save fails.
    ASSERT_TRUE(QDir().mkpath(data_dir + "/session.json.part"));
    show();
    // The failed save must not end the painting: the news and the audio, checked next, are filled
    // although the status line reports the error.
    EXPECT_TRUE(page->status->text().startsWith("The news time could not be saved (")) << page->status->text().toStdString();
    EXPECT_TRUE(page->news->text().startsWith("Demo headline"));
    EXPECT_FALSE(page->play->isHidden());
    EXPECT_FALSE(page->_audio.isEmpty());
    // With the folder gone the save works again, and the next load must clear the old message.
    QDir(data_dir + "/session.json.part").removeRecursively();
    show();
    EXPECT_EQ(page->status->text(), "");
}

TEST_F(DailyPageTest, TheServiceDownLeavesEachBlockItsOwnFailure) {
    // Only the service's address changes, after the desk and the page were built, and the next
    // requests already follow it. The weather and quake addresses still lead to the running
    // server.
    setenv("DAZA_BASE_OVERRIDE", ("http://127.0.0.1:" + std::to_string(standin::closed_port())).c_str(), 1);
    // A joke id left from an earlier load. It must be cleared together with the rating buttons, or
    // a rating would be sent for a joke that is no longer on the page.
    page->_joke_id = "old";
    show();
    const QString down = t("net_down");
    EXPECT_EQ(page->streak->text(), down);
    EXPECT_FALSE(page->claim_btn->isEnabled());
    EXPECT_EQ(cells().size(), 7u);
    EXPECT_EQ(page->joke->text(), local_joke(QDate::currentDate().toString("yyyy-MM-dd")));
    EXPECT_TRUE(page->_joke_id.isEmpty());
    EXPECT_FALSE(page->up->isEnabled());
    EXPECT_EQ(page->news->text(), "No news arrived");
    EXPECT_TRUE(page->play->isHidden());
    // The public feeds still came.
    EXPECT_TRUE(page->weather->text().startsWith("Tehran: "));
    EXPECT_TRUE(page->quakes->text().startsWith("4.5 · "));
    EXPECT_EQ(page->status->text(), "");
}

TEST_F(DailyPageTest, ABrokenReplyFailsOnlyItsOwnBlock) {
    // The joke's reply is no HTTP, the weather is cut short and the quakes nest deep: each
    // of those blocks reads as one that got no answer, and the rest of the board fills.
    server->script("/api/zizu/joke/daily", standin::Answer::raw_bytes("not http at all\r\n\r\n"));
    // Each source breaks at a different depth: the joke fails as HTTP, the weather as an
    // unfinished body, and the quakes arrive whole but with 5000 nested arrays. All three must end
    // in the text for no data, without a message on the status line.
    server->script("/v1/forecast", standin::Answer::cut_short("{\"current\": {"));
    server->script("/earthquakes/feed/v1.0/summary/2.5_day.geojson",
                   standin::Answer::text(200, std::string(5000, '[') + std::string(5000, ']')));
    show();
    EXPECT_EQ(page->status->text(), "");
    EXPECT_EQ(page->joke->text(), local_joke(QDate::currentDate().toString("yyyy-MM-dd")));
    EXPECT_FALSE(page->up->isEnabled());
    EXPECT_EQ(page->weather->text(), t("weather_none"));
    EXPECT_EQ(page->quakes->text(), t("quake_none"));
    EXPECT_EQ(cells().size(), 7u);
    EXPECT_EQ(page->streak->text(), "Streak 0 toward day 30");
    EXPECT_TRUE(page->news->text().startsWith("Demo headline: "));
}

TEST_F(DailyPageTest, PaintsThePrizeBlock) {
    struct Case {
        Json daily;
        QString line;
        bool claim;
        int lit;
    };
    // With status 200 odd values fall back to defaults: streak "x" reads as 0, and a claimed flag
    // of 1 is not true, so the claim stays open. Any other status turns the claim off and lights
    // no day, even when the 501 body has a calendar. 404 and 501 read "Soon"; the rest show the
    // reply's detail, or the general line when there is none.
    const std::vector<Case> cases = {
        {pair(200, R"({"streak":7,"today_claimed":false,"calendar":[1,1,0]})"), "Streak 7 toward day 30", true, 2},
        {pair(200, R"({"streak":7,"today_claimed":true,"calendar":[1,1,1]})"), "Streak 7 toward day 30", false, 3},
        {pair(200, R"({"streak":"x","today_claimed":1})"), "Streak 0 toward day 30", true, 0},
        {pair(200, R"({"calendar":[1,1,1,1,1,1,1,1,1,1]})"), "Streak 0 toward day 30", true, 7},
        {pair(200, R"([1,2])"), "Streak 0 toward day 30", true, 0},
        {pair(501, R"({"streak":7,"calendar":[1,1]})"), "Soon", false, 0},
        {pair(404, R"({})"), "Soon", false, 0},
        {pair(500, R"({})"), "The server did not answer", false, 0},
        {pair(409, R"({"detail":"Come back tomorrow"})"), "Come back tomorrow", false, 0},
        {pair(0, R"({"detail":"No network"})"), "No network", false, 0},
        {Json(), "The server did not answer", false, 0},
    };
    const DazaTheme& th = themes::current();
    // Compared as a whole string, so a change to the style the page gives a lit day must be made
    // here too. A today cell has another background and would not be counted.
    const QString lit_sheet = "background:" + th.accent + "; color:" + th.ink + "; border-radius:18px; font-weight:600;";
    for (const Case& c : cases) {
        Json p = good_pack();
        // A null case removes the key, which stands for a source that left nothing in the pack, as
        // opposed to one that answered with an error.
        if (c.daily.is_null())
            p.erase("daily");
        else
            p["daily"] = c.daily;
        page->_loaded(p);
        EXPECT_EQ(page->streak->text(), c.line) << c.daily.dump();
        EXPECT_EQ(page->claim_btn->isEnabled(), c.claim) << c.daily.dump();
        const auto painted = cells();
        ASSERT_EQ(painted.size(), 7u);
        int lit = 0;
        for (QLabel* l : painted) lit += l->styleSheet() == lit_sheet;
        EXPECT_EQ(lit, c.lit) << c.daily.dump();
        // Seven cells and one stretch, however often it is painted.
        EXPECT_EQ(page->week->count(), 8);
    }
}

TEST_F(DailyPageTest, TodayWinsOverLitAndTheRestAreMuted) {
    // The second day is both today and lit and must get the primary colour, not the accent. Cells
    // 3 to 7 must look alike although only the third has an entry, a 0, and the calendar ends
    // there.
    Json p = good_pack();
    p["daily"] = pair(200, R"({"calendar":[{"on":true},{"today":true,"lit":true},0]})");
    page->_loaded(p);
    const DazaTheme& th = themes::current();
    const auto c = cells();
    ASSERT_EQ(c.size(), 7u);
    EXPECT_TRUE(c[0]->styleSheet().startsWith("background:" + th.accent + "; color:" + th.ink));
    EXPECT_TRUE(c[1]->styleSheet().startsWith("background:" + th.primary + "; color:" + th.ink));
    for (int i = 2; i < 7; ++i)
        EXPECT_TRUE(c[i]->styleSheet().startsWith("background:" + th.card + "; color:" + th.muted)) << i;
    EXPECT_EQ(c[1]->text(), "2");
    EXPECT_EQ(c[0]->size(), QSize(36, 36));
}

TEST_F(DailyPageTest, PaintsTheJokeNewsAudioWeatherAndQuakes) {
    const QString today_joke = local_joke(QDate::currentDate().toString("yyyy-MM-dd"));
    ASSERT_FALSE(today_joke.isEmpty());
    struct Case {
        const char* key;
        Json value;
        QString shown;  // the text of the block
        bool rate;      // rating buttons on
    };
    // Rating needs a service joke with both a text and an id. Without an id the text is shown but
    // cannot be rated; with a blank text or a failed reply the day's local joke takes its place
    // and the id is ignored. The markup case must appear letter by letter.
    const std::vector<Case> cases = {
        {"joke", pair(200, R"({"id":17,"text":"  spaced  "})"), "spaced", true},
        {"joke", pair(200, R"({"text":"no id"})"), "no id", false},
        {"joke", pair(200, R"({"id":"j","text":"   "})"), today_joke, false},
        {"joke", pair(501, R"({"id":"j","text":"x"})"), today_joke, false},
        {"joke", pair(0, R"({"detail":"down"})"), today_joke, false},
        {"joke", pair(200, R"({"id":"j","text":"<b>Tom &amp; Jerry</b>"})"), "<b>Tom &amp; Jerry</b>", true},
    };
    for (const Case& c : cases) {
        Json p = good_pack();
        p[c.key] = c.value;
        page->_loaded(p);
        EXPECT_EQ(page->joke->text(), c.shown) << c.value.dump();
        EXPECT_EQ(page->up->isEnabled(), c.rate) << c.value.dump();
        EXPECT_EQ(page->down->isEnabled(), c.rate) << c.value.dump();
    }
    Json numbered = good_pack();
    numbered["joke"] = pair(200, R"({"id":17,"text":"x"})");
    page->_loaded(numbered);
    // A numeric id is kept as text, so 17 becomes "17".
    EXPECT_EQ(page->_joke_id, "17");
    // Plain text is what keeps the label from guessing rich text and rendering the tags of the
    // case above.
    EXPECT_EQ(page->joke->textFormat(), Qt::PlainText);

    struct NewsCase {
        Json value;
        QString shown;
    };
    Json fifteen = Json::object({{"items", Json::array()}});
    for (int i = 1; i <= 15; ++i) fifteen["items"].push_back({{"title", "t" + std::to_string(i)}});
    // Unlike the prize block, a 500 here reads the same as an empty list. Only 404 differs, with
    // "Soon", and its items are not shown even though the body has one.
    const std::vector<NewsCase> news = {
        {Json::array({200, fifteen}), "t1\nt2\nt3\nt4\nt5\nt6\nt7\nt8\nt9\nt10\nt11\nt12"},
        {pair(200, R"({"items":[{"title":" a "},"b",{"title":"c"}]})"), "a\nc"},
        {pair(200, R"({"items":[]})"), "No news arrived"},
        {pair(404, R"({"items":[{"title":"a"}]})"), "Soon"},
        {pair(500, R"({"items":[{"title":"a"}]})"), "No news arrived"},
    };
    for (const NewsCase& c : news) {
        Json p = good_pack();
        p["news"] = c.value;
        page->_loaded(p);
        EXPECT_EQ(page->news->text(), c.shown) << c.value.dump();
    }

    struct AudioCase {
        Json value;
        bool shown;
    };
    // The button shows only for a 200 reply with an http or https address. The address itself must
    // be dropped too, not just hidden, because _play reads it.
    const std::vector<AudioCase> audio = {
        {pair(200, R"({"url":"https://127.0.0.1/a.mp3"})"), true},
        {pair(200, R"({"url":"ftp://127.0.0.1/a.mp3"})"), false},
        {pair(200, R"({"url":""})"), false},
        {pair(500, R"({"url":"http://127.0.0.1/a.mp3"})"), false},
        {pair(501, R"({})"), false},
    };
    for (const AudioCase& c : audio) {
        Json p = good_pack();
        p["audio"] = c.value;
        page->_loaded(p);
        EXPECT_EQ(!page->play->isHidden(), c.shown) << c.value.dump();
        EXPECT_EQ(!page->_audio.isEmpty(), c.shown) << c.value.dump();
    }
    // No address: the button does nothing.
    page->_play();
    EXPECT_TRUE(desk->streams.isEmpty());

    Json p = good_pack();
    p["weather"] = "";
    // Entries that are not objects are dropped, but an object with empty values keeps its line, so
    // magnitude 0 without a place gives "0 · ". The magnitude is written without padding: 4.5
    // stays 4.5 and 5.25 is not rounded.
    p["quakes"] = Json::parse(R"([{"mag":4.5,"place":"Bam"}, 7, {"mag":0,"place":""}, {"mag":5.25,"place":"Kerman"}])");
    page->_loaded(p);
    EXPECT_EQ(page->weather->text(), "Weather did not arrive");
    EXPECT_EQ(page->quakes->text(), "4.5 · Bam\n0 · \n5.25 · Kerman");
    // With no object in the list the block says there are no quakes, instead of turning blank.
    p["quakes"] = Json::array({1, "x"});
    page->_loaded(p);
    EXPECT_EQ(page->quakes->text(), "No quakes in this window");
    set_lang(QStringLiteral("fa"));
    p["quakes"] = Json::parse(R"([{"mag":4.5,"place":"Bam"}])");
    p["weather"] = u("Tehran: صاف · ۲۲°").toStdString();
    page->_loaded(p);
    EXPECT_EQ(page->quakes->text(), u("۴.۵ · Bam"));
    // The Persian weather line reads right to left although it starts with the city's name.
    EXPECT_EQ(page->weather->text(), QChar(0x200F) + u("Tehran: صاف · ۲۲°"));
    EXPECT_EQ(page->streak->text(), u("استریک ۷ تا روز ۳۰"));
}

TEST_F(DailyPageTest, TheSameDayGivesTheSameLocalJoke) {
    Json p = good_pack();
    // An empty text makes the page fall back to its own bank. The choice must depend on the date
    // alone, or the joke would change with each reload of the day.
    p["joke"] = pair(200, R"({"text":""})");
    page->_loaded(p);
    const QString first = page->joke->text();
    page->_loaded(p);
    EXPECT_EQ(page->joke->text(), first);
    EXPECT_TRUE(JOKES().end() != std::find(JOKES().begin(), JOKES().end(), first));
}

TEST_F(DailyPageTest, ClaimPaintsTheLineThenSyncsAndReloads) {
    show();
    const int loads = hits("/api/rewards/daily");
    page->claim_btn->click();
    // Checked before the wait: the click itself turns the button off, so a second click cannot
    // send another claim while the first is under way.
    EXPECT_FALSE(page->claim_btn->isEnabled());
    settle();
    EXPECT_EQ(desk->syncs, 1);
    EXPECT_EQ(hits("/api/rewards/daily"), loads + 1);
    // The reload shows the new streak and that today is done; the prize stays readable
    // on the status line through it.
    EXPECT_EQ(page->streak->text(), "Streak 1 toward day 30");
    EXPECT_FALSE(page->claim_btn->isEnabled());
    EXPECT_FALSE(page->status->text().isEmpty());
    // The reload after a claim must not put its loading text over the prize, unlike the load that
    // on_show starts.
    EXPECT_NE(page->status->text(), t("daily_loading"));

    struct Case {
        int status;
        const char* body;
        QString line;
        bool enabled;
        bool reload;
    };
    // A success writes the reward, or "Saved" without one, then syncs and reloads. "Soon" replies
    // leave the button off, since trying again would not help. Other failures, 409 and 0 here,
    // turn it on again and do neither.
    const std::vector<Case> cases = {
        {200, R"({})", "Saved", false, true},
        {200, R"({"reward":"+5 silver"})", "+5 silver", false, true},
        {501, R"({})", "Soon", false, false},
        {404, R"({"detail":"x"})", "Soon", false, false},
        {409, R"({"detail":"x"})", "x", true, false},
        {0, R"({})", "The server did not answer", true, false},
    };
    for (const Case& c : cases) {
        server->clear_received();
        const int syncs = desk->syncs;
        // The button is put in the state a click leaves it in, so finding it enabled afterwards
        // proves that _claim_ok did it. The text "before" shows in the same way whether the status
        // line was touched.
        page->claim_btn->setEnabled(false);
        page->status->setText("before");
        Reply r;
        r.status = c.status;
        r.payload = Json::parse(c.body);
        page->_claim_ok(r);
        // Read before settle, because the reload paints the streak over this line. After it, the
        // reward can be found only on the status line, which is checked below.
        EXPECT_EQ(page->streak->text(), c.line) << c.status;
        EXPECT_EQ(page->claim_btn->isEnabled(), c.enabled) << c.status;
        EXPECT_EQ(desk->syncs - syncs, c.reload ? 1 : 0) << c.status;
        settle();
        EXPECT_EQ(hits("/api/rewards/daily"), c.reload ? 1 : 0) << c.status;
        // Reloaded, the prize is still there to read.
        EXPECT_EQ(page->status->text(), c.reload ? c.line : QString("before")) << c.status;
    }
}

TEST_F(DailyPageTest, ClaimWithoutAnAnswerKeepsTheButtonOff) {
    show();
    // The service goes away after a good load, so the streak line has a real text to keep. The end
    // differs from a status 0 reply given to _claim_ok above: the message goes to the status line,
    // the streak stays and the button is not turned back on.
    setenv("DAZA_BASE_OVERRIDE", ("http://127.0.0.1:" + std::to_string(standin::closed_port())).c_str(), 1);
    const QString before = page->streak->text();
    page->claim_btn->click();
    settle();
    EXPECT_EQ(page->status->text(), t("net_down"));
    EXPECT_EQ(page->streak->text(), before);
    EXPECT_FALSE(page->claim_btn->isEnabled());
    EXPECT_EQ(desk->syncs, 0);
}

TEST_F(DailyPageTest, ConversionsSendTheirAmounts) {
    // The gold conversion ignores the typed amount: 999 is in the field and 10 is sent. Only the
    // volume conversion below reads it.
    page->silver->setText("999");
    page->convert_btn->click();
    settle();
    Json body = last_body("/api/wallet/convert");
    EXPECT_EQ(body.value("from", ""), "silver");
    EXPECT_EQ(body.value("to", ""), "gold");
    EXPECT_EQ(body.value("amount", Json()), Json(10));

    struct Case {
        QString typed;
        long long sent;  // 0: nothing sent, the page explains
    };
    // Follows the amounts through to the request: blank and "0" are sent as 1, "1,500" as 1500. A
    // refused text must send nothing at all, rather than a request with a default.
    const std::vector<Case> cases = {
        {"", 1}, {"0", 1}, {u("۲۵"), 25}, {"1,500", 1500},
        {"abc", 0}, {"12a3", 0}, {"1O0", 0}, {"5e3", 0}, {"0x10", 0},
        {"2.5", 0}, {"-4", 0}, {"1234567890", 0},
    };
    for (const Case& c : cases) {
        server->clear_received();
        // Cleared for each case, so that the explanation found below belongs to this input and not
        // to the one before.
        page->status->setText("");
        page->silver->setText(c.typed);
        page->volume_btn->click();
        settle();
        const auto got = server->last("/api/wallet/silver-to-volume");
        if (c.sent == 0) {
            EXPECT_FALSE(got.has_value()) << c.typed.toStdString();
            EXPECT_EQ(page->status->text(), "Type a whole silver amount (at least 1).");
        } else {
            ASSERT_TRUE(got.has_value()) << c.typed.toStdString();
            // The null default makes a request without the field fail, and the comparison with a
            // number also refuses an amount sent as text.
            EXPECT_EQ(got->json()->value("silver", Json()), Json(c.sent)) << c.typed.toStdString();
        }
        // What the user typed stays.
        EXPECT_EQ(page->silver->text(), c.typed);
    }
}

TEST_F(DailyPageTest, AConversionSyncsOnlyWhenItWorked) {
    server->script("/api/wallet/convert", standin::Answer::json(200, Json::parse(R"({"detail":"+1 gold"})")));
    page->_convert();
    settle();
    EXPECT_EQ(page->status->text(), "+1 gold");
    EXPECT_EQ(desk->syncs, 1);
    // A refusal shows the service's own words and leaves the sync count at 1, since the balance
    // has not changed.
    server->script("/api/wallet/convert", standin::Answer::json(402, Json::parse(R"({"detail":"Not enough silver"})")));
    page->_convert();
    settle();
    EXPECT_EQ(page->status->text(), "Not enough silver");
    EXPECT_EQ(desk->syncs, 1);
    // The board itself is not read again.
    EXPECT_EQ(hits("/api/rewards/daily"), 0);
}

TEST_F(DailyPageTest, ARatingClaimsTheJokeFanBadgeOnlyWhenAskedTo) {
    struct Case {
        int status;
        const char* body;
        QString line;
        bool claim;
    };
    // The status line comes from the rating alone: its detail, "Saved" for a success without one,
    // and "Soon" for 501. The 500 and 501 cases name the badge correctly and still must not claim
    // it.
    const std::vector<Case> cases = {
        {200, R"({"detail":"Thanks","achievement":"joke-fan"})", "Thanks", true},
        {200, R"({"achievement":"JOKE-FAN"})", "Saved", false},
        {200, R"({"detail":"Thanks"})", "Thanks", false},
        {500, R"({"detail":"Broken","achievement":"joke-fan"})", "Broken", false},
        {501, R"({"achievement":"joke-fan"})", "Soon", false},
    };
    for (const Case& c : cases) {
        server->clear_received();
        server->script("/api/zizu/joke/rate", standin::Answer::json(c.status, Json::parse(c.body)));
        // The claim's answer has a text of its own so that it can be told apart: if "Badge!"
        // reached the status line, the check against the rating's line would fail.
        server->script("/api/achievements/claim", standin::Answer::json(200, Json::parse(R"({"detail":"Badge!"})")));
        // No load has run in this test, so the id and the button are set by hand to what a service
        // joke would leave.
        page->_joke_id = "j_17";
        page->down->setEnabled(true);
        page->down->click();
        settle();
        EXPECT_EQ(page->status->text(), c.line) << c.body;
        const Json rate = last_body("/api/zizu/joke/rate");
        EXPECT_EQ(rate.value("id", ""), "j_17");
        // The down button must send false explicitly; the null default makes a request without the
        // field fail.
        EXPECT_EQ(rate.value("up", Json()), Json(false));
        const auto claim = server->last("/api/achievements/claim");
        EXPECT_EQ(claim.has_value(), c.claim) << c.body;
        if (claim) {
            EXPECT_EQ(claim->json()->value("id", ""), "joke-fan");
        }
    }

    // The badge's own failure changes nothing the user sees.
    server->clear_received();
    server->script("/api/zizu/joke/rate", standin::Answer::json(200, Json::parse(R"({"detail":"Thanks","achievement":"joke-fan"})")));
    server->script("/api/achievements/claim", standin::Answer::raw_bytes("not http at all"));
    page->_rate(true);
    settle();
    EXPECT_EQ(page->status->text(), "Thanks");
    EXPECT_EQ(last_body("/api/zizu/joke/rate").value("up", Json()), Json(true));

    // A joke of the program's own bank cannot be rated.
    server->clear_received();
    // An empty id marks a local joke. _rate must check it itself, since it is called here without
    // going through the buttons.
    page->_joke_id.clear();
    page->_rate(true);
    settle();
    EXPECT_TRUE(server->received().empty());
}

TEST_F(DailyPageTest, AnAchievementButtonSendsItsOwnId) {
    achievement(u("وارد کردن کانفیگ"))->click();
    settle();
    EXPECT_EQ(last_body("/api/achievements/claim").value("id", ""), "imp-1");
    EXPECT_EQ(page->status->text(), "5");
    // The second click has to reach the service again: a button turned off by the first claim
    // would ignore it and leave the "5" standing. The refusal comes from the server, which
    // remembers the claim.
    achievement(u("وارد کردن کانفیگ"))->click();
    settle();
    EXPECT_EQ(page->status->text(), "Already claimed");
}

}  // namespace

TEST_F(DailyPageTest, AJokeOrNewsTitleOfMegabytesIsShownCutAndFast) {
    const std::string huge(3000000, 'x');  // 3 MB
    struct Case {
        const char* path;
        Json reply;
        // A pointer to a member, so that one loop can check either label; it is applied to the
        // page with ->* below.
        QLabel* DailyPage::*label;
        int most;  // characters the block shows at most
    };
    const Case cases[] = {
        {"/api/zizu/joke/daily", Json{{"id", "j1"}, {"text", huge}}, &DailyPage::joke, daily::JOKE_SHOWN_MAX},
        {"/api/news/top", Json{{"items", Json::array({{{"title", huge}}, {{"title", "Second"}}})}}, &DailyPage::news,
         2 * SHOWN_TEXT_MAX},
    };
    page->resize(700, 600);
    page->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Drops the script of the case before, so only one huge reply is in play at a time.
        server->clear_scripts();
        server->script(c.path, standin::Answer::json(200, c.reply));
        show();
        const QString text = (page.get()->*c.label)->text();
        EXPECT_TRUE(text.contains(QString(100, QLatin1Char('x')) + QChar(0x2026)));
        EXPECT_LT(text.size(), c.most + 20);
        // What the window's own thread does with the replies, once they are read: about what
        // it does with the stand-in's own short texts.
        const Json pack = DailyPage::_fetch(desk->api(), QString());
        server->clear_scripts();
        const Json usual = DailyPage::_fetch(desk->api(), QString());
        test::CpuClock cpu;
        // The ordinary pack goes first to give the baseline on this machine. If it takes 40 ms,
        // the huge one must stay below 540.
        page->_loaded(usual);
        QCoreApplication::processEvents();
        const long long usual_ms = cpu.elapsed();
        cpu.restart();
        page->_loaded(pack);
        // Runs the layout and paint events that _loaded has queued, so their cost is counted as
        // well as that of setting the text.
        QCoreApplication::processEvents();
        // Room for a loaded machine and the sanitizers; reading the whole text took seconds.
        EXPECT_LT(cpu.elapsed(), usual_ms + 500);
    }
}

// The gifts page against a stand-in service: the catalogue grid and its local copy, the
// received list with hide / show, and the gift sending dialog with its answers.
#include "amount_cases.h"
#include "fake_window.h"
#include "gifts/gift_catalog.h"
#include "base/text.h"
#include "gifts/gifts_page.h"
#include "lang/i18n.h"
#include "standin/routes.h"
#include "standin/routes_areas.h"
#include "standin/standin.h"
#include "cpu_clock.h"
#include "test_env.h"
#include "transport/data_dir.h"
#include "window/row_pool.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace daza;
using daza::test::FakeWindow;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// Runs a real page over a fake window and an HTTP service in the same process. Tests go through
// load() and clicks for the full path, or call the page's own handlers to feed it one answer
// directly.
struct GiftsFixture : ::testing::Test {
    // The order matters: the service must be up before its origin is known, the variable must be
    // set before the login, and the page needs a window that is already signed in. The fresh data
    // folder keeps a catalogue saved by one test out of the next.
    void SetUp() override {
        test::fresh_appdata();
        set_lang(QStringLiteral("en"));
        server = std::make_unique<standin::StandIn>();
        ASSERT_TRUE(server->start());
        setenv("DAZA_BASE_OVERRIDE", server->origin().c_str(), 1);
        desk = std::make_unique<FakeWindow>();
        desk->api().login(QStringLiteral("ali"), QStringLiteral("ali-demo-pass"));
        page = std::make_unique<GiftsPage>(desk.get());
        // run_dialog is static and shared by all pages, so each test starts from the real modal
        // call.
        GiftsPage::run_dialog = [](QDialog& d) { return d.exec(); };
    }
    // Pending work is settled while the page and window still exist. The page goes before the
    // window it points to, and the service goes last. The static seam is reset because a test may
    // have left one that points into a DialogScript already gone.
    void TearDown() override {
        if (desk) desk->settle();
        page.reset();
        desk.reset();
        server.reset();
        unsetenv("DAZA_BASE_OVERRIDE");
        GiftsPage::run_dialog = [](QDialog& d) { return d.exec(); };
        set_lang(QStringLiteral("fa"));
    }
    // _load only starts the requests; settle() waits for their answers to be painted. A failed
    // ASSERT here leaves this helper alone, and the calling test carries on.
    void load() {
        page->_load();
        ASSERT_TRUE(desk->settle());
    }
    // The widget at a grid cell, or nullptr.
    QWidget* cell(int row, int col) const {
        // An empty cell has no layout item, so the item is tested before its widget is asked for.
        QLayoutItem* item = page->grid->itemAtPosition(row, col);
        return item ? item->widget() : nullptr;
    }
    QString cell_text(int row, int col) const {
        QWidget* w = cell(row, col);
        if (auto* b = qobject_cast<QPushButton*>(w)) return b->text();
        if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
        return QStringLiteral("<none>");
    }
    // The received list as it is laid out now: the card alone, or each row's line and its
    // button (when the row has one).
    static QList<QWidget*> received_widgets(const GiftsPage& p) {
        QList<QWidget*> out;
        // isHidden() is true only for widgets hidden themselves, not for those inside a window
        // that was never shown. Most tests never show the page, so isVisible() would skip every
        // row.
        for (QWidget* w : laid_out_rows(p.received_lay)) {
            if (w->isHidden()) continue;
            // A bare label is the message card, such as "No gifts" or an error; a gift row is a
            // container holding its label and button.
            if (qobject_cast<QLabel*>(w)) {
                out << w;
                continue;
            }
            out << w->findChild<QLabel*>();
            // A row can hold a button that is hidden, as for a gift with no id to act on; it is
            // left out of the list.
            if (auto* b = w->findChild<QPushButton*>(); b && !b->isHidden()) out << b;
        }
        return out;
    }
    // The received list, one text per widget: labels as they read, buttons as "[caption]".
    static QStringList received_of(const GiftsPage& p) {
        QStringList out;
        for (QWidget* w : received_widgets(p)) {
            if (auto* b = qobject_cast<QPushButton*>(w)) out << "[" + b->text() + "]";
            if (auto* l = qobject_cast<QLabel*>(w)) out << l->text();
        }
        return out;
    }
    QStringList received() const { return received_of(*page); }
    // The index counts widgets, not gifts: with one gift the line is 0 and its button 1. An index
    // past the end, or one that lands on a label, gives nullptr.
    QPushButton* received_button(int index) const {
        return qobject_cast<QPushButton*>(received_widgets(*page).value(index));
    }
    QLabel* received_label(int index) const { return qobject_cast<QLabel*>(received_widgets(*page).value(index)); }
    // Takes the lock shared with the service. The mutex is not recursive, so a caller must not
    // already hold it.
    Json gold_of(const std::string& user) {
        std::lock_guard<std::mutex> lock(server->state().mutex);
        return standin::areas::money(server->state().accounts[user])["gold"];
    }
    // Declared in the order they are built, so plain destruction also drops the page first, then
    // the window, then the service.
    std::unique_ptr<standin::StandIn> server;
    std::unique_ptr<FakeWindow> desk;
    std::unique_ptr<GiftsPage> page;
};

// The dialog answered by one of its buttons after typing a note; records what it showed.
struct DialogScript {
    QString button;  // "gift_named", "gift_anon", "gift_cancel" or "" for Escape
    QString note;
    QString title;
    QString price;
    int opened = 0;
    // The function returned keeps a pointer to this object, which must outlive its use as
    // run_dialog. The button and note are read at each opening, so a test can change them between
    // two gifts without installing the seam again.
    std::function<int(QDialog&)> seam() {
        return [this](QDialog& d) {
            ++opened;
            title = d.windowTitle();
            // The price label is looked up by name because a gift without a price has no such
            // label, and that absence is recorded too.
            auto* shown = d.findChild<QLabel*>(QStringLiteral("gift_price"));
            price = shown ? shown->text() : QStringLiteral("<no price>");
            d.findChild<QLineEdit*>(QStringLiteral("gift_note"))->setText(note);
            // A timer of 0 fires only once exec() below runs its event loop, so the click reaches
            // an open dialog. Clicking before exec() would come too early to close it, and exec()
            // would then wait for good.
            QTimer::singleShot(0, &d, [this, &d] {
                if (button.isEmpty())
                    QTest::keyClick(&d, Qt::Key_Escape);
                else
                    d.findChild<QPushButton*>(button)->click();
            });
            // Returns the dialog's own result, so the page sees what a real user's choice would
            // give.
            return d.exec();
        };
    }
};

using GiftsPageTest = GiftsFixture;

TEST_F(GiftsPageTest, ShowsTheCatalogueTwoAColumnAndKeepsACopy) {
    server->script("/api/gifts/catalog",
                   standin::Answer::json(200, Json::parse(R"({"gifts":[
                       {"id":"a","name":"Rose & thorn","coins":5},{"id":"b","name":"Star","coins":0},
                       {"id":"c","name":"Month","kind":"coin","coins":20},{"id":"d","name":"Big","kind":"Coin","coins":7},
                       {"id":"e","name":"Last"}]})")));
    load();
    EXPECT_EQ(page->status->text(), "Pick a gift");
    EXPECT_EQ(page->_rows.size(), 5);
    // In a button's text a single "&" marks the shortcut letter, so the name's "&" is doubled to
    // be shown.
    EXPECT_EQ(cell_text(0, 0), "Rose && thorn\n5 coins");
    EXPECT_EQ(cell_text(0, 1), "Star\n0 coins");
    // A gift of kind "coin" shows the current year and month in place of its name. The match is by
    // case: the "Coin" gift after it keeps the name "Big".
    EXPECT_EQ(cell_text(1, 0), QDate::currentDate().toString("yyyy-MM") + "\n20 coins");
    EXPECT_EQ(cell_text(1, 1), "Big\n7 coins");
    EXPECT_EQ(cell_text(2, 0), "Last\n0 coins");
    // Gift i stands at row i / 2, column i % 2, so the fifth is alone in row 2.
    EXPECT_EQ(cell(2, 1), nullptr);
    EXPECT_EQ(cell(0, 0)->objectName(), "ghost");
    EXPECT_GE(cell(0, 0)->minimumHeight(), 72);
    EXPECT_EQ(received(), QStringList{"No gifts"});
    EXPECT_TRUE(QFile::exists(gift_cache_path()));
    EXPECT_EQ(read_gift_cache().size(), 5);

    // In Persian the price reads in Persian digits with the Persian coin word.
    set_lang(QStringLiteral("fa"));
    // The scripted answer still stands, so the same five gifts come back and only the language of
    // the cells changes.
    load();
    EXPECT_EQ(cell_text(0, 0), u("Rose && thorn\n۵ سکه"));
}

TEST_F(GiftsPageTest, FallsBackToTheSavedCopyOrSaysWhyThereAreNoGifts) {
    // A port where nothing listens any more: the service cannot be reached at all.
    std::string closed;
    {
        // Started only to obtain a port that is surely free; leaving the block destroys the server
        // and closes it.
        standin::StandIn gone;
        ASSERT_TRUE(gone.start());
        closed = gone.origin();
    }
    constexpr int UNREACHABLE = 0;
    // "grid" is the text wanted in the first cell and "line" the status text. "copy" says whether
    // a saved catalogue lies in the data folder beforehand.
    struct Case {
        int status;  // UNREACHABLE: no answer at all
        const char* reply;
        bool copy;
        QString grid;
        QString line;
    };
    // Without a copy, 404 and 501 read as a feature still to come, 503 as a silent server, and an
    // empty list as one that did not arrive. With a copy, every failure shows the copy. A gift
    // with an empty id is dropped in cleaning, so that reply counts as an empty catalogue.
    const std::vector<Case> cases = {
        {503, "{}", false, "The server did not answer", "The gift list did not arrive"},
        {404, "{}", false, "Soon", "The gift list did not arrive"},
        {501, "{}", false, "Soon", "The gift list did not arrive"},
        {200, R"({"gifts":[]})", false, "The gift list did not arrive", "The gift list did not arrive"},
        {UNREACHABLE, "", false, "<none>", t("net_down")},
        {503, "{}", true, "Saved\n3 coins", "Showing the last saved list"},
        {200, R"({"gifts":[{"id":""}]})", true, "Saved\n3 coins", "Showing the last saved list"},
        {UNREACHABLE, "", true, "Saved\n3 coins", "Showing the last saved list"},
    };
    for (const Case& c : cases) {
        // A new folder and a new page for each case, so neither a file nor a grid from the case
        // before can pass for this one's result.
        test::fresh_appdata();
        page = std::make_unique<GiftsPage>(desk.get());
        const QByteArray saved = R"({"gifts": [{"id": "s", "name": "Saved", "kind": "gem", "coins": 3}]})";
        if (c.copy) {
            QFile f(gift_cache_path());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(saved);
        }
        // Only the variable changes here; the window and its login stay. The unreachable cases
        // therefore depend on the client reading the address again for a later request.
        if (c.status == UNREACHABLE)
            setenv("DAZA_BASE_OVERRIDE", closed.c_str(), 1);
        else
            server->script("/api/gifts/catalog", standin::Answer::json(c.status, Json::parse(c.reply)));
        load();
        // Put back before the checks, so the next case begins with the service in reach.
        setenv("DAZA_BASE_OVERRIDE", server->origin().c_str(), 1);
        EXPECT_EQ(cell_text(0, 0), c.grid) << c.status << c.reply;
        EXPECT_EQ(page->status->text(), c.line) << c.status << c.reply;
        // The saved bytes must be the same afterwards, and without a copy no file may appear: only
        // a good catalogue is written to disk.
        if (c.copy) {
            QFile f(gift_cache_path());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), saved);  // not rewritten
        } else {
            EXPECT_FALSE(QFile::exists(gift_cache_path()));
        }
    }
}

TEST_F(GiftsPageTest, WorksWhenTheDataFolderCannotBeMade) {
    // A file where the data folder should be.
    const QString dir = test::fresh_appdata();
    {
        QFile f(dir);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    load();
    // Failing to save the copy does not disturb the page, which shows the list that arrived.
    EXPECT_EQ(page->status->text(), "Pick a gift");
    EXPECT_EQ(cell_text(0, 0), "Rose\n5 coins");
    // Now the missing copy matters: the service fails and there is nothing to read back.
    server->script("/api/gifts/catalog", standin::Answer::json(500, Json::object()));
    load();
    EXPECT_EQ(page->status->text(), "The gift list did not arrive");
}

TEST_F(GiftsPageTest, ShowsTheSavedCopyAndKeepsTheReceivedListWhenTheServiceIsGone) {
    {
        // The inner block releases the lock before load(), so it is not held while the service
        // answers from the same state.
        std::lock_guard<std::mutex> lock(server->state().mutex);
        standin::areas::area(server->state(), "gifts")["ali"] =
            Json::parse(R"([{"id":"g_1","from":"sara","anon":false,"name":"Star","message":"","hidden":false}])");
    }
    load();
    ASSERT_EQ(page->status->text(), "Pick a gift");
    // The first load has left a copy on disk, and the page already holds a received list.
    server->stop();
    load();
    EXPECT_EQ(page->status->text(), "Showing the last saved list");
    EXPECT_EQ(cell_text(0, 0), "Rose\n5 coins");
    EXPECT_EQ(cell_text(1, 0), QDate::currentDate().toString("yyyy-MM") + "\n20 coins");
    // The received list has no copy on disk; it stays because a failed request does not repaint
    // it.
    EXPECT_EQ(received(), (QStringList{"Star · sara", "[Hide]"}));

    // Without the copy there is nothing to fall back on: the page keeps what it showed.
    ASSERT_TRUE(QFile::remove(gift_cache_path()));
    load();
    EXPECT_EQ(page->status->text(), t("net_down"));
    // The second cell still shows its gift, so the failed load has not cleared the grid.
    EXPECT_EQ(cell_text(0, 1), "Star\n8 coins");
    EXPECT_EQ(received(), (QStringList{"Star · sara", "[Hide]"}));
}

// A reply that comes back broken (cut short, not HTTP at all) is no catalogue either: the
// saved copy is shown as when the service cannot be reached, and without a copy the user
// reads the lost-network text in their own language, never the HTTP client's words.
TEST_F(GiftsPageTest, ABrokenCatalogueReplyFallsBackToTheSavedCopy) {
    // A good load first, to put a catalogue in the data folder for the broken replies to fall back
    // on.
    load();
    ASSERT_EQ(page->status->text(), "Pick a gift");
    struct Case {
        const char* name;
        standin::Answer answer;
    };
    const std::vector<Case> cases = {
        {"cut short", standin::Answer::cut_short(R"({"gifts":[{"id":"a","name":"Ro)")},
        {"not HTTP", standin::Answer::raw_bytes("HTXP/9 nonsense\r\n\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->script("/api/gifts/catalog", c.answer);
        load();
        EXPECT_EQ(page->status->text(), t("gifts_cached"));
        EXPECT_EQ(cell_text(0, 0), "Rose\n5 coins");
    }
    // The same two replies again, now with no copy, where the two kinds of damage must end in the
    // same text.
    ASSERT_TRUE(QFile::remove(gift_cache_path()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->script("/api/gifts/catalog", c.answer);
        load();
        EXPECT_EQ(page->status->text(), t("net_down"));
    }
}

TEST_F(GiftsPageTest, PaintsReceivedGiftLines) {
    // "lines" is the list as received() gives it: the line, then the button in brackets, or the
    // message alone.
    struct Case {
        int code;
        const char* res;
        QStringList lines;
    };
    // "Hide · " is put before a hidden gift. The anon flag wins over a sender's name, and no
    // sender at all reads as Anonymous too. Without a usable id there is no button, while the
    // number 7 will do as one. A "gifts" value that is no array is passed over for "items" here,
    // whereas the catalogue reader stops at it.
    const std::vector<Case> cases = {
        {200, R"({"gifts":[{"id":"g1","hidden":true,"name":"Rose"}]})", {"Hide · Rose · Anonymous", "[Show again]"}},
        {200, R"({"gifts":[{"id":"g1","anon":true,"from":"sara","name":"Rose"}]})", {"Rose · Anonymous", "[Hide]"}},
        {200, R"({"gifts":[{"id":7,"from":"  sara ","gift":"Star","name":""}]})", {"Star · sara", "[Hide]"}},
        {200, R"({"gifts":[{"from":"sara"}]})", {" · sara"}},
        {200, R"({"gifts":[{"id":"","from":"<b>x</b>","name":"A"}, 5, {"id":"g2","name":"B","from":"z"}]})",
         {"A · <b>x</b>", "B · z", "[Hide]"}},
        {200, R"({"gifts":{"x":1},"items":[{"id":"g3","name":"C","from":"y"}]})", {"C · y", "[Hide]"}},
        {200, R"({"gifts":[]})", {"No gifts"}},
        {200, R"({"items":"nope"})", {"No gifts"}},
        {401, R"({"detail":"Sign in again"})", {"Sign in again"}},
        {500, "{}", {"The gift list did not arrive"}},
    };
    for (const Case& c : cases) {
        // The answer goes straight to the painter, with no request. All cases share one page, so
        // each paint must also clear away what the one before it left.
        page->_paint_received(c.code, Json::parse(c.res));
        EXPECT_EQ(received(), c.lines) << c.res;
    }
    auto* first = received_label(0);
    // text() returns the same string in either format, so only the format shows that a name like
    // "<b>x</b>" is not read as markup.
    EXPECT_EQ(first->textFormat(), Qt::PlainText);
}

TEST_F(GiftsPageTest, ReceivedLinesStandOnTheReadingSide) {
    // A line in Latin letters stands on the left in English and on the right in Persian.
    for (Qt::LayoutDirection dir : {Qt::LeftToRight, Qt::RightToLeft}) {
        page = std::make_unique<GiftsPage>(desk.get());
        page->setLayoutDirection(dir);
        page->resize(700, 500);
        // Shown so that the layout runs and the label gets its real width; the two halves measured
        // below depend on it.
        page->show();
        for (const char* res : {R"({"gifts":[{"id":"g1","from":"sara","name":"Rose"}]})", R"({"gifts":[]})"}) {
            page->_paint_received(200, Json::parse(res));
            QApplication::processEvents();
            QLabel* line = received_label(0);
            ASSERT_NE(line, nullptr);
            // The label is drawn into an image of its own size, and the place of the text is found
            // from the pixels, since alignment flags alone do not tell where the letters land.
            QImage img(line->size(), QImage::Format_RGB32);
            img.fill(Qt::white);
            line->render(&img);
            // Where the ink of the text is: inside the label's frame, far from its ground (the
            // most common shade), in whatever colours the page's style paints the line.
            QVector<int> shades(256, 0);
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) ++shades[qGray(img.pixel(x, y))];
            // The index of the fullest of the 256 grey counts is the background shade.
            const int ground = int(std::max_element(shades.begin(), shades.end()) - shades.begin());
            // Starts as an empty span. If no ink is found, right stays -1 and the ASSERT below
            // stops the test before the comparisons can mislead.
            int left = img.width(), right = -1;
            // Three pixels on each side are left out to skip the frame, and a shade must differ
            // from the ground by more than 40 to count, which passes over faint edges.
            for (int y = 3; y < img.height() - 3; ++y)
                for (int x = 3; x < img.width() - 3; ++x)
                    if (std::abs(qGray(img.pixel(x, y)) - ground) > 40) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            ASSERT_GE(right, 0) << res;
            // The whole text must lie in one half: its right end before the middle in one
            // direction, its left end past it in the other.
            if (dir == Qt::LeftToRight)
                EXPECT_LT(right, img.width() / 2) << res;
            else
                EXPECT_GT(left, img.width() / 2) << res;
        }
    }
}

TEST_F(GiftsPageTest, HidesAndShowsAReceivedGiftThroughTheService) {
    {
        std::lock_guard<std::mutex> lock(server->state().mutex);
        standin::areas::area(server->state(), "gifts")["ali"] =
            Json::parse(R"([{"id":"g_1","from":"sara","anon":false,"name":"Rose","message":"","hidden":false}])");
    }
    load();
    ASSERT_EQ(received(), (QStringList{"Rose · sara", "[Hide]"}));
    // The click sends the change and, once that is accepted, asks for the list again; settle()
    // waits for both. The new line therefore comes from the service's state and is not just a
    // repaint of the button.
    received_button(1)->click();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(received(), (QStringList{"Hide · Rose · sara", "[Show again]"}));
    // The reload has painted, and the confirmation is still there to read.
    EXPECT_EQ(page->status->text(), "Gift hidden");
    received_button(1)->click();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(received(), (QStringList{"Rose · sara", "[Hide]"}));

    // Refused: the service's message, else the fixed line; nothing is repainted.
    page->_hide_ok(true, 422, Json::parse(R"({"detail":"No such gift."})"));
    EXPECT_EQ(page->status->text(), "No such gift.");
    page->_hide_ok(false, 500, std::nullopt);
    EXPECT_EQ(page->status->text(), "Could not hide it");
    page->_hide_ok(true, 200, Json::object());
    EXPECT_EQ(page->status->text(), "Gift hidden");
    // Success starts a reload. Its answer arrives here and must not write "Pick a gift" over the
    // confirmation.
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(page->status->text(), "Gift hidden");
    // The next load of its own writes its lines again.
    page->_load();
    // Checked without settling, because this line stands only until the answer comes. TearDown
    // waits for the request left running.
    EXPECT_EQ(page->status->text(), "Reading gifts");
}

// The status line shows the outcome of the page's newest action: a reload that fails after
// a hide says so, and the next good refresh replaces that failure with its own line.
TEST_F(GiftsPageTest, AFailedReloadGivesWayToTheNextGoodRefresh) {
    {
        std::lock_guard<std::mutex> lock(server->state().mutex);
        standin::areas::area(server->state(), "gifts")["ali"] =
            Json::parse(R"([{"id":"g_1","from":"sara","anon":false,"name":"Rose","message":"","hidden":false}])");
    }
    load();
    ASSERT_EQ(received(), (QStringList{"Rose · sara", "[Hide]"}));
    // The hide is done; the list asked for after it never comes back.
    server->script_once("/api/gifts/list", standin::Answer::dropped());
    // Only the first list request is dropped, so the hide itself succeeds and the reload after it
    // fails.
    received_button(1)->click();
    ASSERT_TRUE(desk->settle());
    // The lost reload is newer than the hide, so its failure takes the place of "Gift hidden".
    ASSERT_EQ(page->status->text(), t("net_down"));

    page->_load();
    EXPECT_EQ(page->status->text(), "Reading gifts");
    ASSERT_TRUE(desk->settle());
    // The gift comes back hidden: the service had kept the change although the page could not show
    // it at the time.
    EXPECT_EQ(received(), (QStringList{"Hide · Rose · sara", "[Show again]"}));
    EXPECT_EQ(page->status->text(), "Pick a gift");
}

// Scrolls the page down as a user's wheel does until the k-th received gift's row is whole in
// view; its widget.
static QWidget* scroll_to_gift(GiftsPage& p, int k) {
    QScrollBar* bar = p.scroll->verticalScrollBar();
    // Steps down from the top and stops exactly at the maximum, which is still tried before giving
    // up. The maximum is read again at each step, since the page's height may change while rows
    // are being built.
    for (int v = 0;; v = std::min(bar->maximum(), v + bar->singleStep())) {
        bar->setValue(v);
        // Lets the scroll take effect, so that the pool can build and place the rows now in view.
        QCoreApplication::processEvents();
        // A row far from the view has no widget, so null here means scroll on, not that the gift
        // is missing.
        if (QWidget* w = p.received_pool->widget_of(k)) {
            const QRect seen(w->mapTo(p.scroll->viewport(), QPoint(0, 0)), w->size());
            // bottom() is top plus height minus 1, so a row that ends exactly at the viewport's
            // edge still counts as whole.
            if (seen.top() >= 0 && seen.bottom() < p.scroll->viewport()->height()) return w;
        }
        if (v >= bar->maximum()) return nullptr;
    }
}

TEST_F(GiftsPageTest, EveryReceivedGiftOfALongHistoryIsReachedAndActs) {
    // 250 gifts: the last ones lay past the old row limit of 200.
    {
        std::lock_guard<std::mutex> lock(server->state().mutex);
        Json gifts = Json::array();
        // Each gift's number is in both its id and its name, so a row recycled with stale content
        // shows up as a wrong text.
        for (int i = 0; i < 250; ++i)
            gifts.push_back({{"id", "g_" + std::to_string(i)}, {"from", "sara"}, {"anon", false},
                             {"name", "Gift " + std::to_string(i)}, {"message", ""}, {"hidden", false}});
        standin::areas::area(server->state(), "gifts")["ali"] = gifts;
    }
    // The page needs a size and must be shown, because which rows get widgets depends on the
    // visible part.
    page->resize(700, 600);
    page->show();
    load();
    // Index 200 is the first gift beyond that limit and 249 is the last of all.
    for (const int k : {200, 249}) {
        QWidget* row = scroll_to_gift(*page, k);
        ASSERT_NE(row, nullptr) << k;
        EXPECT_EQ(row->findChild<QLabel*>()->text(), QStringLiteral("Gift %1 · sara").arg(k));
        auto* b = row->findChild<QPushButton*>();
        ASSERT_EQ(b->text(), "Hide");
        // Hidden, and shown again, through the service.
        QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_TRUE(desk->settle());
        EXPECT_EQ(page->status->text(), "Gift hidden");
        // The reload may have rebuilt or reused the rows, so the row and button pointers from
        // before the click are not used again; both are looked up anew.
        row = scroll_to_gift(*page, k);
        ASSERT_NE(row, nullptr) << k;
        EXPECT_EQ(row->findChild<QLabel*>()->text(), QStringLiteral("Hide · Gift %1 · sara").arg(k));
        b = row->findChild<QPushButton*>();
        ASSERT_EQ(b->text(), "Show again");
        QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_TRUE(desk->settle());
        EXPECT_EQ(page->status->text(), "Gift visible again");
        row = scroll_to_gift(*page, k);
        ASSERT_NE(row, nullptr) << k;
        EXPECT_EQ(row->findChild<QLabel*>()->text(), QStringLiteral("Gift %1 · sara").arg(k));
        // The line and its button fit the row the pool gives it.
        EXPECT_GE(row->height(), row->sizeHint().height()) << k;
    }
    // A long history costs a few screens of rows, not one per gift.
    EXPECT_LT(page->received_pool->made().size(), 60);
}

TEST_F(GiftsPageTest, ALongNameOrSenderIsShownCutAndFast) {
    struct Case {
        const char* name;
        std::size_t bytes;
        const char* key;
    };
    // 4u << 20 is 4,194,304 bytes. The name and the sender are tried apart, since both go into the
    // same line and either alone could make it huge.
    const Case cases[] = {{"a 4 MB name", 4u << 20, "name"}, {"a 4 MB sender", 4u << 20, "from"}};
    page->resize(700, 600);
    page->show();
    for (const Case& c : cases) {
        Json gift = {{"id", "g1"}, {"from", "sara"}, {"name", "Rose"}};
        gift[c.key] = std::string(c.bytes, 'x');
        const Json res = {{"gifts", Json::array({gift})}};
        // Measures processor time, so a busy machine does not fail the test as wall time could.
        // The events handled after the paint fall within the measure, so layout work counts too.
        test::CpuClock cpu;
        page->_paint_received(200, res);
        QCoreApplication::processEvents();
        const QString line = received_label(0)->text();
        EXPECT_LT(cpu.elapsed(), 250) << c.name;
        // The long text is shown, cut and marked as cut.
        EXPECT_LT(line.size(), 700) << c.name;
        // The first 300 characters are kept and the ellipsis follows at once. The limit of 700
        // leaves room for a cut name, a cut sender and the text between them.
        EXPECT_TRUE(line.contains(QString(300, QLatin1Char('x')) + QChar(0x2026))) << c.name;
    }
}

TEST_F(GiftsPageTest, TheDemoServiceHasReceivedGiftsForAliAndSara) {
    standin::seed_demo_gifts(server->state());
    // A state read back from its file is not seeded a second time.
    Json saved;
    {
        // Writes the state out and reads it back in place, to imitate a service restarted from its
        // file. The lock ends with the block, before the state is passed on for seeding.
        std::lock_guard<std::mutex> lock(server->state().mutex);
        saved = server->state().to_json();
        ASSERT_TRUE(server->state().from_json(saved));
    }
    standin::seed_demo_gifts(server->state());
    load();
    // Three gifts and not six: the second seeding has added nothing.
    EXPECT_EQ(received(), (QStringList{"Rose · sara", "[Hide]", "Star · Anonymous", "[Hide]",
                                       "Hide · Monthly coin · sara", "[Show again]"}));

    // A second window with its own login, on the same service. It is declared before its page, so
    // the page is destroyed first at the end of the test.
    FakeWindow sara_desk;
    sara_desk.api().login(QStringLiteral("sara"), QStringLiteral("sara-demo-pass"));
    GiftsPage sara(&sara_desk);
    sara._load();
    ASSERT_TRUE(sara_desk.settle());
    auto* line = qobject_cast<QLabel*>(received_widgets(sara).value(0));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), "Star · ali");
}

TEST_F(GiftsPageTest, RefusesABadReceiverWithoutADialog) {
    struct Case {
        QString typed;
        bool opens;
    };
    // Blanks and "@" around the name are ignored, so "@ ali" passes while "@@ " is left with
    // nothing. Persian digits are accepted but Persian letters are not. The longest name allowed
    // is 32 characters: 32 opens the dialog and 33 does not.
    const std::vector<Case> cases = {
        {"@ ali", true},           {u("sara۱۲"), true},     {"", false},
        {"@@ ", false},            {"ali!", false},          {u("علی"), false},
        {QString(32, 'a'), true},  {QString(33, 'a'), false}, {"a_b.c-d+e", true},
    };
    for (const Case& c : cases) {
        DialogScript dlg;
        dlg.button = "gift_cancel";
        GiftsPage::run_dialog = dlg.seam();
        // A marker text: if it is still there after _ask, the page wrote nothing to the status
        // line.
        page->status->setText("before");
        page->to_box->setText(c.typed);
        page->_ask(Json::parse(R"({"id":"rose","name":"Rose","kind":"gem","coins":5})"));
        EXPECT_EQ(dlg.opened, c.opens ? 1 : 0) << c.typed.toStdString();
        EXPECT_EQ(page->status->text(), c.opens ? "before" : t("wallet_bad_id")) << c.typed.toStdString();
        EXPECT_EQ(page->to_box->text(), c.typed);
    }
    // Every dialog that opened was cancelled, so no case has started any work.
    EXPECT_EQ(desk->started, 0);
}

TEST_F(GiftsPageTest, PricesAreShownOnlyAsAmounts) {
    const std::vector<test::AmountCase> cases = test::amount_cases();
    Json gifts = Json::array();
    // One gift for each amount case, all in a single catalogue, with numbered names so that a cell
    // can be traced to its case.
    for (size_t i = 0; i < cases.size(); ++i)
        gifts.push_back({{"id", "g" + std::to_string(i)}, {"name", "G" + std::to_string(i)}, {"coins", cases[i].value}});
    server->script("/api/gifts/catalog", standin::Answer::json(200, Json{{"gifts", gifts}}));
    load();
    ASSERT_EQ(page->_rows.size(), int(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        const QString face = "G" + QString::number(i);
        // A case with no shown text is no amount: the button then has the name alone, without a
        // line for the price.
        const QString want = cases[i].shown ? face + "\n" + cases[i].shown + " coins" : face;
        EXPECT_EQ(cell_text(int(i) / 2, int(i) % 2), want) << cases[i].name;
    }
    // The dialog states a price only when there is one.
    page->to_box->setText("sara");
    DialogScript dlg;
    dlg.button = "gift_cancel";
    GiftsPage::run_dialog = dlg.seam();
    // -1 is how the catalogue rows mark a price that could not be read.
    page->_ask(Json::parse(R"({"id":"x","name":"X","kind":"gem","coins":-1})"));
    EXPECT_EQ(dlg.price, "<no price>");
    page->_ask(page->_rows[0]);
    EXPECT_EQ(dlg.price, "Default price 120 coins. Named or anonymous.");
    set_lang(QStringLiteral("fa"));
    page->_ask(page->_rows[0]);
    EXPECT_EQ(dlg.price, u("قیمت پیش‌فرض ۱۲۰ سکه. با نام یا ناشناس."));
    EXPECT_EQ(dlg.opened, 3);
    // All three dialogs were cancelled, so the service was never asked to send.
    EXPECT_FALSE(server->last("/api/gifts/send"));
}

TEST_F(GiftsPageTest, BuildsTheSendBody) {
    // The emoji is one character but two UTF-16 units. The message is cut after 80 characters, the
    // 79 letters and the emoji, which is 81 units; a cut at 80 units would split the emoji in
    // half.
    const QString note = QString(79, 'n') + u("😀") + "tail";
    Json b = GiftsPage::gift_body(Json::parse(R"({"id":"rose","name":"Rose","kind":"gem","coins":5})"), "sara", note,
                                  true);
    EXPECT_EQ(b["gift"], "rose");
    EXPECT_EQ(b["to"], "sara");
    EXPECT_EQ(qs(b["message"].get<std::string>()), QString(79, 'n') + u("😀"));
    EXPECT_EQ(b["anon"], true);
    EXPECT_EQ(b["stamp"], QDate::currentDate().toString("yyyy-MM").toStdString());
    // Collected by walking the object, since the order of the members is checked and comparing
    // values would not show it.
    std::vector<std::string> keys;
    for (auto it = b.begin(); it != b.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"gift", "to", "message", "anon", "stamp"}));

    // A gift without an id gives a null member instead of leaving it out, and the blanks around a
    // note are kept.
    b = GiftsPage::gift_body(Json::parse(R"({"name":"X"})"), "sara", "  hi  ", false);
    EXPECT_TRUE(b["gift"].is_null());
    EXPECT_EQ(b["message"], "  hi  ");
    EXPECT_EQ(b["anon"], false);
}

TEST_F(GiftsPageTest, SendsNamedAndAnonymousGiftsThatTheReceiverSees) {
    load();
    page->to_box->setText("@ sara");
    DialogScript dlg;
    GiftsPage::run_dialog = dlg.seam();
    dlg.button = "gift_named";
    dlg.note = "for you";
    // The dialog runs inside click(), so by the next line it has been answered and closed, and
    // only the request is still to be waited for.
    qobject_cast<QPushButton*>(cell(0, 0))->click();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(dlg.title, "Rose");
    EXPECT_EQ(dlg.price, "Default price 5 coins. Named or anonymous.");
    EXPECT_EQ(desk->syncs, 1);
    // Reloaded, and "Gift recorded" stays readable through the reload.
    EXPECT_EQ(page->status->text(), "Gift recorded");
    auto sent = server->last("/api/gifts/send");
    ASSERT_TRUE(sent);
    Json body = *sent->json();
    EXPECT_EQ(body["gift"], "rose");
    // The receiver was typed as "@ sara"; the body has the cleaned name.
    EXPECT_EQ(body["to"], "sara");
    EXPECT_EQ(body["message"], "for you");
    EXPECT_EQ(body["anon"], false);
    // No price is sent with the gift, so the charge is the service's to decide.
    EXPECT_FALSE(body.contains("coins"));

    dlg.button = "gift_anon";
    dlg.note = "";
    // Forgets the first send, so that last() below can only find the anonymous one.
    server->clear_received();
    qobject_cast<QPushButton*>(cell(0, 0))->click();
    ASSERT_TRUE(desk->settle());
    body = *server->last("/api/gifts/send")->json();
    EXPECT_EQ(body["message"], "");
    EXPECT_EQ(body["anon"], true);
    // Both gifts are paid for at 5 coins each; being anonymous does not change the charge.
    EXPECT_EQ(gold_of("ali"), 2);

    // Sara sees both.
    FakeWindow sara_desk;
    sara_desk.api().login(QStringLiteral("sara"), QStringLiteral("sara-demo-pass"));
    GiftsPage sara(&sara_desk);
    sara._load();
    ASSERT_TRUE(sara_desk.settle());
    QStringList lines;
    for (QWidget* w : received_widgets(sara))
        if (auto* l = qobject_cast<QLabel*>(w)) lines << l->text();
    // In the order sent. The anonymous gift reaches the receiver without the sender's name.
    EXPECT_EQ(lines, (QStringList{"Rose · ali", "Rose · Anonymous"}));
}

TEST_F(GiftsPageTest, DismissingTheDialogSendsNothing) {
    load();
    page->to_box->setText("sara");
    // The empty name stands for the Escape key, which must act just like the cancel button.
    for (const char* button : {"gift_cancel", ""}) {
        DialogScript dlg;
        dlg.button = button;
        GiftsPage::run_dialog = dlg.seam();
        page->status->setText("before");
        // Loading has already started work, so the count is compared with its value just before
        // the click and not with 0.
        const int before = desk->started;
        qobject_cast<QPushButton*>(cell(0, 0))->click();
        EXPECT_EQ(dlg.opened, 1);
        EXPECT_EQ(desk->started, before);
        EXPECT_EQ(page->status->text(), "before");
    }
    EXPECT_FALSE(server->last("/api/gifts/send"));
}

TEST_F(GiftsPageTest, LowCoinsOffersTheWallet) {
    load();
    page->to_box->setText("sara");
    {
        std::lock_guard<std::mutex> lock(server->state().mutex);
        // Lowered after the page has loaded: the Rose costs 5, so the refusal has to come from the
        // service's answer.
        standin::areas::money(server->state().accounts["ali"])["gold"] = 1;
    }
    DialogScript dlg;
    dlg.button = "gift_named";
    GiftsPage::run_dialog = dlg.seam();
    QString box_text;
    // The box comes when the answer does: look for it until it is there.
    auto* poll = new QTimer(page.get());
    QObject::connect(poll, &QTimer::timeout, [poll, &box_text] {
        // The gift dialog may still be the active modal window at an early tick. It is no message
        // box, so the cast gives null and the timer tries again.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        // Stopped before the click, so that a later tick cannot answer the box a second time.
        poll->stop();
        box_text = box->text();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == t("buy_gold")) b->click();
    });
    poll->start(20);
    qobject_cast<QPushButton*>(cell(0, 0))->click();
    // Waits for the wallet page itself, since that is the last step: answer, box, click, page. The
    // wait is long but ends as soon as the page is recorded.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !desk->pages.isEmpty(); }, 30000));
    EXPECT_EQ(box_text, t("low_gold"));
    EXPECT_EQ(desk->pages, QStringList{"wallet"});
    // A refused gift brings no refresh of the balance, and the one coin is still there.
    EXPECT_EQ(desk->syncs, 0);
    EXPECT_EQ(gold_of("ali"), 1);
}

TEST_F(GiftsPageTest, PaintsEverySendAnswer) {
    struct Case {
        int code;
        std::optional<Json> payload;
        QString line;  // "" : the low-coins box
        bool reload;
    };
    auto j = [](const char* s) { return std::optional<Json>(Json::parse(s)); };
    // 401 gives the session text and ignores the service's detail. 402, or the low_balance reason
    // under any status, opens the box. When "ok" is present it must be a real true: 1, "true" and
    // null all count as not sent. A success code with an empty object is recorded, but the same
    // code with no body is not.
    const std::vector<Case> cases = {
        {401, j(R"({"detail":"x"})"), t("session_ended"), false},
        {402, std::nullopt, "", false},
        {200, j(R"({"reason":"low_balance"})"), "", false},
        {500, j(R"({"reason":"low_balance"})"), "", false},
        {200, j(R"({"ok":false,"detail":"Blocked"})"), "Blocked", false},
        {200, j(R"({"ok":null})"), "The gift was not sent. No coins were taken.", false},
        {200, j(R"({"ok":1})"), "The gift was not sent. No coins were taken.", false},
        {200, j(R"({"ok":"true"})"), "The gift was not sent. No coins were taken.", false},
        {200, std::nullopt, "The gift was not sent. No coins were taken.", false},
        {500, j(R"({"detail":"Broken"})"), "Broken", false},
        {500, j("{}"), "The gift was not sent. No coins were taken.", false},
        {200, j("{}"), "Gift recorded", true},
        {201, j(R"({"ok":true})"), "Gift recorded", true},
    };
    // No reload reaches the service: the page's client is signed out for the table.
    desk->api().session_set("key", Json());
    for (const Case& c : cases) {
        // The window's counters run on through the table, so each case compares with the values at
        // its own start.
        const int syncs = desk->syncs;
        const int pages = desk->pages.size();
        page->status->setText("before");
        if (c.line.isEmpty())
            QTimer::singleShot(0, [] {
                // The timer is set before _sent is called and fires inside the box's own event
                // loop; otherwise the box would block the test. It is rejected here, so no wallet
                // page may open.
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                box->reject();
            });
        page->_sent(c.code, c.payload);
        EXPECT_EQ(page->status->text(), c.line.isEmpty() ? "before" : c.line) << c.code;
        // Only a recorded gift refreshes the window's balance, and then exactly once.
        EXPECT_EQ(desk->syncs - syncs, c.reload ? 1 : 0) << c.code;
        EXPECT_EQ(desk->pages.size(), pages);
    }
}

}  // namespace

// The chat page against the stand-in service: the frame, taking books, the people and
// rooms column, the thread view, and which requests the timers and clicks make.
#include "cpu_clock.h"
#include "page_fixture.h"
#include "reading_side.h"

#include "base/json.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <functional>

using namespace daza::test;

namespace {

const QString SYNCED = QStringLiteral("Chat synced");

}  // namespace

// ---- the frame -------------------------------------------------------------------------

TEST_F(ChatPageTest, FrameShowsTheToolRowTheBoxAndThemeStyles) {
    QStringList tools;
    for (QPushButton* b : page->_tools) tools << b->text();
    EXPECT_EQ(tools, (QStringList{"Group", "Leave group", "File", "File inbox", "Photo", "Stories", "Sticker", "Call"}));
    for (QPushButton* b : page->_tools) EXPECT_EQ(b->height(), 34);
    EXPECT_EQ(page->head->text(), QStringLiteral("Chat"));
    EXPECT_EQ(page->note->text(), QStringLiteral("Same friends as the phone. Synced from the server."));
    EXPECT_EQ(page->box->placeholderText(), QStringLiteral("Write to this friend"));
    EXPECT_EQ(page->go->text(), QStringLiteral("Send"));
    EXPECT_EQ(page->people_scroll->width(), 220);
    EXPECT_EQ(page->_thread_timer->interval(), 8000);
    EXPECT_EQ(page->_friends_timer->interval(), 60000);
    EXPECT_FALSE(page->_thread_timer->isActive());
    EXPECT_FALSE(page->_friends_timer->isActive());

    const DazaTheme& th = themes::use(QStringLiteral("snow_sapphire"));
    page->restyle();
    EXPECT_EQ(page->go->styleSheet(), "QPushButton { background:" + th.primary + "; color:" + th.ink +
                                          "; border:none; font-weight:600; padding:0 14px; }");
    EXPECT_EQ(page->_tools.last()->styleSheet(), "QPushButton { background:transparent; color:" + th.text +
                                                     "; border:1px solid " + th.line + "; padding:0 8px; }");
    EXPECT_EQ(page->people_host->styleSheet(), "background:" + th.ink + ";");
    EXPECT_TRUE(page->objectName().isEmpty());
    themes::use(QStringLiteral("tovrin"));
}

TEST_F(ChatPageTest, PersianCaptions) {
    set_lang(QStringLiteral("fa"));
    ChatPage fa(desk.get());
    EXPECT_EQ(fa.head->text(), QString::fromUtf8(u8"گفتگو"));
    EXPECT_EQ(fa.story_btn->text(), QString::fromUtf8(u8"استوری\u200Cها"));
    EXPECT_EQ(fa.go->text(), QString::fromUtf8(u8"ارسال"));
    EXPECT_EQ(fa.box->placeholderText(), QString::fromUtf8(u8"برای این دوست بنویسید"));
}

// ---- taking a book -----------------------------------------------------------------------

TEST_F(ChatPageTest, OnlyADictionaryIsTakenAsABook) {
    page->take_book(Json{{"friends", {"sara"}}});
    const QStringList before = column();
    EXPECT_EQ(before, QStringList{QStringLiteral("\u25CB @sara")});
    for (const Json& odd : {Json::array({"reza"}), Json("reza"), Json()}) {
        page->take_book(odd);
        EXPECT_EQ(column(), before) << odd.dump();
        EXPECT_EQ(page->book(), Json({{"friends", {"sara"}}}));
    }
    // An empty book rebuilds the column; with nothing open the thread area stays as it was.
    page->take_book(Json::object());
    EXPECT_EQ(column(), QStringList{QStringLiteral("No friends on this account yet.")});
    EXPECT_TRUE(thread().isEmpty()) << "nothing in the thread area";
}

TEST_F(ChatPageTest, GotShowsChatSyncedOnlyForABook) {
    page->_got(json_value(Json{{"friends", {"sara"}}}));
    ASSERT_EQ(desk->statuses.size(), 1);
    EXPECT_EQ(desk->statuses[0], qMakePair(SYNCED, false));
    page->_got(json_value(Json::array()));
    page->_got(QVariant());
    EXPECT_EQ(desk->statuses.size(), 1);
}

// ---- people and rooms column -----------------------------------------------------------

TEST_F(ChatPageTest, ColumnListsUsableFriendsWithPresenceThenRooms) {
    Json book = Json::parse(R"({
        "friends": ["sara", {"username": "Ali"}, {"username": "", "name": "Nima"}, "   ", 7, {"name": ""}],
        "presence": {"sara": true, "Ali": 0, "nima": true},
        "rooms": [3, {"title": "no id"}, {"id": 5}, {"id": "r1", "title": "Tom & Jerry <b>club</b>"}]})");
    book["rooms"].push_back({{"id", "r2"}, {"title", std::string(50, 'x')}});
    page->take_book(book);
    EXPECT_EQ(column(), (QStringList{"\u25CF @sara", "\u25CB @Ali", "\u25CB @Nima", "Group", "5",
                                     "Tom & Jerry <b>club</b>", QString(40, 'x')}));
    // A friend row keeps "@name" in order also in a right-to-left layout.
    EXPECT_EQ(qobject_cast<QPushButton*>(widgets_of(page->people)[0])->text(), QStringLiteral("\u25CF \u200E@sara"));
    // The room title is shown as typed: "&" is no shortcut mark.
    EXPECT_EQ(qobject_cast<QPushButton*>(widgets_of(page->people)[5])->text(),
              QStringLiteral("Tom && Jerry <b>club</b>"));

    // No usable friends: the empty-list text, then the rooms.
    page->take_book(Json::parse(R"({"friends": [" "], "rooms": [{"id": "r1", "title": "Team"}]})"));
    EXPECT_EQ(column(), (QStringList{"No friends on this account yet.", "Group", "Team"}));
    // Room entries without any usable room: the section label alone.
    page->take_book(Json::parse(R"({"friends": ["sara"], "rooms": [4, {"title": "x"}]})"));
    EXPECT_EQ(column(), (QStringList{"\u25CB @sara", "Group"}));
    // No room entries: no section label.
    for (const char* none : {R"({"friends": ["sara"], "rooms": []})", R"({"friends": ["sara"]})"}) {
        page->take_book(Json::parse(none));
        EXPECT_EQ(column(), QStringList{QStringLiteral("\u25CB @sara")}) << none;
    }
}

// Every friend and room of a long book is reachable: the column holds widgets only near the
// view, and the last rows open their chat like the first.
TEST_F(ChatPageTest, EveryFriendAndRoomOfALongBookIsReachableAndOpens) {
    sign_in("ali");
    struct Case {
        int friends;
        int rooms;
    };
    for (const Case c : {Case{250, 250}, Case{330000, 1000}}) {
        SCOPED_TRACE(c.friends);
        Json friends = Json::array();
        for (int i = 0; i < c.friends; ++i) friends.push_back("f" + std::to_string(i));
        Json rooms = Json::array();
        for (int i = 0; i < c.rooms; ++i) rooms.push_back({{"id", "r" + std::to_string(i)}, {"title", "Room " + std::to_string(i)}});
        // The last friend is online: its mark comes from the presence however far down it stands.
        Json presence = Json::object();
        presence["f" + std::to_string(c.friends - 1)] = true;
        const Json book = Json{{"friends", friends}, {"rooms", rooms}, {"presence", presence}};
        // Opening a chat asks the service for the book again; here it is resting, so the column
        // stays the one taken and the rows below the friend's are scrolled to after that answer.
        server->script(FRIENDS, Answer::json(503, {{"detail", "Chat is resting."}}));
        activate();
        CpuClock clock;
        page->take_book(book);
        EXPECT_LT(clock.elapsed(), 5000) << "building 330,000 rows took minutes";
        EXPECT_LE(page->friend_rows->made().size(), 200) << "widgets only near the view";
        EXPECT_EQ(page->friend_rows->count(), c.friends);
        EXPECT_EQ(page->room_rows->count(), c.rooms);

        QWidget* last = scroll_to_row(page->people_scroll, page->friend_rows, c.friends - 1);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(shown(last), QStringLiteral("\u25CF @f%1").arg(c.friends - 1));
        EXPECT_TRUE(last->isVisible());
        qobject_cast<QPushButton*>(last)->click();
        EXPECT_EQ(page->peer, QStringLiteral("f%1").arg(c.friends - 1));
        EXPECT_EQ(page->note->text(), QStringLiteral("@f%1").arg(c.friends - 1));
        // The chat opened and its refresh has answered before the column is scrolled on.
        ASSERT_TRUE(desk->settle());
        QWidget* room = scroll_to_row(page->people_scroll, page->room_rows, c.rooms - 1);
        ASSERT_NE(room, nullptr);
        EXPECT_EQ(shown(room), QStringLiteral("Room %1").arg(c.rooms - 1));
        qobject_cast<QPushButton*>(room)->click();
        EXPECT_EQ(page->room_id, QStringLiteral("r%1").arg(c.rooms - 1));
        EXPECT_EQ(page->note->text(), QStringLiteral("Room %1").arg(c.rooms - 1));
        ASSERT_TRUE(desk->settle());
        page->peer.clear();
        page->room_id.clear();
        page->hide();
    }
}

// "presence" keyed by user name: a friend whose name stands past the first thousand names of
// the presence is marked online like the first (the reader once kept only 1,000 members).
TEST_F(ChatPageTest, PresenceOfManyNamesMarksTheFriendWhereverItsNameStands) {
    struct Case {
        int at;  // where "sara" stands among the 1,200 names
        bool online;
    };
    for (const Case c : {Case{0, true}, Case{999, true}, Case{1000, true}, Case{1199, true}, Case{1199, false}}) {
        SCOPED_TRACE(c.at);
        std::string text = "{\"friends\": [\"sara\"], \"presence\": {";
        for (int i = 0; i < 1200; ++i) {
            if (i) text += ", ";
            text += i == c.at ? std::string("\"sara\": ") + (c.online ? "true" : "false")
                              : "\"n" + std::to_string(i) + "\": true";
        }
        const std::optional<Json> book = parse_strict(text + "}}");
        ASSERT_TRUE(book);
        page->take_book(*book);
        EXPECT_EQ(column(), QStringList{(c.online ? QStringLiteral("\u25CF") : QStringLiteral("\u25CB")) + QStringLiteral(" @sara")});
    }
}

// Each sync brings the book again: one that changes nothing on the column leaves its rows
// standing (building 200 friend rows held the window at every sync), and every change the
// column shows -- presence, a friend, a room, the open conversation, the theme -- shows at once.
TEST_F(ChatPageTest, TheSameBookAgainLeavesTheColumnAndEveryChangeShows) {
    const Json book = Json::parse(R"({"friends": ["sara", "ali"], "presence": {"sara": true},
                                      "rooms": [{"id": "r1", "title": "Team"}]})");
    page->take_book(book);
    const QList<QWidget*> first = widgets_of(page->people);
    page->take_book(book);
    EXPECT_EQ(widgets_of(page->people), first);
    EXPECT_EQ(column(), (QStringList{"\u25CF @sara", "\u25CB @ali", "Group", "Team"}));

    struct Case {
        const char* what;
        std::function<void(Json&)> change;
        QStringList column;
    };
    const Case cases[] = {
        {"presence", [](Json& b) { b["presence"] = {{"ali", true}}; }, {"\u25CB @sara", "\u25CF @ali", "Group", "Team"}},
        {"a friend more", [](Json& b) { b["friends"].push_back("nima"); },
         {"\u25CF @sara", "\u25CB @ali", "\u25CB @nima", "Group", "Team"}},
        {"a room renamed", [](Json& b) { b["rooms"][0]["title"] = "Crew"; }, {"\u25CF @sara", "\u25CB @ali", "Group", "Crew"}},
        {"rooms gone", [](Json& b) { b.erase("rooms"); }, {"\u25CF @sara", "\u25CB @ali"}},
    };
    for (const Case& c : cases) {
        page->take_book(book);
        Json changed = book;
        c.change(changed);
        page->take_book(changed);
        EXPECT_EQ(column(), c.column) << c.what;
    }

    // The open conversation and the theme are part of what the column shows.
    page->take_book(book);
    page->peer = QStringLiteral("ali");
    page->take_book(book);
    const QString selected = "background:" + themes::current().card;
    EXPECT_TRUE(qobject_cast<QPushButton*>(widgets_of(page->people)[1])->styleSheet().contains(selected));
    const QString before = themes::current().id;
    themes::use(before == QStringLiteral("daza") ? QStringLiteral("snow_sapphire") : QStringLiteral("daza"));
    page->take_book(book);
    EXPECT_TRUE(qobject_cast<QPushButton*>(widgets_of(page->people)[1])
                    ->styleSheet()
                    .contains("background:" + themes::current().card));
    themes::use(before);

    // Signed out and in again with the same friends: the column is built anew, not left empty.
    page->on_signed_out();
    page->take_book(book);
    EXPECT_EQ(column(), (QStringList{"\u25CF @sara", "\u25CB @ali", "Group", "Team"}));
}

TEST_F(ChatPageTest, SelectedRowFollowsTheOpenConversation) {
    const DazaTheme& th = themes::current();
    const QString selected = "background:" + th.card;
    auto is_selected = [&](int row) {
        return qobject_cast<QPushButton*>(widgets_of(page->people)[row])->styleSheet().contains(selected);
    };
    const Json book = Json::parse(R"({"friends": ["sara", "Ali"], "rooms": [{"id": "r1", "title": "Team"}]})");

    struct Case {
        const char* name;
        QString peer;
        QString room;
        bool sara, ali, team;
    };
    const Case cases[] = {
        {"friend in other letter case", "SARA", "", true, false, false},
        {"room open wins over a peer", "sara", "r1", false, false, true},
        {"room id case differs", "", "R1", false, false, false},
        {"nothing open", "", "", false, false, false},
    };
    for (const Case& c : cases) {
        page->peer = c.peer;
        page->room_id = c.room;
        page->take_book(book);
        EXPECT_EQ(is_selected(0), c.sara) << c.name;
        EXPECT_EQ(is_selected(1), c.ali) << c.name;
        EXPECT_EQ(is_selected(3), c.team) << c.name;
    }
}

TEST_F(ChatPageTest, ClickingARoomShowsItAtOnceWithoutARequest) {
    sign_in("ali");
    page->take_book(Json::parse(R"({"friends": ["sara"], "rooms": [{"id": 5, "lines": [
        {"user": "sara", "text": "hi room"}, {"user": "ali", "text": "<b>x</b>"}]}]})"));
    qobject_cast<QPushButton*>(widgets_of(page->people)[2])->click();
    EXPECT_EQ(page->room_id, QStringLiteral("5"));
    EXPECT_TRUE(page->peer.isEmpty());
    EXPECT_EQ(page->note->text(), QStringLiteral("5"));
    EXPECT_EQ(thread(), (QStringList{"sara: hi room", "ali: <b>x</b>"}));
    EXPECT_EQ(desk->started, 0);
    // Markup from another user is shown as typed.
    auto* bubble = widgets_of(page->thread)[1]->findChild<QLabel*>();
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->textFormat(), Qt::PlainText);
    EXPECT_TRUE(bubble->styleSheet().contains("background:" + themes::current().ink)) << "own line";
}

TEST_F(ChatPageTest, ClickingAFriendAsksForTheThreadAndShowsItWhenTheBookArrives) {
    standin::seed_demo_chat(server->state());
    sign_in("ali");
    activate();
    page->take_book(Json::parse(R"({"friends": ["sara", "reza"]})"));
    page->_render_thread();
    EXPECT_EQ(thread(), QStringList{QStringLiteral("Pick a friend.")});

    qobject_cast<QPushButton*>(widgets_of(page->people)[0])->click();
    EXPECT_EQ(page->note->text(), QStringLiteral("@sara"));
    EXPECT_EQ(page->peer, QStringLiteral("sara"));
    EXPECT_EQ(thread(), QStringList{QStringLiteral("Pick a friend.")}) << "unchanged until the book arrives";
    ASSERT_TRUE(desk->settle());
    QStringList asked = friends_requests();
    asked.sort();
    EXPECT_EQ(asked, (QStringList{"list", "list sara"}));
    const QStringList lines = thread();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines.first(), QStringLiteral("Salam Ali! Did the new plan work on your laptop?"));
    EXPECT_EQ(desk->statuses.last(), qMakePair(SYNCED, false));
    // The seeded book: sara online (she holds a token), reza offline.
    EXPECT_EQ(column().mid(0, 2), (QStringList{"\u25CF @sara", "\u25CB @reza"}));
    EXPECT_EQ(column().at(2), QStringLiteral("Group"));
    EXPECT_EQ(column().at(3), QStringLiteral("Velk crew"));
}

// ---- thread view -------------------------------------------------------------------------

TEST_F(ChatPageTest, DirectThreadBubblesSitBySenderAndShowTextAsTyped) {
    sign_in("ali");
    const DazaTheme& th = themes::current();
    page->peer = QStringLiteral("Sara");
    page->take_book(Json::parse(R"({"me": "Ali", "msgs": [
        {"from": "sara", "to": "ali", "text": "<b>x</b>", "at": 2},
        {"from": "ALI", "to": "sara", "text": "  mine  ", "at": 3},
        {"from": "sara", "to": "reza", "text": "not ours", "at": 4},
        {"from": "sara", "to": "ali", "at": 5}]})"));
    EXPECT_EQ(thread(), (QStringList{"<b>x</b>", "mine", "(photo)"}));

    const QList<QWidget*> rows = widgets_of(page->thread);
    auto bubble_of = [](QWidget* row) { return row->findChild<QLabel*>(); };
    auto* theirs = bubble_of(rows[0]);
    auto* mine = bubble_of(rows[1]);
    EXPECT_EQ(theirs->textFormat(), Qt::PlainText);
    EXPECT_TRUE(theirs->wordWrap());
    EXPECT_EQ(theirs->maximumWidth(), 460);
    EXPECT_EQ(theirs->textInteractionFlags(), Qt::TextSelectableByMouse);
    EXPECT_TRUE(theirs->styleSheet().startsWith("background:" + th.card + ";"));
    EXPECT_TRUE(mine->styleSheet().startsWith("background:" + th.ink + ";"));
}

// A message of megabytes shows its beginning and an ellipsis; messages as long as this program
// sends show whole; a thread of them opens without holding the window (one such message
// froze the page for minutes, 80 of 4,000 characters for a second).
TEST_F(ChatPageTest, LongMessagesShowCutToWhatABubbleHoldsAndOpenQuickly) {
    sign_in("ali");
    activate();
    std::string words;
    while (words.size() < 4000) words += "long words of a long message ";
    words.resize(4000);
    std::string huge = "Start. ";
    while (huge.size() < 3900000) huge += "and it goes on ";
    Json book = {{"me", "ali"}, {"msgs", Json::array()}};
    for (int i = 0; i < 80; ++i)
        book["msgs"].push_back({{"from", i % 2 ? "ali" : "sara"}, {"to", i % 2 ? "sara" : "ali"}, {"text", words}, {"at", i}});
    book["msgs"].push_back({{"from", "sara"}, {"to", "ali"}, {"text", huge}, {"at", 100}});
    page->peer = QStringLiteral("sara");
    CpuClock clock;
    page->take_book(book);
    QCoreApplication::processEvents();
    EXPECT_LT(clock.elapsed(), 3000);

    ASSERT_EQ(page->bubble_rows->count(), 80);
    QWidget* newest = scroll_to_row(page->thread_scroll, page->bubble_rows, 79);
    ASSERT_NE(newest, nullptr);
    const QString cut = shown(newest);
    EXPECT_EQ(cut.size(), 4001);
    EXPECT_TRUE(cut.startsWith(QStringLiteral("Start. and it goes on")));
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    QWidget* whole = scroll_to_row(page->thread_scroll, page->bubble_rows, 0);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(shown(whole), QString::fromStdString(words).trimmed());
    // Only the rows near the view are built.
    EXPECT_LE(page->bubble_rows->made().size(), 20);
    // Each row is as tall as its text: the newest line's last words are on screen at the end.
    page->_bottom();
    QCoreApplication::processEvents();
    QScrollBar* bar = page->thread_scroll->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    QLabel* last = page->bubble_rows->widget_of(79)->findChild<QLabel*>();
    EXPECT_GE(last->height(), last->heightForWidth(last->width()));
}

TEST_F(ChatPageTest, ThreadHints) {
    struct Case {
        const char* name;
        QString peer;
        QString room;
        const char* book;
        QStringList want;
    };
    const Case cases[] = {
        {"friend without messages", "sara", "", R"({"msgs": [{"from": "reza", "to": "ali", "text": "x"}]})",
         {"No messages in this chat yet."}},
        {"room the book does not hold", "", "gone", R"({"rooms": [{"id": "r1", "lines": []}]})", {"No messages in this chat yet."}},
        {"room without usable lines", "", "r1", R"({"rooms": [{"id": "r1", "lines": [{"user": "", "text": "x"}]}]})",
         {"No messages in this chat yet."}},
    };
    for (const Case& c : cases) {
        page->peer = c.peer;
        page->room_id = c.room;
        page->take_book(Json::parse(c.book));
        EXPECT_EQ(thread(), c.want) << c.name;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    page->peer.clear();
    page->room_id.clear();
    page->_render_thread();
    EXPECT_EQ(thread(), QStringList{QStringLiteral("Pick a friend.")});
}

TEST_F(ChatPageTest, ThreadScrollsToItsEndAfterARebuild) {
    sign_in("ali");
    activate();
    Json book = {{"me", "ali"}, {"msgs", Json::array()}};
    for (int i = 0; i < 60; ++i) book["msgs"].push_back({{"from", "sara"}, {"to", "ali"}, {"text", "line"}, {"at", i}});
    page->peer = QStringLiteral("sara");
    page->take_book(book);
    QScrollBar* bar = page->thread_scroll->verticalScrollBar();
    // Shortly after the rebuild the thread has moved down to its newest lines.
    ASSERT_TRUE(QTest::qWaitFor([bar] { return bar->maximum() > 0 && bar->value() > 0; }, 30000));
    // The scroll itself goes all the way to the end.
    QTest::qWait(200);
    bar->setValue(0);
    page->_bottom();
    EXPECT_EQ(bar->value(), bar->maximum());
}

// ---- refreshing ----------------------------------------------------------------------------

TEST_F(ChatPageTest, ShowingThePageAsksForFriendsOnceAndStartsBothTimers) {
    sign_in("ali");
    page->on_show();
    EXPECT_EQ(desk->started, 1);
    EXPECT_TRUE(page->_thread_timer->isActive());
    EXPECT_TRUE(page->_friends_timer->isActive());
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(friends_requests(), QStringList{QStringLiteral("list")});
    EXPECT_EQ(desk->statuses.last(), qMakePair(SYNCED, false));

    // Hiding stops both; a request already under way still delivers its book.
    page->_open(QStringLiteral("sara"));
    page->on_hide();
    EXPECT_FALSE(page->_thread_timer->isActive());
    EXPECT_FALSE(page->_friends_timer->isActive());
    desk->statuses.clear();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(desk->statuses.value(0), qMakePair(SYNCED, false));
}

TEST_F(ChatPageTest, ShowingThePageSignedOutOnlyChangesTheNote) {
    page->on_show();
    EXPECT_EQ(page->note->text(), t("same_account"));
    EXPECT_EQ(desk->started, 0);
    EXPECT_TRUE(page->_thread_timer->isActive());
    EXPECT_TRUE(page->_friends_timer->isActive());
    page->on_hide();
}

TEST_F(ChatPageTest, ThreadRefreshDecision) {
    QWidget other;
    struct Case {
        const char* name;
        bool signed_in;
        QString peer;
        QString room;
        bool active;
        QStringList want;
    };
    const Case cases[] = {
        {"friend, window active", true, "sara", "", true, {"list sara"}},
        {"friend, another window active", true, "sara", "", false, {}},
        {"room, window active", true, "", "r1", true, {"list"}},
        {"room, another window active", true, "", "r1", false, {"list"}},
        {"nothing open", true, "", "", true, {}},
        {"friend, signed out", false, "sara", "", true, {}},
    };
    for (const Case& c : cases) {
        desk->client->session_remove("key");
        desk->client->session_remove("username");
        if (c.signed_in) sign_in("ali");
        page->peer = c.peer;
        page->room_id = c.room;
        activate();
        if (!c.active) {
            other.show();
            QApplication::setActiveWindow(&other);
            ASSERT_TRUE(QTest::qWaitFor([this] { return !page->isActiveWindow(); }, 30000)) << c.name;
        }
        const QString note = page->note->text();
        server->clear_received();
        page->refresh_thread();
        ASSERT_TRUE(desk->settle());
        EXPECT_EQ(friends_requests(), c.want) << c.name;
        if (!c.signed_in) {
            EXPECT_EQ(page->note->text(), note) << "a thread refresh leaves the note";
        }
        other.hide();
    }
}

TEST_F(ChatPageTest, AFailingRefreshShowsTheErrorAndKeepsTheBook) {
    sign_in("ali");
    page->take_book(Json{{"friends", {"sara"}}});
    server->script(FRIENDS, Answer::json(503, {{"detail", "Chat is resting."}}));
    page->refresh_friends();
    ASSERT_TRUE(desk->settle());
    ASSERT_FALSE(desk->statuses.isEmpty());
    EXPECT_EQ(desk->statuses.last(), qMakePair(QStringLiteral("Chat is resting."), true));
    EXPECT_EQ(column(), QStringList{QStringLiteral("\u25CB @sara")});

    server->script(FRIENDS, Answer::json(502, Json::object()));
    page->refresh_friends();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(desk->statuses.last(), qMakePair(QStringLiteral("Chat did not open (502)."), true));
}

// In Persian the fixed Latin note stands under the title on the reading side.
TEST_F(ChatPageTest, InPersianTheFixedNoteStandsAtTheRightUnderTheTitle) {
    test::PersianRightToLeft persian;
    page = std::make_unique<ChatPage>(desk.get());
    activate();
    ASSERT_EQ(page->note->text(), QStringLiteral("Same friends as the phone. Synced from the server."));
    EXPECT_TRUE(test::first_line_at_right(page->head));
    EXPECT_TRUE(test::first_line_at_right(page->note));
}

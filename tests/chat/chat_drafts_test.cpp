// What is typed in the message box belongs to the conversation it was typed in: a draft
// waits there while another conversation is open, a send that fails comes back only to its
// own conversation, and a sign-out leaves nothing of either to the next account.
#include "page_fixture.h"
#include "routes_areas.h"

#include <QLineEdit>

namespace {

using daza::test::ChatPageTest;
using daza::test::FRIENDS;
using daza::standin::Answer;

class ChatDrafts : public ChatPageTest {
protected:
    void SetUp() override {
        ChatPageTest::SetUp();
        daza::standin::seed_demo_chat(server->state());
        sign_in("ali");
    }
    void type(const QString& text) { page->box->setText(text); }
    QString box() const { return page->box->text(); }
    // The status line that told of the failed send.
    QString failure_line() const {
        for (const auto& line : desk->statuses)
            if (line.second && line.first.contains(QStringLiteral("Try later."))) return line.first;
        return QString();
    }
};

}  // namespace

TEST_F(ChatDrafts, EachConversationKeepsItsOwnDraft) {
    page->_open(QStringLiteral("sara"));
    type(QStringLiteral("for sara"));
    page->_open(QStringLiteral("reza"));
    EXPECT_TRUE(box().isEmpty());
    type(QStringLiteral("for reza"));
    page->_open_room(QStringLiteral("R1"), QStringLiteral("Night radio"));
    EXPECT_TRUE(box().isEmpty());
    page->_open(QStringLiteral("Sara"));
    EXPECT_EQ(box(), QStringLiteral("for sara"));
    page->_open(QStringLiteral("reza"));
    EXPECT_EQ(box(), QStringLiteral("for reza"));
    desk->settle();
}

TEST_F(ChatDrafts, AFailedSendComesBackOnlyToItsOwnConversation) {
    struct Case {
        const char* name;
        bool switch_away;  // another conversation is opened while the send is out
    };
    for (const Case& c : {Case{"still open", false}, Case{"another one open", true}}) {
        page->_open(QStringLiteral("sara"));
        desk->settle();
        type(QStringLiteral("are you there?"));
        server->script_once(FRIENDS, Answer::json(500, {{"detail", "Try later."}}));
        server->hold(FRIENDS);
        page->_send();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server->held(FRIENDS) == 1; }, 30000)) << c.name;
        if (c.switch_away) {
            page->_open(QStringLiteral("reza"));
            type(QStringLiteral("hi reza"));
        }
        server->release_held(FRIENDS);
        desk->settle();
        if (c.switch_away) {
            // reza's box has only what was typed to reza; the line names where it failed.
            EXPECT_EQ(box(), QStringLiteral("hi reza")) << c.name;
            EXPECT_TRUE(failure_line().contains(QStringLiteral("@sara"))) << failure_line().toStdString();
            page->_open(QStringLiteral("sara"));
        } else {
            EXPECT_EQ(failure_line(), QStringLiteral("Try later.")) << c.name;
        }
        EXPECT_EQ(box(), QStringLiteral("are you there?")) << c.name;
        page->box->clear();
        desk->statuses.clear();
        desk->settle();
    }
}

TEST_F(ChatDrafts, ASignOutLeavesNoDraftPeerOrThreadAndALateSendFailureIsDropped) {
    page->take_book(daza::Json::object());
    page->_open(QStringLiteral("sara"));
    desk->settle();
    ASSERT_FALSE(column().isEmpty());
    type(QStringLiteral("ali's unsent words"));
    page->_open(QStringLiteral("reza"));
    type(QStringLiteral("meet at nine"));
    // Opening reza asked for his thread: that answer is in before the send's is held.
    desk->settle();
    // A send as ali whose failure comes back after the sign-out.
    server->script_once(FRIENDS, Answer::json(500, {{"detail", "Try later."}}));
    server->hold(FRIENDS);
    page->_send();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->held(FRIENDS) == 1; }, 30000));

    desk->client->forget();
    page->on_signed_out();
    server->release_held(FRIENDS);
    desk->settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_TRUE(box().isEmpty());
    EXPECT_TRUE(page->go->isEnabled());
    EXPECT_TRUE(page->peer.isEmpty());
    EXPECT_TRUE(page->room_id.isEmpty());
    EXPECT_TRUE(column().isEmpty());
    EXPECT_TRUE(thread().isEmpty());
    EXPECT_FALSE(page->note->text().contains(QStringLiteral("reza")));

    // sara signs in and opens the same friends: nothing of ali's comes back.
    sign_in("sara");
    page->_open(QStringLiteral("reza"));
    EXPECT_TRUE(box().isEmpty());
    page->_open(QStringLiteral("ali"));
    EXPECT_TRUE(box().isEmpty());
    desk->settle();
    for (const QString& line : thread()) EXPECT_FALSE(line.contains(QStringLiteral("meet at nine")));
}

// Leaving a group is no send: what the box holds when the leave succeeds stays, whether it
// was typed for the group left or for a friend opened while the leave was out.
TEST_F(ChatDrafts, LeavingAGroupKeepsTheTypedText) {
    struct Case {
        const char* name;
        bool friend_meanwhile;  // a friend's thread is opened while the leave is out
        QString peer_after;
    };
    for (const Case& c : {Case{"the group stays open", false, QString()}, Case{"a friend opened meanwhile", true, "sara"}}) {
        SCOPED_TRACE(c.name);
        page->_open_room(QStringLiteral("r_demo"), QStringLiteral("Velk crew"));
        type(QStringLiteral("see you all"));
        server->hold(FRIENDS);
        page->leave_btn->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server->held(FRIENDS) == 1; }, 30000));
        if (c.friend_meanwhile) {
            page->_open(QStringLiteral("sara"));
            type(QStringLiteral("hi sara"));
        }
        server->release_held(FRIENDS);
        ASSERT_TRUE(desk->settle());
        EXPECT_TRUE(page->room_id.isEmpty());
        EXPECT_EQ(page->peer, c.peer_after);
        EXPECT_EQ(box(), c.friend_meanwhile ? QStringLiteral("hi sara") : QStringLiteral("see you all"));
        // The room is gone from the column; the text is still the user's to send.
        EXPECT_FALSE(daza::test::texts_of(page->people).contains(QStringLiteral("Velk crew")));
        // Back in the demo room for the next case.
        {
            std::lock_guard<std::mutex> lock(server->state().mutex);
            for (auto& room : daza::standin::areas::area(server->state(), "chat")["rooms"])
                if (room["id"] == "r_demo") room["members"] = Json::array({"ali", "sara"});
        }
        page->peer.clear();
        page->box->clear();
    }
}

// Calls from the chat page: the Call button, and the incoming-call watch that polls after
// each book the page fetched and opens one call dialog for a call ringing for this account.
#include "call_fakes.h"
#include "page_fixture.h"

#include "chat/call_dialog.h"

#include <QPointer>

using namespace daza::test;

namespace {

// Feeds friend books to the chat page and scripts the service's replies to the call poll that
// follows, then checks which dialogs appear. A book passed to _got leads to a call_poll request. A
// reply listing a call that rings for the signed-in account opens a CallDialog as a child of the
// page, and _call_open stays true until it closes. Polls are counted from the requests the server
// received and dialogs from the page's children, so a test has to settle the desk before it checks
// either.
const char* const MEDIA = "/api/phone/chatmedia";

class CallWatch : public ChatPageTest {
protected:
    // use_fake_media also resets the shared fixtures, so nothing recorded by an earlier test
    // carries over.
    void SetUp() override {
        ChatPageTest::SetUp();
        use_fake_media();
    }
    QList<CallDialog*> dialogs() const { return page->findChildren<CallDialog*>(); }
    // Other call operations post to the same path, so the op in the body picks out the polls; a
    // body that isn't JSON counts as an empty object and is passed over.
    int polls() const {
        int n = 0;
        for (const auto& r : server->received())
            if (r.path == MEDIA && r.json().value_or(Json::object()).value("op", std::string()) == "call_poll") ++n;
        return n;
    }
    // A book taken from a job of the page, and the poll that follows it.
    void got_book() {
        page->_got(json_value(Json{{"friends", {"sara"}}}));
        desk->settle();
    }
    // Rejecting a dialog doesn't remove it from the page's children at once. Deferred deletes are
    // flushed explicitly, so that dialogs() is empty afterwards.
    void close_all() {
        for (CallDialog* d : dialogs()) d->reject();
        desk->settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// A null argument leaves its field out altogether, which is how the cases build incomplete
// entries: ring(nullptr, "ali", nullptr) gives only state and to.
Json ring(const char* from, const char* to, const char* id, const char* state = "ring") {
    Json e = Json::object();
    if (state) e["state"] = state;
    if (to) e["to"] = to;
    if (from) e["from"] = from;
    if (id) e["id"] = id;
    return e;
}

TEST_F(CallWatch, PollRepliesOpenOneDialogOnlyForACallRingingHere) {
    struct Case {
        const char* what;
        int status;
        Json body;
        bool opens;
        const char* peer;
        const char* call_id;
    };
    // The account name matches in any letter case, but the state must be exactly "ring": "ALI"
    // opens a dialog for ali, "Ring" opens none. A missing from or id doesn't stop the dialog;
    // they come through as empty strings.
    const Case cases[] = {
        {"ringing for me, other letter case", 200, Json{{"calls", Json::array({ring("sara", "ALI", "c_1")})}}, true, "sara", "c_1"},
        {"two ringing: the first", 200,
         Json{{"calls", Json::array({ring("sara", "ali", "c_1"), ring("reza", "ali", "c_2")})}}, true, "sara", "c_1"},
        {"odd entries skipped", 200, Json{{"calls", Json::array({"c_0", 5, ring("sara", "ali", "c_3")})}}, true, "sara", "c_3"},
        {"no from and no id", 200, Json{{"calls", Json::array({ring(nullptr, "ali", nullptr)})}}, true, "", ""},
        {"live, not ringing", 200, Json{{"calls", Json::array({ring("sara", "ali", "c_1", "live")})}}, false, "", ""},
        {"Ring in capitals", 200, Json{{"calls", Json::array({ring("sara", "ali", "c_1", "Ring")})}}, false, "", ""},
        {"no state", 200, Json{{"calls", Json::array({ring("sara", "ali", "c_1", nullptr)})}}, false, "", ""},
        {"ringing for someone else", 200, Json{{"calls", Json::array({ring("ali", "sara", "c_1")})}}, false, "", ""},
        {"calls not a list", 200, Json{{"calls", ring("sara", "ali", "c_1")}}, false, "", ""},
        {"status 500", 500, Json{{"calls", Json::array({ring("sara", "ali", "c_1")})}}, false, "", ""},
    };
    sign_in("ali");
    for (const Case& c : cases) {
        server->script(MEDIA, Answer::json(c.status, c.body));
        // Cleared before the book arrives, so the single status expected below is the book's own.
        desk->statuses.clear();
        got_book();
        const QList<CallDialog*> open = dialogs();
        // Has to be an ASSERT: open.first() below needs a non-empty list.
        ASSERT_EQ(open.size(), c.opens ? 1 : 0) << c.what;
        EXPECT_EQ(page->_call_open, c.opens) << c.what;
        // The poll shows nothing of its own.
        EXPECT_EQ(desk->statuses.size(), 1) << c.what;
        if (c.opens) {
            CallDialog* d = open.first();
            EXPECT_EQ(d->peer, QString::fromUtf8(c.peer)) << c.what;
            EXPECT_EQ(d->call_id, QString::fromUtf8(c.call_id)) << c.what;
            EXPECT_TRUE(d->isVisible());
            EXPECT_FALSE(d->isModal());
            EXPECT_TRUE(d->take_btn->isVisible());
            EXPECT_EQ(d->status_text(), QStringLiteral("Ringing…"));
            // A dialog left open would suppress the next case's poll.
            close_all();
            EXPECT_FALSE(page->_call_open);
        }
    }
    server->clear_scripts();
}

TEST_F(CallWatch, NoPollWhileItsDialogIsOpenAndANewOneAfterItCloses) {
    sign_in("ali");
    server->script(MEDIA, Answer::json(200, Json{{"calls", Json::array({ring("sara", "ali", "c_1")})}}));
    got_book();
    ASSERT_EQ(dialogs().size(), 1);
    EXPECT_EQ(polls(), 1);
    // With the dialog open, these two books add no request, so the count stays at 1 until
    // close_all; the next book makes it 2.
    got_book();
    got_book();
    EXPECT_EQ(polls(), 1);
    EXPECT_EQ(dialogs().size(), 1);
    close_all();
    EXPECT_TRUE(dialogs().isEmpty());
    // The service still lists the call as ringing: a new dialog opens for it.
    got_book();
    EXPECT_EQ(polls(), 2);
    EXPECT_EQ(dialogs().size(), 1);
    close_all();
}

TEST_F(CallWatch, APollAlreadyInFlightOpensNothingOnceADialogIsOpen) {
    sign_in("ali");
    Answer slow = Answer::json(200, Json{{"calls", Json::array({ring("sara", "ali", "c_1")})}});
    // The delay keeps the first reply out until the second book has sent its poll as well.
    slow.delay = std::chrono::milliseconds(300);
    server->script(MEDIA, slow);
    // _got is called directly because got_book would settle in between. Both polls leave while no
    // dialog is open, so _call_open has to be checked again when a reply arrives: two polls, one
    // dialog.
    page->_got(json_value(Json{{"friends", {"sara"}}}));
    page->_got(json_value(Json{{"friends", {"sara"}}}));
    desk->settle();
    EXPECT_EQ(polls(), 2);
    EXPECT_EQ(dialogs().size(), 1);
    close_all();
}

// A book handed to take_book starts no poll even when signed in; only the _got route does, and
// only with an account.
TEST_F(CallWatch, NoPollSignedOutOrForAnAccountSyncBook) {
    got_book();
    page->take_book(Json{{"friends", {"sara"}}});
    sign_in("ali");
    page->take_book(Json{{"friends", {"sara"}}});
    desk->settle();
    EXPECT_EQ(polls(), 0);
    EXPECT_TRUE(dialogs().isEmpty());
}

TEST_F(CallWatch, APollThatFailsShowsNothing) {
    sign_in("ali");
    // Nothing listens on this port, so the poll fails without any HTTP reply. The variable is
    // process-wide and is put back only after settling, once the request has finished.
    setenv("DAZA_BASE_OVERRIDE", ("http://127.0.0.1:" + std::to_string(standin::closed_port())).c_str(), 1);
    desk->statuses.clear();
    // Polling directly, without a book, means not even the book's status is expected.
    page->_peek_call();
    desk->settle();
    setenv("DAZA_BASE_OVERRIDE", server->origin().c_str(), 1);
    EXPECT_TRUE(desk->statuses.isEmpty());
    EXPECT_TRUE(dialogs().isEmpty());
    EXPECT_FALSE(page->_call_open);
}

TEST_F(CallWatch, CallButton) {
    QStringList shown_for;
    // Stands in for running the modal dialog, which would block the test: it notes whose call it
    // is and rejects at once.
    page->run_dialog = [&shown_for](QDialog& dialog) {
        auto* call = qobject_cast<CallDialog*>(&dialog);
        shown_for << (call ? call->peer : QStringLiteral("<not a call>"));
        dialog.reject();
        return 0;
    };
    // Signed out: the sign-in card.
    page->call_btn->click();
    EXPECT_EQ(desk->gates, 1);
    EXPECT_TRUE(shown_for.isEmpty());
    // Nothing open, then a room open: pick a friend first.
    sign_in("ali");
    page->call_btn->click();
    // An open room has no single friend to ring, so it gets the same message as having nothing
    // open.
    page->room_id = QStringLiteral("r1");
    page->call_btn->click();
    EXPECT_TRUE(shown_for.isEmpty());
    ASSERT_EQ(desk->statuses.size(), 2);
    EXPECT_EQ(desk->statuses[0], qMakePair(QStringLiteral("Pick a friend."), true));
    // A friend's thread open: a modal call dialog for that friend, gone once it closed.
    page->room_id.clear();
    page->peer = QStringLiteral("sara");
    page->call_btn->click();
    EXPECT_EQ(shown_for, QStringList{"sara"});
    desk->settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialogs().isEmpty());
    EXPECT_FALSE(page->_call_open);
}

}  // namespace

// Files and stories on the chat page against the stand-in: a file sent under the plan's
// size cap to the open friend or a typed name, the inbox painted from its reply variants
// and a row rejecting its file, and stories posted, listed and viewed.
#include "cpu_clock.h"
#include "page_fixture.h"

#include "routes_areas.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <optional>

using namespace daza::test;

namespace {

// Posting, listing and viewing a story share this path; the "op" in the body tells them apart,
// which is why bodies() can filter by it.
const char* const STORIES = "/api/phone/stories";
const char* const INBOX = "/api/files/inbox";
const char* const UPLOAD = "/api/files/send";

// Returns the bodies sent to exactly this path, or just those with the given op. A body that is
// not JSON counts as an empty object. With an op the body has to be an object, since value()
// throws on a list.
std::vector<Json> bodies(const StandIn& server, const char* path, const char* op = nullptr) {
    std::vector<Json> out;
    for (const auto& r : server.received()) {
        if (r.path != path) continue;
        const Json body = r.json().value_or(Json::object());
        if (!op || body.value("op", std::string()) == op) out.push_back(body);
    }
    return out;
}

// The server's record grows over a whole test, so callers compare a count taken before and after,
// or clear the record first. The path is compared as recorded, with its percent signs.
int count_path(const StandIn& server, const std::string& path) {
    int n = 0;
    for (const auto& r : server.received())
        if (r.path == path) ++n;
    return n;
}

class ChatFiles : public ChatPageTest {
protected:
    void SetUp() override {
        ChatPageTest::SetUp();
        standin::seed_demo_chat(server->state());
        sign_in("ali");
        // A fatal failure during set-up makes gtest skip the test body, so no test runs without a
        // directory to write in.
        ASSERT_TRUE(dir.isValid());
    }
    // A file of `size` bytes; sparse when it is large, so the boundary costs no disk.
    QString make_file(const QString& name, qint64 size, const QByteArray& head = QByteArray()) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(head);
        // A size of 0 with a head means just the head: make_file("a.txt", 0, "x") gives one byte.
        // A size below the head's length does not shorten it.
        if (size > head.size()) {
            EXPECT_TRUE(f.resize(size));
        }
        f.close();
        return path;
    }
    // Picks `path`; answers the name prompt with `typed` (no value: the user cancels).
    void choose(const QString& path, std::optional<QString> typed = std::nullopt) {
        // The path is captured by value because the hook runs later, on the click, when choose()
        // has returned. An empty path stands for a cancelled choice. The caption and filter of the
        // latest call are kept for checking.
        page->pick_file = [this, path](QWidget*, const QString& caption, const QString& filter) {
            picked_with = caption + QStringLiteral(" | ") + filter;
            return path;
        };
        // The label is recorded before the answer is decided, so a cancelled prompt still shows in
        // `asked`. Cancelling returns false and leaves `answer` untouched, which differs from
        // confirming an empty name.
        page->ask_text = [this, typed](QWidget*, const QString&, const QString& label, QString& answer) {
            asked << label;
            if (!typed) return false;
            answer = *typed;
            return true;
        };
    }
    // A failed assertion here returns from press() alone; the calling test goes on to its own
    // checks.
    void press(QPushButton* b) {
        b->click();
        ASSERT_TRUE(desk->settle(60000));
    }
    Json uploads() {
        std::lock_guard<std::mutex> lock(server->state().mutex);
        const Json& files = standin::areas::area(server->state(), "files");
        return files.contains("@uploads") ? files["@uploads"] : Json::array();
    }
    // The second member is true for an error line. With no line at all a placeholder comes back,
    // because last() must not be called on an empty list and the comparison then fails with a
    // readable text.
    QPair<QString, bool> last_status() const {
        return desk->statuses.isEmpty() ? qMakePair(QStringLiteral("<none>"), false) : desk->statuses.last();
    }
    // The stories dialog answered: its text typed, then OK (true) or Cancel.
    void answer_story(const QString& text, bool ok) {
        // The hook stays in place until it is replaced, so one call can serve several presses. It
        // fills the dialog's line edit directly and returns the result code.
        page->run_dialog = [text, ok](QDialog& dialog) {
            dialog.findChild<QLineEdit*>()->setText(text);
            return ok ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
    }

    // gtest builds a new fixture for each test, so each one gets its own directory, which is
    // removed together with the fixture.
    QTemporaryDir dir;
    QString picked_with;
    QStringList asked;
};

// ---- sending

TEST_F(ChatFiles, TheCapIsCheckedOnDiskAndExactlyTheCapIsSent) {
    struct Case {
        const char* plan;
        Json sync;
        qint64 size;
        bool sent;
    };
    // A quota of 0 means no limit here, not a cap of zero bytes.
    const Json unlimited = {{"header", {{"quota_bytes", 0}}}};
    // The limited cap is 50 MiB: 50 * 1024 * 1024 = 52,428,800 bytes. Exactly that much is sent
    // and one byte more is refused, so the comparison has to let the equal size through.
    const std::vector<Case> cases = {
        {"limited plan, one byte over", Json(), 52428801, false},
        {"limited plan, exactly the cap", Json(), 52428800, true},
        {"unlimited plan, 60 MiB", unlimited, 60 * 1024 * 1024, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plan);
        // Set in each case, also to null, so that a case does not run under the plan of the one
        // before.
        desk->client->session_set("sync", c.sync);
        desk->statuses.clear();
        const int before = count_path(*server, UPLOAD);
        page->peer = QStringLiteral("sara");
        // The cases share one file name. Opening for writing truncates the earlier file, so the
        // second case really has one byte less than the first.
        choose(make_file(QStringLiteral("big.bin"), c.size, QByteArray("head")));
        press(page->file_btn);
        // A refusal has to come before the request, so the oversized file adds nothing to the
        // count of uploads.
        EXPECT_EQ(count_path(*server, UPLOAD) - before, c.sent ? 1 : 0);
        EXPECT_EQ(last_status(), qMakePair(c.sent ? QStringLiteral("File sent") : QStringLiteral("That file is over the cap"),
                                           !c.sent));
    }
    EXPECT_EQ(picked_with, QStringLiteral("File | *.*"));
    const Json up = uploads();
    // Three files were chosen and two arrived. The first upload is the one at exactly the cap,
    // since the file over it left no entry.
    ASSERT_EQ(up.size(), 2u);
    EXPECT_EQ(up[0]["size"], 52428800);
    EXPECT_EQ(up[1]["size"], 60 * 1024 * 1024);
}

TEST_F(ChatFiles, TheRecipientIsTheOpenFriendOrTheTypedName) {
    struct Case {
        const char* what;
        QString peer, room;
        std::optional<QString> typed;
        bool prompted;
        QString to;      // the upload's recipient; empty when nothing is sent
        QString status;  // last status line; empty when none
    };
    // Cancelling the prompt is silent, while confirming an empty or malformed name answers with
    // "Which name?", the same words as the prompt's label. Those names are refused before anything
    // is sent. "nobody" is well formed, so the upload goes out and the refusal comes from the
    // service.
    const std::vector<Case> cases = {
        {"friend open", "sara", "", std::nullopt, false, "sara", "File sent"},
        {"room open: the prompt, never the room", "", "r_crew", QStringLiteral("sara"), true, "sara", "File sent"},
        {"at sign dropped", "", "", QStringLiteral("  @sara "), true, "sara", "File sent"},
        {"prompt cancelled", "", "", std::nullopt, true, "", ""},
        {"empty name confirmed", "", "", QStringLiteral(""), true, "", "Which name?"},
        {"bad characters", "", "", QStringLiteral("sa/ra"), true, "", "Which name?"},
        {"unknown user", "", "", QStringLiteral("nobody"), true, "nobody", "No such user"},
    };
    const QString path = make_file(QStringLiteral("note.txt"), 0, QByteArray("hello sara"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        desk->statuses.clear();
        // The prompts add up in this list, so it is emptied before each case; otherwise the second
        // prompted case would find two labels.
        asked.clear();
        const std::size_t before = uploads().size();
        page->peer = c.peer;
        page->room_id = c.room;
        choose(path, c.typed);
        press(page->file_btn);
        EXPECT_EQ(asked, c.prompted ? QStringList{QStringLiteral("Which name?")} : QStringList{});
        const Json up = uploads();
        if (c.to.isEmpty()) {
            EXPECT_EQ(up.size(), before);
        } else {
            ASSERT_EQ(up.size(), before + 1);
            EXPECT_EQ(up.back()["to"], c.to.toStdString());
        }
        // An empty expected status means that no line at all was written, which can be checked
        // because the lines were cleared at the start of the case. Every other expected text but
        // "File sent" must carry the error flag.
        if (c.status.isEmpty())
            EXPECT_TRUE(desk->statuses.isEmpty());
        else
            EXPECT_EQ(last_status(), qMakePair(c.status, c.status != QStringLiteral("File sent")));
    }
}

TEST_F(ChatFiles, FilesThatCannotGoAreRefusedWithoutARequest) {
    page->peer = QStringLiteral("sara");
    struct Case {
        const char* what;
        QString path;
        QString status;
    };
    // The extension is in capitals to show that the check ignores letter case.
    const QString apk = make_file(QStringLiteral("GAME.APK"), 10);
    const QString gone = make_file(QStringLiteral("gone.bin"), 10);
    // The file is removed before the button is pressed, so the picker returns a path that no
    // longer leads to a file. The page has to answer with a status line of its own and send
    // nothing.
    QFile::remove(gone);
    const std::vector<Case> cases = {
        {"android package in capitals", apk, "That file type is not sent"},
        {"deleted after the choice", gone, "That file is not a photo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        choose(c.path);
        press(page->file_btn);
        EXPECT_EQ(last_status(), qMakePair(c.status, true));
    }
    EXPECT_EQ(count_path(*server, UPLOAD), 0);

    // A cancelled choice: nothing at all.
    const int started = desk->started;
    // An empty path is how the picker reports a cancelled choice. The counter of started work is
    // compared too, because a silent request would leave no status line.
    choose(QString());
    desk->statuses.clear();
    press(page->file_btn);
    EXPECT_TRUE(desk->statuses.isEmpty());
    EXPECT_EQ(desk->started, started);
}

TEST_F(ChatFiles, RefusedAndEmptyUploadRepliesAsTheUserSeesThem) {
    page->peer = QStringLiteral("sara");
    choose(make_file(QStringLiteral("a.txt"), 0, QByteArray("x")));
    // Success is decided by the code: a 200 whose body is null still counts as sent. In a refusal
    // the "detail" is shown as it is, and without one a general sentence takes its place.
    server->script_once(UPLOAD, Answer::json(200, Json()));
    press(page->file_btn);
    EXPECT_EQ(last_status(), qMakePair(QStringLiteral("File sent"), false));
    server->script_once(UPLOAD, Answer::json(413, {{"detail", "Too large for today"}}));
    press(page->file_btn);
    EXPECT_EQ(last_status(), qMakePair(QStringLiteral("Too large for today"), true));
    server->script_once(UPLOAD, Answer::json(500, Json::object()));
    press(page->file_btn);
    EXPECT_EQ(last_status(), qMakePair(QStringLiteral("The server did not answer"), true));
}

TEST_F(ChatFiles, NotSignedInShowsTheSignInCard) {
    desk->client->session_remove("key");
    // The file does not exist, so reading it would give an error line. No work is started, and
    // each of the three buttons asks for the sign-in card once.
    choose(QStringLiteral("/nonexistent"));
    for (QPushButton* b : {page->file_btn, page->inbox_btn, page->story_btn}) press(b);
    EXPECT_EQ(desk->gates, 3);
    EXPECT_EQ(desk->started, 0);
}

TEST_F(ChatFiles, AFileSentByAliWaitsInSarasInboxUntilRejected) {
    page->peer = QStringLiteral("sara");
    choose(make_file(QStringLiteral("plan.txt"), 0, QByteArray("AB\x01")));
    press(page->file_btn);
    EXPECT_EQ(last_status(), qMakePair(QStringLiteral("File sent"), false));
    const Json up = uploads();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0]["from"], "ali");
    EXPECT_EQ(up[0]["to"], "sara");
    EXPECT_EQ(up[0]["name"], "plan.txt");
    // The three bytes A, B and 1 in hex: 41, 42 and 01. The control byte shows that the content
    // travels as bytes and not as text.
    EXPECT_EQ(up[0]["hex"], "414201");

    sign_in("sara");
    page->peer.clear();
    press(page->inbox_btn);
    EXPECT_EQ(thread(), QStringList{QStringLiteral("plan.txt · ali · Reject")});
    auto* row = qobject_cast<QPushButton*>(widgets_of(page->thread).value(0));
    ASSERT_TRUE(row);
    press(row);
    // A widget given to deleteLater stays a child of its parent until its deferred delete event is
    // handled. Sending those events now keeps the replaced row out of what thread() reads.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(thread(), QStringList{QStringLiteral("No files")});
    // The lock is held to the end of the test, so uploads(), which takes the same mutex, must not
    // be called below this line. An entry that is missing altogether also passes as empty.
    std::lock_guard<std::mutex> lock(server->state().mutex);
    EXPECT_TRUE(standin::areas::area(server->state(), "files")["sara"].empty());
}

// ---- the inbox

TEST_F(ChatFiles, TheInboxPaintsEachReplyShape) {
    const Json row = {{"id", "f1"}, {"name", "a.pdf"}, {"from", "sara"}};
    struct Case {
        const char* what;
        Answer reply;
        QStringList shown;
        bool stretch;
    };
    // Both are longer than a caption allows: a name is cut to 80 characters and a sender to 32.
    const QString long_name = QString(100, QLatin1Char('n'));
    const QString long_from = QString(40, QLatin1Char('s'));
    // An empty "files" list gives way to "items", but a "files" that is no list does not: it shows
    // "No files" even with a usable item beside it. A refusal ignores the rows it carries. "No
    // files" depends on the list being empty, not on the rows drawn, so a list of unusable entries
    // leaves the area blank.
    const std::vector<Case> cases = {
        {"empty files, items used", Answer::json(200, {{"files", Json::array()}, {"items", Json::array({row})}}),
         {"a.pdf · sara · Reject"}, true},
        {"bare array", Answer::json(200, Json::array({row})), {"a.pdf · sara · Reject"}, true},
        {"files not a list", Answer::json(200, {{"files", {{"x", 1}}}, {"items", Json::array({row})}}), {"No files"}, false},
        {"nothing waiting", Answer::json(200, {{"files", Json::array()}}), {"No files"}, false},
        {"refused with detail", Answer::json(404, {{"detail", "Inbox is closed"}, {"files", Json::array({row})}}),
         {"Inbox is closed"}, false},
        {"refused silently", Answer::json(500, Json::object()), {"No files"}, false},
        {"captions cut and filled",
         Answer::json(200, {{"files",
                             {{{"id", "1"}, {"name", long_name.toStdString()}, {"from", long_from.toStdString()}},
                              {{"id", "2"}, {"from", "ali"}},
                              {{"id", "3"}, {"name", "x & y"}},
                              "not a row"}}}),
         {QString(80, QLatin1Char('n')) + " · " + QString(32, QLatin1Char('s')) + " · Reject",
          "file.bin · ali · Reject", "x & y ·  · Reject"},
         true},
        {"only rows that are not dictionaries", Answer::json(200, {{"files", {1, "two"}}}), {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server->script_once(INBOX, c.reply);
        press(page->inbox_btn);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(thread(), c.shown);
    }
}

TEST_F(ChatFiles, ARejectedIdTravelsAsOneSegment) {
    // The second row has no id on purpose. It is still drawn and still has a Reject button, which
    // the last step of the test presses.
    server->script(INBOX, Answer::json(200, {{"files",
                                              {{{"id", "a/b?c"}, {"name", "odd"}, {"from", "sara"}},
                                               {{"name", "no id"}, {"from", "sara"}}}}}));
    press(page->inbox_btn);
    const QList<QWidget*> rows = widgets_of(page->thread);
    ASSERT_EQ(rows.size(), 2);
    press(qobject_cast<QPushButton*>(rows[0]));
    // The slash and the question mark are percent-encoded. Left as they are, the slash would add a
    // path segment and the question mark would start a query, so the request would go to another
    // address.
    EXPECT_EQ(count_path(*server, "/api/files/a%2Fb%3Fc/reject"), 1);
    // The stand-in has no such file: its refusal shows, and the list stays.
    EXPECT_EQ(last_status(), qMakePair(QStringLiteral("No such file."), true));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(thread().size(), 2);
    // A row without id still asks the service, with the empty id.
    press(qobject_cast<QPushButton*>(widgets_of(page->thread)[1]));
    // The empty id leaves nothing between the two slashes.
    EXPECT_EQ(count_path(*server, "/api/files//reject"), 1);
}

TEST_F(ChatFiles, AnInboxReadThatCannotReachTheServiceLeavesTheArea) {
    page->peer = QStringLiteral("sara");
    // Paints the conversation first, so there is a known content to compare with after the failed
    // read.
    page->_render_thread();
    const QStringList before = thread();
    // These bytes are no HTTP reply, so the read fails without a status code. That differs from a
    // refusal with a code, which does repaint the area with its detail or "No files".
    server->script_once(INBOX, Answer::raw_bytes("garbage"));
    press(page->inbox_btn);
    EXPECT_TRUE(last_status().second);
    EXPECT_EQ(thread(), before);
}

// ---- stories

TEST_F(ChatFiles, StoryCaptionsAndListShapes) {
    const QString long_text = QString(150, QLatin1Char('t'));
    const QString long_id = QStringLiteral("abcdefghijklmnop");
    struct Case {
        const char* what;
        int code;
        Json body;
        QStringList shown;
    };
    // The caption joins author and text, and falls back to the id, cut to 12 characters, when both
    // are missing. The limit of 80 covers the whole caption: "ali · " takes 6 characters, which
    // leaves 74 of the 150 letters. An empty "stories" list gives way to "items", where the bare 5
    // is skipped.
    const std::vector<Case> cases = {
        {"author and text", 200, {{"stories", {{{"id", "1"}, {"by", "ali"}, {"text", "hi there"}}}}}, {"ali · hi there"}},
        {"author alone", 200, {{"stories", {{{"id", "1"}, {"by", "ali"}}}}}, {"ali"}},
        {"text alone", 200, {{"stories", {{{"id", "1"}, {"text", "hello"}}}}}, {"hello"}},
        {"id alone", 200, {{"stories", {{{"id", long_id.toStdString()}}}}}, {"abcdefghijkl"}},
        {"nothing at all", 200, {{"stories", Json::array({Json::object()})}}, {""}},
        {"long caption cut to 80", 200, {{"stories", {{{"id", "1"}, {"by", "ali"}, {"text", long_text.toStdString()}}}}},
         {"ali · " + QString(74, QLatin1Char('t'))}},
        {"stories empty, items used", 200,
         {{"stories", Json::array()}, {"items", {{{"by", "sara"}, {"text", "a"}}, 5, {{"by", "ali"}, {"text", "b"}}}}},
         {"sara · a", "ali · b"}},
        {"refused with detail", 403, {{"detail", "Stories are off"}, {"stories", {{{"by", "x"}}}}}, {"Stories are off"}},
        {"refused silently", 403, Json::object(), {"No stories"}},
        {"stories not a list", 200, {{"stories", "x"}}, {"No stories"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Called directly with a code and a body, so the shapes are tested without a request.
        page->_show_stories(c.code, c.body);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(thread(), c.shown);
    }
}

TEST_F(ChatFiles, TheStoryDialogPostsOnlyAnAcceptedText) {
    struct Case {
        const char* what;
        QString typed;
        bool ok;
        std::optional<std::string> put;
    };
    const QString long_text = QString(150, QChar(0x0633));
    // Blanks are stripped before the cut to 120. Cutting first would spend two places on the
    // leading blanks and leave 118 letters. The letter takes two bytes in UTF-8, so the limit
    // counts characters and not bytes.
    const std::vector<Case> cases = {
        {"cancel with text", QStringLiteral("not this"), false, std::nullopt},
        {"ok with blanks", QStringLiteral("   "), true, std::nullopt},
        {"ok with 150 letters", QStringLiteral("  ") + long_text + QStringLiteral(" "), true,
         QString(120, QChar(0x0633)).toStdString()},
        {"ok with a story", QStringLiteral(" hi there "), true, std::string("hi there")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t puts = bodies(*server, STORIES, "put").size();
        const std::size_t lists = bodies(*server, STORIES, "list").size();
        answer_story(c.typed, c.ok);
        press(page->story_btn);
        const auto now = bodies(*server, STORIES, "put");
        // A blank text that was confirmed is treated like a cancelled dialog: nothing is posted.
        ASSERT_EQ(now.size(), puts + (c.put ? 1 : 0));
        if (c.put) {
            EXPECT_EQ(now.back()["kind"], "text");
            EXPECT_EQ(now.back()["text"], *c.put);
        }
        // The stories are listed once per press in each of these cases, whether or not something
        // was posted, so cancelling the dialog is also the way to just look at them.
        EXPECT_EQ(bodies(*server, STORIES, "list").size(), lists + 1);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(thread().value(thread().size() - 1), QStringLiteral("ali · hi there"));
}

TEST_F(ChatFiles, ARefusedStoryShowsTheErrorAndListsNothing) {
    // Puts "No files" in the area as a marker. It still being there at the end shows that a
    // refused post did not repaint the area.
    page->_show_inbox(200, Json::object());
    for (const Answer& refusal :
         {Answer::json(422, {{"detail", "Too many stories"}}), Answer::json(500, Json::object())}) {
        server->script_once(STORIES, refusal);
        answer_story(QStringLiteral("hello"), true);
        press(page->story_btn);
    }
    // The status lines are not cleared between the two presses, so both refusals are found here in
    // their order.
    ASSERT_EQ(desk->statuses.size(), 2);
    EXPECT_EQ(desk->statuses[0], qMakePair(QStringLiteral("Too many stories"), true));
    EXPECT_EQ(desk->statuses[1], qMakePair(QStringLiteral("The server did not answer"), true));
    // A refused post ends the chain. The list is requested after a post that went through or when
    // nothing was posted, not after a failure.
    EXPECT_TRUE(bodies(*server, STORIES, "list").empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(thread(), QStringList{QStringLiteral("No files")});
}

TEST_F(ChatFiles, ViewingAStoryIsSavedOnlyWhenTheServiceTakesIt) {
    answer_story(QStringLiteral("hi there"), true);
    press(page->story_btn);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // sara's older story first, then ali's new one, in the service's order.
    ASSERT_EQ(thread(), (QStringList{QStringLiteral("sara · Back from the mountains, photos soon."),
                                     QStringLiteral("ali · hi there")}));
    press(qobject_cast<QPushButton*>(widgets_of(page->thread)[1]));
    EXPECT_EQ(last_status(), qMakePair(QStringLiteral("Saved"), false));
    const Json view = bodies(*server, STORIES, "view").back();
    EXPECT_EQ(view["by"], "ali");
    // The service sets the story's time when it is posted; the view sends back the one that came
    // with the list.
    EXPECT_TRUE(view["at"].is_number() && view["at"].get<std::int64_t>() > 0);

    // A story the service no longer knows: its refusal, in the error colour.
    page->_show_stories(200, {{"stories", {{{"id", "s_gone"}, {"by", "sara"}, {"text", "old"}},
                                           {{"by", "sara"}, {"text", "no id"}}}}});
    const int views = static_cast<int>(bodies(*server, STORIES, "view").size());
    // The same pointers serve both presses below. That works because a refused view leaves the
    // rows in place instead of rebuilding them.
    QList<QWidget*> rows = widgets_of(page->thread);
    press(qobject_cast<QPushButton*>(rows[0]));
    EXPECT_EQ(last_status(), qMakePair(QStringLiteral("No such story"), true));
    const Json gone = bodies(*server, STORIES, "view").back();
    EXPECT_EQ(gone["id"], "s_gone");
    // The row came without a time, and the request then carries 0 rather than leaving the key out.
    EXPECT_EQ(gone["at"], 0);
    EXPECT_EQ(gone["by"], "sara");
    press(qobject_cast<QPushButton*>(rows[1]));
    // The count rises by one for two presses: the row without an id sends nothing. This is unlike
    // the inbox, where a row without an id still asks the service.
    EXPECT_EQ(static_cast<int>(bodies(*server, STORIES, "view").size()), views + 1);
}

TEST_F(ChatFiles, TheNextConversationRefreshTakesTheAreaBack) {
    page->peer = QStringLiteral("sara");
    // Cancelling still lists the stories, so the area holds that listing when the refresh begins.
    answer_story(QString(), false);
    press(page->story_btn);
    page->refresh_friends();
    ASSERT_TRUE(desk->settle());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QString& line : thread()) EXPECT_FALSE(line.contains(QStringLiteral("No stories")));
    // Needed beside the loop above, which would also pass on an area with no lines at all.
    EXPECT_FALSE(thread().isEmpty());
}

}  // namespace

namespace {

// Long lists of the inbox and the stories: every row is reachable by scrolling and the last
// one acts like the first; the UI thread gets the rows ready, so their number costs it little.
class LongListings : public ChatFiles {};

TEST_F(LongListings, TheLastInboxItemAndStoryAreReachableAndAct) {
    struct Case {
        const char* what;
        const char* path;
        // A pointer to a member lets one loop press either button; it is applied to the page at
        // the time of the click.
        QPushButton* ChatPage::*button;
        int rows;
    };
    const Case cases[] = {
        {"inbox, 250", INBOX, &ChatPage::inbox_btn, 250},
        {"stories, 250", STORIES, &ChatPage::story_btn, 250},
        {"inbox, 100,000", INBOX, &ChatPage::inbox_btn, 100000},
        {"stories, 100,000", STORIES, &ChatPage::story_btn, 100000},
    };
    // The dialog is cancelled, so the story button posts nothing and its first request is the
    // list. A post would use up the scripted reply before the list could get it.
    answer_story(QString(), false);
    activate();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built as a std::string so that the characters are compared and not the two pointers.
        const bool story = std::string(c.path) == STORIES;
        // Short rows: 100,000 of them stay within the reply's byte cap.
        Json rows = Json::array();
        for (int i = 0; i < c.rows; ++i) {
            if (story)
                rows.push_back({{"id", "s" + std::to_string(i)}, {"at", 1000 + i}});
            else
                rows.push_back({{"id", "f" + std::to_string(i)}, {"name", "n" + std::to_string(i)}});
        }
        server->script_once(c.path, Answer::json(200, {{story ? "stories" : "files", rows}}));
        // Started after the rows and the reply are built, so that the test's own work on 100,000
        // entries is not charged to the page.
        CpuClock ui;
        press(page.get()->*c.button);
        const long long took = ui.elapsed();
        // The count covers the whole list.
        EXPECT_EQ(page->listing_rows->count(), c.rows);
        // Reading 100,000 rows and building 200 of them on the UI thread took over a second.
        EXPECT_LT(took, 1500);

        const int last = c.rows - 1;
        // The last row is looked up after scrolling to it, because a row widget may not exist
        // before it comes into view.
        QWidget* row = scroll_to_row(page->thread_scroll, page->listing_rows, last);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->isVisible());
        // A story without author or text is named by its id.
        const QString want = story ? QStringLiteral("s%1").arg(last) : QStringLiteral("n%1 ·  · Reject").arg(last);
        EXPECT_EQ(shown(row), want);
        // Drops the list request and the earlier cases' requests, so that exactly one view or
        // reject is expected below.
        server->clear_received();
        press(qobject_cast<QPushButton*>(row));
        if (story) {
            const std::vector<Json> views = bodies(*server, STORIES, "view");
            ASSERT_EQ(views.size(), 1u);
            EXPECT_EQ(views[0]["id"], "s" + std::to_string(last));
            // The time has to belong to the same row as the id: for 250 rows the last one is 249,
            // and its time is 1249.
            EXPECT_EQ(views[0]["at"], 1000 + last);
        } else {
            EXPECT_EQ(count_path(*server, "/api/files/f" + std::to_string(last) + "/reject"), 1);
        }
    }
}

}  // namespace

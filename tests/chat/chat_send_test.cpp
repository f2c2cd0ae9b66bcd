// What leaves the chat page, as the stand-in receives it: messages and room commands,
// group rooms created and left, photos and stickers; and two accounts seeing each other's
// messages through the same stand-in.
#include "page_fixture.h"

#include "chat/stickers.h"
#include "support/picture_bomb.h"

#include <QBuffer>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QStyle>
#include <QDialogButtonBox>
#include <QFile>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace daza::test;

namespace {

// Photo uploads go to this path with op "put", while the message that names the stored photo goes
// to FRIENDS, so the two requests of one photo are looked up separately.
const char* const MEDIA = "/api/phone/chatmedia";

// The bodies of the requests to a path whose "op" is one of `ops`, oldest first.
std::vector<Json> bodies(const StandIn& server, const char* path, std::initializer_list<const char*> ops) {
    std::vector<Json> out;
    for (const auto& r : server.received()) {
        if (r.path != path) continue;
        // A body that is not JSON counts as an empty object. Its op then falls back to the empty
        // string, which matches none of the wanted ops, so the request is skipped.
        const Json body = r.json().value_or(Json::object());
        // The ops are checked inside the loop over the requests, so bodies with different ops stay
        // in the order they arrived.
        for (const char* op : ops)
            if (body.value("op", std::string()) == op) out.push_back(body);
    }
    return out;
}

// The field names of a body after the identity fields.
std::vector<std::string> fields_after_identity(const Json& body) {
    // The order of the names is kept as the body holds it and not sorted, so comparing with a list
    // such as op, id, text, cid also pins the order in which the page writes its fields. The four
    // identity fields are dropped wherever they stand.
    std::vector<std::string> names;
    for (auto it = body.begin(); it != body.end(); ++it)
        if (it.key() != "mark" && it.key() != "mid" && it.key() != "client" && it.key() != "key") names.push_back(it.key());
    return names;
}

// The type is tested first because get<std::string>() throws on a value that is not a string.
// After that, exactly 24 lowercase hex digits are accepted.
bool is_cid(const Json& v) {
    return v.is_string() &&
           QRegularExpression(QStringLiteral("^[0-9a-f]{24}$")).match(QString::fromStdString(v.get<std::string>())).hasMatch();
}

// Each test starts with the demo chat seeded and ali signed in. The tests drive the page through
// its widgets or fields, wait for desk->settle(), then read three things: what the server
// received, the statuses on the desk and what the widgets show.
class ChatSend : public ChatPageTest {
protected:
    void SetUp() override {
        ChatPageTest::SetUp();
        standin::seed_demo_chat(server->state());
        sign_in("ali");
    }
    // ASSERT_TRUE in a helper leaves only the helper: when settling fails the test is marked
    // failed, but the calling test goes on with its next line.
    void send_typed(const QString& text) {
        page->box->setText(text);
        page->go->click();
        ASSERT_TRUE(desk->settle());
    }
    // Room lines and direct messages are told apart by op alone. Both helpers read the server's
    // whole record again on each call, so a test that counts per step clears the record first with
    // clear_received().
    std::vector<Json> said() const { return bodies(*server, FRIENDS, {"say", "cmd"}); }
    std::vector<Json> messages() const { return bodies(*server, FRIENDS, {"msg"}); }
};

// QString(n, c) repeats a single UTF-16 unit, which cannot hold a character such as the emoji
// below; this repeats a whole string instead.
QString repeat(const QString& piece, int times) {
    QString out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

}  // namespace

// ---- messages and commands ----------------------------------------------------------------

TEST_F(ChatSend, RoomTextsGoOutAsSayOrCommandWithTheirLimits) {
    // One character to the reader, but two UTF-16 units in a QString. That difference is what the
    // long talk case measures.
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    struct Case {
        const char* name;
        QString typed;
        const char* op;
        QString text;
    };
    // The long command is a slash and 599 letters, 600 characters, and is cut to 500 with the
    // slash counted. The long talk is 2500 pairs, 5000 code points, and is cut to 2000 pairs,
    // which is 4000 code points but 6000 UTF-16 units. The limit therefore counts code points;
    // counting units would cut the text much earlier and could split an emoji in half.
    const Case cases[] = {
        {"blanks around", "  hello  ", "say", "hello"},
        {"slash command", "/help", "cmd", "/help"},
        {"blanks before the slash", "   /who", "cmd", "/who"},
        {"long command", "/" + QString(599, 'c'), "cmd", "/" + QString(499, 'c')},
        {"long talk with emoji", repeat("a" + smile, 2500), "say", repeat("a" + smile, 2000)},
    };
    page->_open_room(QStringLiteral("r_demo"), QStringLiteral("Velk crew"));
    for (const Case& c : cases) {
        // Without this the lines of the earlier cases would still be counted, and the check for
        // exactly one sent line would fail from the second case on.
        server->clear_received();
        send_typed(c.typed);
        const std::vector<Json> sent = said();
        ASSERT_EQ(sent.size(), 1u) << c.name;
        EXPECT_EQ(sent[0]["op"], c.op) << c.name;
        EXPECT_EQ(QString::fromStdString(sent[0]["text"].get<std::string>()), c.text) << c.name;
        EXPECT_EQ(sent[0]["id"], "r_demo") << c.name;
        EXPECT_TRUE(is_cid(sent[0]["cid"])) << c.name;
        // The whole list is compared, so an extra field, a missing one or a changed order fails
        // here.
        EXPECT_EQ(fields_after_identity(sent[0]), (std::vector<std::string>{"op", "id", "text", "cid"})) << c.name;
        EXPECT_TRUE(page->box->text().isEmpty()) << c.name;
        EXPECT_TRUE(page->go->isEnabled()) << c.name;
        EXPECT_EQ(desk->statuses.last(), qMakePair(QStringLiteral("Chat synced"), false)) << c.name;
    }
    // The lines come back in the room through the fresh book.
    EXPECT_TRUE(texts_of(page->thread).contains(QStringLiteral("ali: hello")));
}

// The slash makes a command only in a room. In a thread with a friend the same text goes out with
// op "msg", trimmed but otherwise unchanged.
TEST_F(ChatSend, AFriendGetsSlashTextsAsOrdinaryMessages) {
    page->_open(QStringLiteral("sara"));
    ASSERT_TRUE(desk->settle());
    server->clear_received();
    page->box->setText(QStringLiteral(" /x "));
    // The Return key is used here in place of the button, so both ways of sending are covered
    // across the tests.
    QTest::keyClick(page->box, Qt::Key_Return);
    ASSERT_TRUE(desk->settle());
    const std::vector<Json> sent = messages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["text"], "/x");
    EXPECT_EQ(sent[0]["peer"], "sara");
    // The receiver is named twice in a direct message, in peer and in username; neither holds the
    // sender.
    EXPECT_EQ(sent[0]["username"], "sara");
    EXPECT_TRUE(said().empty());
    // Then the thread with sara is fetched, and the message shows on the own side.
    EXPECT_EQ(bodies(*server, FRIENDS, {"list"}).back().value("peer", std::string()), "sara");
    EXPECT_EQ(texts_of(page->thread).last(), QStringLiteral("/x"));
}

TEST_F(ChatSend, NothingIsSentWithoutTextConversationOrSignIn) {
    struct Case {
        const char* name;
        bool signed_in;
        QString peer;
        QString typed;
        // How often the page has to ask for a sign-in. It is 1 only when there is both text and an
        // open conversation: the blank box and the missing conversation end the send before the
        // sign-in is looked at.
        int gates;
    };
    // The signed-in cases have to come first. The loop takes the session away for a signed-out
    // case and does not put it back, so a signed-in case further down would run signed out.
    const Case cases[] = {
        {"blank box", true, "sara", "    ", 0},
        {"nothing open", true, "", "hello", 0},
        {"signed out", false, "sara", "hello", 1},
        {"signed out, blank box", false, "sara", "", 0},
        {"signed out, nothing open", false, "", "hello", 0},
    };
    for (const Case& c : cases) {
        if (!c.signed_in) {
            desk->client->session_remove("key");
            desk->client->session_remove("username");
        }
        desk->gates = 0;
        // The fields are set directly because opening a thread with _open() would start requests
        // of its own, and the check below wants none started at all.
        page->peer = c.peer;
        page->room_id.clear();
        page->box->setText(c.typed);
        page->_send();
        // This counter is not reset between the cases, unlike gates, so it also shows that no
        // earlier case started anything.
        EXPECT_EQ(desk->started, 0) << c.name;
        EXPECT_EQ(desk->gates, c.gates) << c.name;
        EXPECT_EQ(page->box->text(), c.typed) << c.name;
    }
}

TEST_F(ChatSend, ASendGoesWhereItWasTypedAndEachCarriesItsOwnId) {
    page->peer = QStringLiteral("sara");
    page->box->setText(QStringLiteral("for sara"));
    QTest::keyClick(page->box, Qt::Key_Return);
    // The send is still under way here, as nothing has been settled yet; the button stays disabled
    // until the answer is in.
    EXPECT_FALSE(page->go->isEnabled());
    // The conversation changes between the key press and the answer. The message must still reach
    // sara, so the target has to be fixed when the send starts and not read again later.
    page->_open_room(QStringLiteral("r_demo"), QStringLiteral("Velk crew"));
    ASSERT_TRUE(desk->settle());
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0]["peer"], "sara");
    EXPECT_TRUE(said().empty());

    // The same text twice in the same room must give two different ids, so the id belongs to the
    // send and cannot be derived from the text.
    send_typed(QStringLiteral("same"));
    send_typed(QStringLiteral("same"));
    ASSERT_EQ(said().size(), 2u);
    EXPECT_NE(said()[0]["cid"], said()[1]["cid"]);
}

TEST_F(ChatSend, AFailedSendPutsTheTextBackAndADeliveredOneClearsTheBox) {
    struct Case {
        const char* name;
        QString room;  // empty: the thread with sara
        // Prepares the server's answers just before the send. It is a plain function pointer, so
        // the lambdas in the table cannot capture anything.
        void (*before)(StandIn&);
        QString status;
        QString box_after;
    };
    // The first case scripts nothing: the server's own refusal supplies the status. An answer 500
    // with an empty body gives a different text in a room than in a direct thread, so both are
    // listed.
    const Case cases[] = {
        {"room the user is not in", "r_elsewhere", [](StandIn&) {}, "You are not in this room.", "hi"},
        {"room send refused without a reason", "r_demo",
         [](StandIn& s) { s.script_once(FRIENDS, Answer::json(500, Json::object())); }, "The server did not answer",
         "hi"},
        {"direct send refused", "", [](StandIn& s) { s.script_once(FRIENDS, Answer::json(500, Json::object())); },
         "The message stayed here (500).", "hi"},
        // The message is on the service: sending the text again would send it twice.
        {"delivered, but the fresh book does not come", "r_demo",
         [](StandIn& s) {
             // Two answers in a row: the first accepts the line, the second fails the fetch of the
             // book that follows it. The status is then an error although the box has to stay
             // empty.
             s.script_once(FRIENDS, Answer::json(200, Json{{"ok", true}}));
             s.script_once(FRIENDS, Answer::json(500, Json::object()));
         },
         "Chat did not open (500).", ""},
    };
    for (const Case& c : cases) {
        if (c.room.isEmpty()) {
            page->_open(QStringLiteral("sara"));
        } else {
            page->_open_room(c.room, QStringLiteral("Room"));
        }
        // The requests made by opening the conversation have to be finished before an answer is
        // scripted, or one of them could use up the answer meant for the send.
        ASSERT_TRUE(desk->settle());
        server->clear_received();
        c.before(*server);
        send_typed(QStringLiteral("  hi "));
        // The sum covers both kinds of conversation: one request went out, either as a room line
        // or as a direct message, and the failure did not cause a second try.
        EXPECT_EQ(said().size() + messages().size(), 1u) << c.name;
        EXPECT_EQ(desk->statuses.last(), qMakePair(c.status, true)) << c.name;
        // What comes back is the trimmed text: "  hi " was typed and "hi" is expected.
        EXPECT_EQ(page->box->text(), c.box_after) << c.name;
        EXPECT_TRUE(page->go->isEnabled()) << c.name;
        // An answer that was scripted but not used must not reach the next case.
        server->clear_scripts();
    }
}

TEST_F(ChatSend, AFailedSendKeepsWhatWasTypedMeanwhileBehindIt) {
    page->_open_room(QStringLiteral("r_demo"), QStringLiteral("Velk crew"));
    Answer slow = Answer::json(500, Json{{"detail", "Try again later."}});
    // The delay keeps the refusal away long enough for the second text to be typed while the first
    // send is still open.
    slow.delay = std::chrono::milliseconds(300);
    server->script_once(FRIENDS, slow);
    page->box->setText(QStringLiteral("first"));
    page->go->click();
    // The box is emptied at the click and not when the answer comes, which leaves it free for new
    // text in the meantime.
    EXPECT_TRUE(page->box->text().isEmpty());
    page->box->setText(QStringLiteral("second"));
    ASSERT_TRUE(desk->settle());
    // The failed text goes in front and the newer text follows after one space, so neither is lost
    // and the order of typing is kept.
    EXPECT_EQ(page->box->text(), QStringLiteral("first second"));
    EXPECT_EQ(desk->statuses.last(), qMakePair(QStringLiteral("Try again later."), true));
}

TEST_F(ChatSend, WithTheServiceStoppedTheTextComesBack) {
    page->_open_room(QStringLiteral("r_demo"), QStringLiteral("Velk crew"));
    ASSERT_TRUE(desk->settle());
    // The room was opened and settled before the stop, so the send is the first request to meet a
    // dead service.
    server->stop();
    send_typed(QStringLiteral("still here"));
    EXPECT_EQ(page->box->text(), QStringLiteral("still here"));
    EXPECT_EQ(desk->statuses.last(), qMakePair(t("net_down"), true));
    EXPECT_TRUE(page->go->isEnabled());

    page->_open(QStringLiteral("sara"));
    // settle() is expected to succeed even with the service stopped: it tells that the requests
    // have ended, not that they were answered.
    ASSERT_TRUE(desk->settle());
    page->box->clear();
    send_typed(QStringLiteral("for sara"));
    EXPECT_EQ(page->box->text(), QStringLiteral("for sara"));
    EXPECT_EQ(desk->statuses.last(), qMakePair(t("net_down"), true));
}

// ---- group rooms -------------------------------------------------------------------------

namespace {

// The defaults describe a private group confirmed with OK, so a test may give just the name and
// the members.
struct RoomForm {
    QString name;
    QString members;
    bool open = false;
    bool accept = true;
};

// Answers the group dialog with the form, and counts the dialogs shown.
void answer_rooms(ChatPage& page, const RoomForm& form, int* shown) {
    // The form is captured by value because the hook runs after this function has returned and
    // callers pass temporaries. The counter is captured as a pointer and has to outlive the clicks
    // that open the dialog.
    page.run_dialog = [form, shown](QDialog& dialog) {
        ++*shown;
        // The two fields are told apart only by their order in the dialog; the checks on their
        // hints catch a swap before the wrong text is judged elsewhere.
        const QList<QLineEdit*> edits = dialog.findChildren<QLineEdit*>();
        EXPECT_EQ(edits.size(), 2);
        EXPECT_EQ(edits[0]->placeholderText(), QStringLiteral("Group name"));
        EXPECT_EQ(edits[1]->placeholderText(), QStringLiteral("Members, separated by commas"));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Group"));
        edits[0]->setText(form.name);
        edits[1]->setText(form.members);
        dialog.findChild<QCheckBox*>()->setChecked(form.open);
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        // The dialog's real button is clicked, so its own accept or reject handling runs, and the
        // result is handed back as a modal run of the dialog would return it.
        buttons->button(form.accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        return dialog.result();
    };
}

}  // namespace

// The group and story dialogs show each field's whole hint in both languages: the dialog is
// as wide as its fields need, and a field narrower than its hint shows it cut short.
TEST_F(ChatSend, DialogFieldsShowTheirWholeHint) {
    struct Case {
        const char* what;
        // A pointer to member lets the table name the button once, while the button itself is
        // looked up on the page when the case runs.
        QPushButton* ChatPage::*button;
    };
    const Case cases[] = {{"group", &ChatPage::room_btn}, {"story", &ChatPage::story_btn}};
    for (const char* code : {"en", "fa"}) {
        set_lang(QString::fromLatin1(code));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(code) + " " + c.what);
            int fields = 0;
            page->run_dialog = [&fields](QDialog& dialog) {
                // Nothing runs an event loop for this dialog, so it is shown, sized and laid out
                // by hand; before that the widths of the fields would not be the final ones.
                dialog.show();
                dialog.adjustSize();
                dialog.layout()->activate();
                for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
                    ++fields;
                    const QString hint = edit->placeholderText();
                    // Where a line edit draws its hint: inside its frame and two-pixel margins.
                    const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
                    // With a field 200 px wide, a 2 px frame and no text margins, 200 - 4 - 4
                    // leaves 192 px for the hint.
                    const int room = edit->width() - 2 * frame - 2 * 2 - edit->textMargins().left() -
                                     edit->textMargins().right();
                    // elidedText() gives the string back unchanged only when it fits the width, so
                    // comparing it with the hint is the test for being cut short.
                    EXPECT_EQ(edit->fontMetrics().elidedText(hint, Qt::ElideRight, room), hint)
                        << hint.toStdString() << " in " << room << " px";
                }
                return int(QDialog::Rejected);
            };
            (page.get()->*(c.button))->click();
            ASSERT_TRUE(desk->settle());
            // Guards against passing for nothing: if the dialog did not open or had no fields, the
            // checks inside the hook would not have run at all.
            EXPECT_GT(fields, 0);
        }
    }
    // The language is set for more than this page and other checks compare English texts, so it is
    // put back.
    set_lang(QStringLiteral("en"));
}

TEST_F(ChatSend, GroupCreationSendsTheCleanedForm) {
    const QString fifty = QString(50, 'T');
    struct Case {
        const char* name;
        RoomForm form;
        bool sent;
        // Compared only for the cases that are sent; the refused ones leave it empty.
        Json want;
    };
    // In the first case both the Latin and the Arabic comma separate names, the @ and the blanks
    // are removed, the empty entry is dropped and so is "bad!name". The second shows that a
    // repeated name is kept and that 50 letters are cut to 40. The length rule applies after
    // trimming: " ab " leaves two characters and passes, while four blanks leave none and are
    // refused.
    const Case cases[] = {
        {"members cleaned", {"Team2", QString::fromUtf8(u8"@ali، sara , , bad!name"), true},
         true, {{"title", "Team2"}, {"members", {"ali", "sara"}}, {"public", "1"}, {"category", ""}}},
        {"long name cut", {fifty, "sara,sara"}, true,
         {{"title", std::string(40, 'T')}, {"members", {"sara", "sara"}}, {"public", "0"}, {"category", ""}}},
        {"two characters", {" ab ", ""}, true,
         {{"title", "ab"}, {"members", Json::array()}, {"public", "0"}, {"category", ""}}},
        {"one character", {"x", "sara"}, false, {}},
        {"blanks only", {"    ", "sara"}, false, {}},
        {"cancelled", {"Team3", "sara", false, false}, false, {}},
    };
    for (const Case& c : cases) {
        server->clear_received();
        desk->statuses.clear();
        int shown = 0;
        answer_rooms(*page, c.form, &shown);
        page->room_btn->click();
        ASSERT_TRUE(desk->settle());
        EXPECT_EQ(shown, 1) << c.name;
        const std::vector<Json> made = bodies(*server, FRIENDS, {"create"});
        // Two ways of not sending are told apart: a form confirmed with too short a name gives an
        // error status, a cancelled form gives no status at all.
        if (!c.sent) {
            EXPECT_TRUE(made.empty()) << c.name;
            if (c.form.accept)
                EXPECT_EQ(desk->statuses.value(0), qMakePair(QStringLiteral("The group name is too short"), true))
                    << c.name;
            else
                EXPECT_TRUE(desk->statuses.isEmpty()) << c.name;
            continue;
        }
        ASSERT_EQ(made.size(), 1u) << c.name;
        Json body = made[0];
        EXPECT_EQ(fields_after_identity(body), (std::vector<std::string>{"op", "title", "members", "public", "category"}))
            << c.name;
        for (const char* f : {"title", "members", "public", "category"}) EXPECT_EQ(body[f], c.want[f]) << c.name << f;
        EXPECT_EQ(desk->statuses.last(), qMakePair(QStringLiteral("Chat synced"), false)) << c.name;
    }
    // The new rooms show in the column through the book, none of them opened.
    EXPECT_TRUE(texts_of(page->people).contains(QStringLiteral("Team2")));
    // Creating a group leaves the user where they were; the room has to be picked from the column
    // to be opened.
    EXPECT_TRUE(page->room_id.isEmpty());
}

TEST_F(ChatSend, GroupButtonSignedOutOpensTheCardOnly) {
    desk->client->session_remove("key");
    int shown = 0;
    answer_rooms(*page, {"Team2", "sara"}, &shown);
    page->room_btn->click();
    // The sign-in comes before the dialog, so nobody fills in a form that cannot be sent.
    EXPECT_EQ(desk->gates, 1);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(desk->started, 0);
}

TEST_F(ChatSend, LeavingTheOpenRoom) {
    // Nothing open, or signed out: nothing at all.
    page->leave_btn->click();
    EXPECT_EQ(desk->started, 0);
    // Set directly, without _open_room(), so that no request is started and the counter can still
    // be compared with 0.
    page->room_id = QStringLiteral("r_demo");
    desk->client->session_remove("key");
    page->leave_btn->click();
    EXPECT_EQ(desk->started, 0);
    // Leaving while signed out is silent, unlike creating a group, which asks for a sign-in.
    EXPECT_EQ(desk->gates, 0);
    sign_in("ali");

    // A refused leave keeps the room open.
    page->room_id = QStringLiteral("r_none");
    page->leave_btn->click();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(desk->statuses.last(), qMakePair(QStringLiteral("You are not in this room."), true));
    EXPECT_EQ(page->room_id, QStringLiteral("r_none"));

    // A leave that succeeds closes whatever room is open by then.
    page->_open_room(QStringLiteral("r_demo"), QStringLiteral("Velk crew"));
    // The refused leave of r_none above is in the server's record too and would make the count
    // below two.
    server->clear_received();
    page->leave_btn->click();
    // The open room changes while the leave is under way. The request still names r_demo, the room
    // at the time of the click, but the success closes r_other, the room open when the answer
    // arrives.
    page->room_id = QStringLiteral("r_other");
    ASSERT_TRUE(desk->settle());
    const std::vector<Json> left = bodies(*server, FRIENDS, {"leave"});
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["id"], "r_demo");
    EXPECT_EQ(fields_after_identity(left[0]), (std::vector<std::string>{"op", "id"}));
    EXPECT_TRUE(page->room_id.isEmpty());
    EXPECT_FALSE(texts_of(page->people).contains(QStringLiteral("Velk crew")));
}

// ---- photos ------------------------------------------------------------------------------

namespace {

QString write_file(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    // EXPECT is used because ASSERT needs a function without a return value. The file is flushed
    // and closed when f goes out of scope, so it is complete by the time the caller uses the path.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// A JPEG that really decodes, encoded in memory. It serves as an accepted photo and as the base
// for the one that states a huge size.
QByteArray small_jpeg() {
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(Qt::gray);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG");
    return out;
}

// Only the two bytes that start a JPEG are real, the rest is filler, which gives a file of an
// exact size that no decoder could read. The size has to be at least 2, as both first bytes are
// overwritten.
QByteArray jpeg_of(int size) {
    QByteArray b(size, 'j');
    b[0] = char(0xFF);
    b[1] = char(0xD8);
    return b;
}

}  // namespace

TEST_F(ChatSend, PhotoFilesAreCheckedBeforeAnythingIsSent) {
    QTemporaryDir dir;
    // The eight bytes of the PNG signature, with the length given explicitly, so the content says
    // PNG while the name will say .jpg.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += QByteArray(100, 'p');
    struct Case {
        const char* name;
        QString path;
        const char* status;  // empty: sent
    };
    // The files are written while the table is built, so dir has to live until the loop ends. The
    // limit itself is allowed: 1500000 bytes go out, 1500001 do not. The two-byte file and the
    // filler files are sent although they cannot be decoded, so the start bytes count and not the
    // name or a full decode. A file that states too many pixels is refused even though it is
    // small.
    const Case cases[] = {
        {"exactly the limit", write_file(dir, "big.jpg", jpeg_of(1500000)), ""},
        {"one byte over", write_file(dir, "bigger.jpg", jpeg_of(1500001)), "Chat photos have to be JPEG"},
        {"a PNG named .jpg", write_file(dir, "fake.jpg", png), "Chat photos have to be JPEG"},
        {"JPEG start, nothing more", write_file(dir, "tiny.jpeg", jpeg_of(2)), ""},
        {"unreadable", dir.filePath("missing.jpg"), "That file is not a photo"},
        {"a small JPEG stating 30000 x 30000 pixels",
         write_file(dir, "huge.jpg", test::jpeg_claiming(small_jpeg(), test::BOMB_SIDE, test::BOMB_SIDE)),
         "That file is not a photo"},
        {"a real JPEG", write_file(dir, "real.jpg", small_jpeg()), ""},
    };
    page->peer = QStringLiteral("sara");
    QStringList asked_with;
    for (const Case& c : cases) {
        server->clear_received();
        desk->statuses.clear();
        const QString path = c.path;
        page->pick_file = [&asked_with, path](QWidget*, const QString& caption, const QString& filter) {
            asked_with = QStringList{caption, filter};
            return path;
        };
        page->photo_btn->click();
        ASSERT_TRUE(desk->settle());
        const std::vector<Json> put = bodies(*server, MEDIA, {"put"});
        // An empty status marks a case that has to be sent; any other text is the refusal
        // expected, with nothing uploaded.
        if (*c.status) {
            EXPECT_TRUE(put.empty()) << c.name;
            EXPECT_EQ(desk->statuses.value(0), qMakePair(QString::fromUtf8(c.status), true)) << c.name;
            continue;
        }
        ASSERT_EQ(put.size(), 1u) << c.name;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The upload carries the file's own bytes in base64, so the page must not scale or encode
        // the picture again.
        EXPECT_EQ(put[0]["image"].get<std::string>(), f.readAll().toBase64().toStdString()) << c.name;
        EXPECT_EQ(desk->statuses.last(), qMakePair(QStringLiteral("Chat synced"), false)) << c.name;
    }
    EXPECT_EQ(asked_with, (QStringList{"Photo", "JPEG (*.jpg *.jpeg)"}));
}

TEST_F(ChatSend, PhotoGoesToTheRoomOrTheFriendWithItsMediaId) {
    QTemporaryDir dir;
    const QString path = write_file(dir, "p.jpg", jpeg_of(64));
    page->pick_file = [path](QWidget*, const QString&, const QString&) { return path; };

    struct Case {
        const char* name;
        QString peer;
        QString room;
        std::vector<std::string> put_fields;
        const char* message_op;
        std::vector<std::string> message_fields;
    };
    // The upload names its target last, as id for a room or peer for a friend, and the message
    // then follows with its own op. A direct message has a reply field that the room line lacks.
    const Case cases[] = {
        {"room", "", "r_demo", {"op", "scope", "image", "id"}, "say", {"op", "id", "media", "text", "cid"}},
        {"friend", "sara", "", {"op", "scope", "image", "peer"}, "msg",
         {"op", "username", "peer", "media", "text", "reply", "cid"}},
        {"both set: the room wins", "sara", "r_demo", {"op", "scope", "image", "id"}, "say",
         {"op", "id", "media", "text", "cid"}},
    };
    for (const Case& c : cases) {
        server->clear_received();
        // Setting both fields by hand allows the last case, where a friend and a room are set at
        // once and the room has to win.
        page->peer = c.peer;
        page->room_id = c.room;
        page->photo_btn->click();
        ASSERT_TRUE(desk->settle());
        const std::vector<Json> put = bodies(*server, MEDIA, {"put"});
        ASSERT_EQ(put.size(), 1u) << c.name;
        EXPECT_EQ(fields_after_identity(put[0]), c.put_fields) << c.name;
        EXPECT_EQ(put[0]["scope"], c.room.isEmpty() ? "dm" : "room") << c.name;
        const std::vector<Json> msg = bodies(*server, FRIENDS, {c.message_op});
        ASSERT_EQ(msg.size(), 1u) << c.name;
        EXPECT_EQ(fields_after_identity(msg[0]), c.message_fields) << c.name;
        // The text field is sent even though it is empty; the photo is referred to by the media
        // field alone.
        EXPECT_EQ(msg[0]["text"], "") << c.name;
        EXPECT_TRUE(is_cid(msg[0]["cid"])) << c.name;
        EXPECT_TRUE(msg[0]["media"].is_string() && !msg[0]["media"].get<std::string>().empty()) << c.name;
        if (c.room.isEmpty()) {
            EXPECT_EQ(msg[0]["peer"], "sara");
            EXPECT_EQ(msg[0]["username"], "sara");
            EXPECT_EQ(texts_of(page->thread).last(), QStringLiteral("(photo)"));
        }
    }
}

TEST_F(ChatSend, PhotoRefusalsAndAStoreWithoutAnId) {
    QTemporaryDir dir;
    const QString path = write_file(dir, "p.jpg", jpeg_of(64));
    int picks = 0;
    page->pick_file = [&picks, path](QWidget*, const QString&, const QString&) {
        ++picks;
        return path;
    };
    // Nothing open: asked to pick a friend, no file dialog.
    page->photo_btn->click();
    EXPECT_EQ(desk->statuses.value(0), qMakePair(QStringLiteral("Pick a friend."), true));
    EXPECT_EQ(picks, 0);

    // The store answers without an id: no message follows.
    page->peer = QStringLiteral("sara");
    // This answer stays in force for later uploads until another script() call replaces it below.
    // A 200 without an id is treated as a failure, as there would be nothing for the message to
    // refer to.
    server->script(MEDIA, Answer::json(200, Json::object()));
    page->photo_btn->click();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(desk->statuses.last(), qMakePair(QStringLiteral("The server did not answer"), true));
    EXPECT_TRUE(messages().empty());
    // When the refusal brings a detail, that text is shown as it stands instead of the general
    // one.
    server->script(MEDIA, Answer::json(413, {{"detail", "Too big for chat."}}));
    page->photo_btn->click();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(desk->statuses.last(), qMakePair(QStringLiteral("Too big for chat."), true));
    EXPECT_TRUE(messages().empty());

    // Cancelled picker: nothing at all.
    const int before = desk->started;
    // An empty path is how the picker reports that it was cancelled.
    page->pick_file = [](QWidget*, const QString&, const QString&) { return QString(); };
    page->photo_btn->click();
    EXPECT_EQ(desk->started, before);

    // Signed out: the sign-in card.
    desk->client->session_remove("key");
    page->photo_btn->click();
    EXPECT_EQ(desk->gates, 1);
    EXPECT_EQ(desk->started, before);
}

// ---- stickers ----------------------------------------------------------------------------

namespace {

// Picks the sticker at `index` in the picker (or closes it with -1); records the captions.
void answer_stickers(ChatPage& page, int index, QStringList* captions, int* shown) {
    // The pointers are used each time the picker opens, long after this function has returned, so
    // the caller's variables have to stay alive. The captions are replaced on each opening, while
    // the counter adds up.
    page.run_dialog = [index, captions, shown](QDialog& dialog) {
        ++*shown;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Sticker"));
        // Takes in each push button of the dialog. The comparison of the captions with STICKERS()
        // further down therefore also shows that the picker has no other push button.
        const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
        captions->clear();
        for (QPushButton* b : buttons) *captions << b->text();
        if (index >= 0)
            buttons[index]->click();
        else
            dialog.reject();
        return dialog.result();
    };
}

}  // namespace

TEST_F(ChatSend, TheStickerPickerFitsBesideTheWindowWithTheFirstStickerOnTheLeadingEdge) {
    // With no conversation open the page asks for a friend and the picker does not appear, so one
    // has to be set first.
    page->peer = QStringLiteral("sara");
    for (Qt::LayoutDirection dir : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(dir == Qt::LeftToRight ? "left to right" : "right to left");
        // The direction applies to the whole application, so it is put back to left to right at
        // the end of the test.
        QApplication::setLayoutDirection(dir);
        int width = 0;
        QStringList first_row;
        bool leading = false;
        page->run_dialog = [&](QDialog& dialog) {
            dialog.adjustSize();
            dialog.layout()->activate();
            width = dialog.width();
            const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
            // Buttons at the same height as the first one form its row. Where the row breaks is
            // not fixed here; the test asks only for at least four in it.
            const int top = buttons.value(0)->y();
            for (QPushButton* b : buttons)
                if (b->y() == top) first_row << b->text();
            // The first sticker sits at the start of its row in the reading direction.
            const int x0 = buttons.value(0)->x();
            // Holds until some button of the row lies further towards the start. Left to right
            // with x at 0, 60 and 120, the first sticker has to be at 0; right to left it has to
            // be at 120.
            leading = true;
            for (QPushButton* b : buttons)
                if (b->y() == top && (dir == Qt::LeftToRight ? b->x() < x0 : b->x() > x0)) leading = false;
            return int(QDialog::Rejected);
        };
        page->sticker_btn->click();
        // Well inside the window's smallest width (880 px).
        EXPECT_GT(width, 0);
        EXPECT_LE(width, 600);
        EXPECT_GE(first_row.size(), 4);
        EXPECT_EQ(first_row.value(0), STICKERS().at(0));
        EXPECT_TRUE(leading);
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(ChatSend, StickersAreSentAsTheirEmoji) {
    EXPECT_EQ(STICKERS().size(), 20);
    EXPECT_EQ(STICKERS().at(0), QString::fromUtf8("\xF0\x9F\x98\x80"));
    // This sticker is two code points, a heart and a variation selector. It shows that a sticker
    // may be longer than one character, so it must not be cut to its first one.
    EXPECT_EQ(STICKERS().at(8).toUcs4(), (QVector<uint>{0x2764, 0xFE0F}));
    EXPECT_EQ(STICKERS().at(19).toUcs4(), QVector<uint>{0x1F91D});

    QStringList captions;
    int shown = 0;
    // Nothing open: no picker.
    answer_stickers(*page, 0, &captions, &shown);
    page->sticker_btn->click();
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(desk->statuses.value(0), qMakePair(QStringLiteral("Pick a friend."), true));

    // Picking the first for a friend replaces the typed text and sends the emoji.
    page->peer = QStringLiteral("sara");
    page->box->setText(QStringLiteral("typed"));
    page->sticker_btn->click();
    ASSERT_TRUE(desk->settle());
    // The picker shows the whole list in its order, which is what lets an index stand for the same
    // sticker in the dialog and in STICKERS().
    EXPECT_EQ(captions, STICKERS());
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0]["text"], "\xF0\x9F\x98\x80");
    // The typed text is gone for good after the send: the emoji took its place in the box and is
    // not swapped back.
    EXPECT_TRUE(page->box->text().isEmpty());

    // The ninth in a room: a "say" line with both code points.
    page->_open_room(QStringLiteral("r_demo"), QStringLiteral("Velk crew"));
    answer_stickers(*page, 8, &captions, &shown);
    page->sticker_btn->click();
    ASSERT_TRUE(desk->settle());
    // The record was not cleared after the message to sara, but that one has op "msg" and said()
    // does not count it.
    ASSERT_EQ(said().size(), 1u);
    EXPECT_EQ(said()[0]["op"], "say");
    EXPECT_EQ(said()[0]["text"], "\xE2\x9D\xA4\xEF\xB8\x8F");

    // Closed without a pick: the typed text stays, nothing goes out.
    page->box->setText(QStringLiteral("keep me"));
    answer_stickers(*page, -1, &captions, &shown);
    const int before = desk->started;
    page->sticker_btn->click();
    EXPECT_EQ(page->box->text(), QStringLiteral("keep me"));
    EXPECT_EQ(desk->started, before);

    // Signed out: the picker opens; the pick asks for a sign-in and stays in the box.
    desk->client->session_remove("key");
    answer_stickers(*page, 2, &captions, &shown);
    page->sticker_btn->click();
    EXPECT_EQ(desk->gates, 1);
    // Here the picker opens before the sign-in is asked for, unlike the photo dialog. The pick has
    // already replaced "keep me" and stays in the box, ready to be sent after signing in.
    EXPECT_EQ(page->box->text(), STICKERS().at(2));
    EXPECT_EQ(desk->started, before);
}

// ---- two accounts --------------------------------------------------------------------------

TEST_F(ChatSend, TwoAccountsSeeEachOther) {
    // sara on her own client and page, against the same stand-in.
    FakeWindow sara_desk;
    // The page uses the window, so it is declared after it and is destroyed before it.
    ChatPage sara_page(&sara_desk);
    {
        // The state is shared with the running server, so its mutex is held while the key is read.
        // The block ends the lock before any request is made.
        std::lock_guard<std::mutex> lock(server->state().mutex);
        sara_desk.client->session_set("key", server->state().account_by_name("sara")->key);
    }
    sara_desk.client->session_set("username", "sara");
    // Waits for ali first and then for sara. If the first wait fails, the second is not tried and
    // the result is false.
    auto settle_both = [&] { return desk->settle() && sara_desk.settle(); };

    page->_open(QStringLiteral("sara"));
    sara_page._open(QStringLiteral("ali"));
    ASSERT_TRUE(settle_both());

    send_typed(QStringLiteral("hello"));
    EXPECT_EQ(desk->statuses.last(), qMakePair(QStringLiteral("Chat synced"), false));
    // Nothing pushes ali's line to sara's page within this test, so her page has to ask again
    // before the line can show there.
    sara_page.refresh();
    ASSERT_TRUE(settle_both());
    const QList<QWidget*> rows = widgets_of(sara_page.thread);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(shown(rows.last()), QStringLiteral("hello"));
    EXPECT_FALSE(bubble_at_right(rows.last())) << "ali's message sits on sara's left";

    int shown_pickers = 0;
    QStringList captions;
    answer_stickers(sara_page, 6, &captions, &shown_pickers);
    sara_page.sticker_btn->click();
    ASSERT_TRUE(settle_both());
    page->refresh_friends();
    ASSERT_TRUE(settle_both());
    EXPECT_EQ(texts_of(page->thread).last(), STICKERS().at(6));

    int dialogs = 0;
    answer_rooms(*page, {"Team2", QString::fromUtf8(u8"@sara، reza"), true}, &dialogs);
    page->room_btn->click();
    // This fetch runs alongside the creation and may be answered before the room exists. The
    // second one, after both have settled, is the one that has to bring Team2.
    sara_page.refresh_friends();
    ASSERT_TRUE(settle_both());
    sara_page.refresh_friends();
    ASSERT_TRUE(settle_both());
    EXPECT_TRUE(texts_of(page->people).contains(QStringLiteral("Team2")));
    EXPECT_TRUE(texts_of(sara_page.people).contains(QStringLiteral("Team2")));

    QTemporaryDir dir;
    const QString path = write_file(dir, "p.jpg", jpeg_of(300));
    page->pick_file = [path](QWidget*, const QString&, const QString&) { return path; };
    // The page still has the thread with sara open, as creating the group did not switch to it, so
    // the photo goes to her and not to Team2.
    page->photo_btn->click();
    ASSERT_TRUE(settle_both());
    sara_page.refresh_friends();
    ASSERT_TRUE(settle_both());
    EXPECT_EQ(texts_of(page->thread).last(), QStringLiteral("(photo)"));
    EXPECT_EQ(texts_of(sara_page.thread).last(), QStringLiteral("(photo)"));

    // The server gives the new room its id, so the test looks it up by title in ali's book.
    QString team;
    for (const Json& r : page->book().at("rooms"))
        if (r["title"] == "Team2") team = QString::fromStdString(r["id"].get<std::string>());
    ASSERT_FALSE(team.isEmpty());
    // Leaving acts on the open room, so Team2 has to be opened first.
    page->_open_room(team, QStringLiteral("Team2"));
    page->leave_btn->click();
    ASSERT_TRUE(settle_both());
    EXPECT_FALSE(texts_of(page->people).contains(QStringLiteral("Team2")));
    sara_page.refresh_friends();
    ASSERT_TRUE(settle_both());
    // Leaving takes only the one who leaves out of the room; for the other members it goes on as
    // before.
    EXPECT_TRUE(texts_of(sara_page.people).contains(QStringLiteral("Team2"))) << "sara is still in it";
}

// The call dialog against scripted service replies: ringing, taking, hanging up and
// closing, the audio poll's replies, and the clips it records and sends (with a fake
// recorder and player).
#include "call_fakes.h"
#include "page_fixture.h"

#include "chat/call_dialog.h"

#include "transport/data_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QTimer>

#include <chrono>
#include <memory>

using namespace daza::test;

namespace {

// The one address for all of the dialog's requests. What a request asks for is in the "op" field
// of its body.
const char* const MEDIA = "/api/phone/chatmedia";

class CallDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::fresh_appdata();
        set_lang(QStringLiteral("en"));
        // Before any dialog exists, so that none of them gets the machine's real recorder or
        // player.
        use_fake_media();
        server = std::make_unique<StandIn>();
        ASSERT_TRUE(server->start());
        setenv("DAZA_BASE_OVERRIDE", server->origin().c_str(), 1);
        desk = std::make_unique<FakeWindow>();
        host = std::make_unique<QWidget>();
        std::string token;
        {
            // The service's state is shared with the server, so the account is read under its
            // mutex. The block lets go of it before anything else runs.
            std::lock_guard<std::mutex> lock(server->state().mutex);
            token = server->state().account_by_name("ali")->key;
        }
        desk->client->session_set("key", token);
        desk->client->session_set("username", "ali");
    }
    // Jobs end first. Then the host deletes the dialogs that are its children, the queued
    // deletions are carried out, and only then does the window go, since the dialogs were given
    // its pointer. The service goes last.
    void TearDown() override {
        desk->settle();
        host.reset();
        // Deletions asked for with deleteLater wait for an event loop, and none runs here, so they
        // are carried out by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        desk.reset();
        server.reset();
        unsetenv("DAZA_BASE_OVERRIDE");
        set_lang(QStringLiteral("fa"));
    }

    // A dialog whose poll runs only when the test calls it.
    CallDialog* dialog(const QString& peer, const QString& id = QString(), bool incoming = false) {
        // The host owns the dialog. A test may still delete it earlier, as Qt then takes it off
        // the host's list of children.
        auto* d = new CallDialog(desk.get(), host.get(), peer, id, incoming);
        d->timer->stop();
        return d;
    }
    // Queues one answer for the next request, whatever its op. With several queued, the order of
    // these calls has to match the order in which the requests arrive, and an answer nobody takes
    // stays for a later request.
    void reply(int status, const Json& body, std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
        Answer a = Answer::json(status, body);
        a.delay = delay;
        server->script_once(MEDIA, a);
    }
    std::vector<Json> sent() const {
        std::vector<Json> out;
        // A body that is not JSON becomes an empty object, which ops() then lists as "?" instead
        // of hiding it.
        for (const auto& r : server->received())
            if (r.path == MEDIA) out.push_back(r.json().value_or(Json::object()));
        return out;
    }
    QStringList ops() const {
        QStringList out;
        for (const Json& b : sent()) out << QString::fromStdString(b.value("op", std::string("?")));
        return out;
    }
    // True once the requests have reached the service, which does not yet mean that the dialog has
    // handled the answers. Use settle() for that.
    bool wait_ops(int count, int ms = 30000) {
        return QTest::qWaitFor([&] { return ops().size() >= count; }, ms);
    }
    // Also carries out the deletions a closed dialog has asked for, so a QPointer to it is null
    // afterwards.
    void settle() {
        desk->settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A live call as after a successful take.
    CallDialog* live_dialog() {
        // An incoming call with an id does not ring, so the take is the first request. That is why
        // the lists of ops in these tests begin with "call_take".
        CallDialog* d = dialog(QStringLiteral("sara"), QStringLiteral("c_1"), true);
        reply(200, Json::object());
        d->_take();
        settle();
        return d;
    }

    // Destroyed in reverse order: the host with its dialogs, then the window, then the service.
    std::unique_ptr<StandIn> server;
    std::unique_ptr<FakeWindow> desk;
    std::unique_ptr<QWidget> host;
};

TEST_F(CallDialogTest, PeerIsTrimmedOfBlanksAndAtSigns) {
    struct Case {
        const char* given;
        const char* peer;
        const char* first_line;
    };
    // A lone "@" leaves no name at all, and the first line then shows just the sign.
    const Case cases[] = {
        {"  @@sara ", "sara", "@sara"},
        {"sara", "sara", "@sara"},
        {"@", "", "@"},
        {"", "", "@"},
    };
    for (const Case& c : cases) {
        CallDialog* d = dialog(QString::fromUtf8(c.given));
        EXPECT_EQ(d->peer, QString::fromUtf8(c.peer)) << c.given;
        EXPECT_EQ(d->status_text(), QString::fromUtf8(c.first_line)) << c.given;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Call"));
        // The dialog is never shown here, so isVisible() would be false in any case. This asks
        // whether the button would appear along with the dialog.
        EXPECT_FALSE(d->take_btn->isVisibleTo(d));
        EXPECT_EQ(d->hang_btn->text(), QStringLiteral("Hang up"));
        delete d;
    }
}

TEST_F(CallDialogTest, EmptyPeerNeverRingsAndHangsUpAtOnce) {
    QPointer<CallDialog> d = dialog(QString());
    // Gives a ring the time to go out, so that the empty list below means something.
    QTest::qWait(100);
    EXPECT_TRUE(ops().isEmpty());
    QSignalSpy finished(d.data(), &QDialog::finished);
    // With no call to end there is nothing to send and no reply to wait for, so the dialog
    // finishes within this call.
    d->_hang();
    EXPECT_EQ(finished.count(), 1);
    settle();
    EXPECT_TRUE(d.isNull());
    EXPECT_TRUE(ops().isEmpty());
}

TEST_F(CallDialogTest, RingRepliesAndWhetherThePollThenRuns) {
    struct Case {
        int status;
        Json body;
        const char* call_id;
        QString status_text;
    };
    // An id may come as text or as a number, and 42 is kept as "42". A filled answer without a
    // usable id counts as no answer, while an empty object leaves the ringing text. A refusal is
    // shown in the service's own words if it has any.
    const Case cases[] = {
        {200, Json::object(), "", QStringLiteral("Ringing…")},
        {200, Json{{"ok", true}}, "", QStringLiteral("The server did not answer")},
        {200, Json{{"id", ""}}, "", QStringLiteral("The server did not answer")},
        {200, Json{{"id", "c_9"}}, "c_9", QStringLiteral("Ringing…")},
        {200, Json{{"id", 42}}, "42", QStringLiteral("Ringing…")},
        {409, Json{{"detail", "That user is on another call."}}, "", QStringLiteral("That user is on another call.")},
        {500, Json::object(), "", QStringLiteral("The server did not answer")},
    };
    for (const Case& c : cases) {
        server->clear_received();
        // Queued before the dialog is made, because an outgoing call rings by itself.
        reply(c.status, c.body);
        CallDialog* d = dialog(QStringLiteral("sara"));
        ASSERT_TRUE(wait_ops(1));
        settle();
        const Json ring = sent().at(0);
        EXPECT_EQ(ring.value("op", std::string()), "call_ring");
        EXPECT_EQ(ring.value("peer", std::string()), "sara");
        EXPECT_EQ(d->call_id, QString::fromUtf8(c.call_id)) << c.body.dump();
        EXPECT_EQ(d->status_text(), c.status_text) << c.body.dump();
        EXPECT_FALSE(d->live);
        // A tick of the poll asks only once the call has an id.
        reply(200, Json{{"state", "ring"}});
        d->_pull();
        settle();
        // Without an id the poll stays silent, so the ring is all the service sees.
        const QStringList want = *c.call_id ? QStringList{"call_ring", "call_audio"} : QStringList{"call_ring"};
        EXPECT_EQ(ops(), want) << c.body.dump();
        // Where no poll was sent its answer is still queued, and would otherwise answer the next
        // case's ring.
        server->clear_scripts();
        delete d;
    }
}

TEST_F(CallDialogTest, TakeMakesTheCallLiveOnlyOnSuccess) {
    struct Case {
        int status;
        Json body;
        bool live;
        QString status_text;
    };
    // Any answer with status 200 here makes the call live, even an empty one. A refusal keeps the
    // dialog as it was and shows the service's words, or the general text if there are none.
    const Case cases[] = {
        {500, Json{{"detail", "The line is busy."}}, false, QStringLiteral("The line is busy.")},
        {500, Json::object(), false, QStringLiteral("The server did not answer")},
        {200, Json::object(), true, QStringLiteral("Connected")},
        {200, Json{{"ok", true}}, true, QStringLiteral("Connected")},
    };
    for (const Case& c : cases) {
        server->clear_received();
        // The counter is shared by all dialogs, so it starts from 0 for each case.
        fixtures().starts = 0;
        CallDialog* d = dialog(QStringLiteral("sara"), QStringLiteral("c_1"), true);
        EXPECT_EQ(d->status_text(), QStringLiteral("Ringing…"));
        EXPECT_TRUE(d->take_btn->isVisibleTo(d));
        EXPECT_EQ(d->take_btn->text(), QStringLiteral("Accept"));
        reply(c.status, c.body);
        d->take_btn->click();
        settle();
        EXPECT_EQ(d->live, c.live) << c.status;
        EXPECT_EQ(d->status_text(), c.status_text) << c.status;
        // Going live records the first clip at once.
        EXPECT_EQ(fixtures().starts, c.live ? 1 : 0);
        // The button stays in place after a successful take too.
        EXPECT_TRUE(d->take_btn->isVisibleTo(d));
        // A refused take can be pressed again.
        if (!c.live) {
            // The refused take must not have used up the button: the second press sends the same
            // id and makes the call live.
            reply(200, Json::object());
            d->take_btn->click();
            settle();
            EXPECT_TRUE(d->live);
            EXPECT_EQ(ops(), (QStringList{"call_take", "call_take"}));
            EXPECT_EQ(sent().at(1).value("id", std::string()), "c_1");
        }
        delete d;
        settle();
    }
}

TEST_F(CallDialogTest, HangUpClosesOnAnyReplyButNotOnAFailedJob) {
    struct Case {
        int status;  // 0: the service cannot be reached
        bool closed;
        QString status_text;
    };
    // What decides is whether a reply came at all. A 404 closes the dialog just as a 200 does,
    // while an unreachable service leaves it open with the network's error.
    const Case cases[] = {
        {200, true, QStringLiteral("Connected")},
        {404, true, QStringLiteral("The server did not answer")},
        {0, false, t("net_down")},
    };
    for (const Case& c : cases) {
        server->clear_received();
        QPointer<CallDialog> d = live_dialog();
        // Running on purpose, so that the check after the press shows the press stopped it.
        d->timer->start();
        QSignalSpy finished(d.data(), &QDialog::finished);
        if (c.status) {
            reply(c.status, Json::object());
        } else {
            // Changed only after the call is live, since the take needs the service.
            setenv("DAZA_BASE_OVERRIDE", ("http://127.0.0.1:" + std::to_string(standin::closed_port())).c_str(), 1);
        }
        d->hang_btn->click();
        // Checked before the event loop runs: polling and the live state end with the press
        // itself, not with the reply.
        EXPECT_FALSE(d->timer->isActive());
        EXPECT_FALSE(d->live);
        settle();
        // Put back for the second press below and for the cases that follow.
        setenv("DAZA_BASE_OVERRIDE", server->origin().c_str(), 1);
        EXPECT_EQ(finished.count(), c.closed ? 1 : 0) << c.status;
        EXPECT_EQ(d.isNull(), c.closed) << c.status;
        if (!c.closed) {
            EXPECT_EQ(d->status_text(), c.status_text);
            EXPECT_FALSE(d->timer->isActive());
            // Pressing again sends it again.
            reply(200, Json::object());
            d->hang_btn->click();
            settle();
            EXPECT_TRUE(d.isNull());
            // Only one "call_end", as the first attempt never reached the service.
            EXPECT_EQ(ops(), (QStringList{"call_take", "call_end"}));
        } else {
            EXPECT_EQ(ops(), (QStringList{"call_take", "call_end"}));
            EXPECT_EQ(sent().at(1).value("id", std::string()), "c_1");
        }
    }
}

TEST_F(CallDialogTest, EndIsSentEvenWhileAPollIsInFlight) {
    // By the button (the dialog closes on the end's reply) and by Escape (it closes at once).
    for (const bool escape : {false, true}) {
        server->clear_received();
        QPointer<CallDialog> d = live_dialog();
        d->timer->start();
        QSignalSpy finished(d.data(), &QDialog::finished);
        // The poll is held for 1500 ms, while the end is given 1000 ms to arrive. An end that
        // waited for the poll's reply would come too late.
        reply(200, Json{{"state", "live"}}, std::chrono::milliseconds(1500));
        reply(200, Json::object());
        d->_pull();
        // The take and the poll have both arrived, so the poll takes the delayed answer and the
        // end takes the next one.
        ASSERT_TRUE(wait_ops(2));
        if (escape) {
            // Shown so that it can take the key press.
            d->show();
            QTest::keyClick(d.data(), Qt::Key_Escape);
            EXPECT_EQ(finished.count(), 1);
        } else {
            d->hang_btn->click();
        }
        // The end reaches the service while the poll is still held there.
        ASSERT_TRUE(wait_ops(3, 1000)) << escape;
        EXPECT_EQ(ops(), (QStringList{"call_take", "call_audio", "call_end"}));
        EXPECT_EQ(sent().at(2).value("id", std::string()), "c_1");
        settle();
        EXPECT_TRUE(d.isNull()) << escape;
        // Still one after settle(), so the late poll reply and the end's reply do not finish the
        // dialog again.
        EXPECT_EQ(finished.count(), 1);
    }
}

TEST_F(CallDialogTest, ClosingWithoutACallIdSendsNothing) {
    // An empty answer to the ring leaves the call without an id.
    reply(200, Json::object());
    QPointer<CallDialog> d = dialog(QStringLiteral("sara"));
    ASSERT_TRUE(wait_ops(1));
    settle();
    QSignalSpy finished(d.data(), &QDialog::finished);
    // The same as in the empty-peer test, but after a ring: with no id there is no call to name in
    // an end request.
    d->reject();
    EXPECT_EQ(finished.count(), 1);
    settle();
    EXPECT_TRUE(d.isNull());
    EXPECT_EQ(ops(), QStringList{"call_ring"});
}

TEST_F(CallDialogTest, PollRepliesMoveTheCallAndPlayNewClips) {
    const QByteArray clip("RIFF....WAVEfmt clip");
    const std::string b64 = clip.toBase64().toStdString();
    // after_before is the number of the last clip heard, which the poll sends along, and
    // after_then is what it must be once the answer is handled. The remaining fields describe the
    // dialog after that one poll.
    struct Case {
        const char* what;
        int status;
        Json body;
        long long after_before;
        long long after_then;
        bool played;
        bool live;
        QString status_text;
        bool polling;
    };
    // A clip is new when its number is above the last one, so 3 after 3 is not played again and
    // "7" after 3 is. Text of 400,000 characters is ignored and the number stays 0. One character
    // less passes the limit, so the number moves to 5 although nothing can be played, and "!!!!"
    // moves it to 6 in the same way. With status 500 the body does not count, not even its "end".
    const Case cases[] = {
        {"live with a clip", 200, Json{{"state", "live"}, {"n", 3}, {"audio", b64}}, 0, 3, true, true,
         QStringLiteral("Connected"), true},
        {"the same clip again", 200, Json{{"state", "live"}, {"n", 3}, {"audio", b64}}, 3, 3, false, true,
         QStringLiteral("Connected"), true},
        {"n as digit text", 200, Json{{"state", "live"}, {"n", "7"}, {"audio", b64}}, 3, 7, true, true,
         QStringLiteral("Connected"), true},
        {"n not a number", 200, Json{{"state", "ring"}, {"n", "x7"}, {"audio", b64}}, 0, 0, false, false,
         QStringLiteral("Ringing…"), true},
        {"clip text of 400,000 characters", 200, Json{{"n", 5}, {"audio", std::string(400000, 'A')}}, 0, 0, false,
         false, QStringLiteral("Ringing…"), true},
        {"clip text of 399,999 characters", 200, Json{{"n", 5}, {"audio", std::string(399999, 'A')}}, 0, 5, false,
         false, QStringLiteral("Ringing…"), true},
        {"clip outside the alphabet", 200, Json{{"n", 6}, {"audio", "!!!!"}}, 0, 6, false, false,
         QStringLiteral("Ringing…"), true},
        {"the end", 200, Json{{"state", "end"}, {"n", 9}, {"audio", b64}}, 0, 0, false, false,
         QStringLiteral("Hang up"), false},
        {"status 500", 500, Json{{"state", "end"}, {"n", 9}, {"audio", b64}}, 2, 2, false, false,
         QStringLiteral("Ringing…"), true},
    };
    for (const Case& c : cases) {
        server->clear_received();
        fixtures().played.clear();
        fixtures().starts = 0;
        CallDialog* d = dialog(QStringLiteral("sara"), QStringLiteral("c_1"), true);
        d->timer->start();
        d->after = c.after_before;
        // Puts the dialog into the live state by hand, without a take, so no recording has been
        // started yet and the count below belongs to the poll alone.
        if (c.after_before == 3) {
            d->live = true;
            d->state->setText(t("call_live"));
        }
        reply(c.status, c.body);
        d->_pull();
        settle();
        const Json poll = sent().at(0);
        EXPECT_EQ(poll.value("op", std::string()), "call_audio") << c.what;
        EXPECT_EQ(poll.value("id", std::string()), "c_1") << c.what;
        // The default of -1 tells a missing field from a real 0.
        EXPECT_EQ(poll.value("after", -1LL), c.after_before) << c.what;
        EXPECT_EQ(d->after, c.after_then) << c.what;
        EXPECT_EQ(fixtures().played.size(), c.played ? 1 : 0) << c.what;
        if (c.played) {
            EXPECT_EQ(fixtures().played.at(0), clip) << c.what;
            // The clip is also left in a file of the dialog's own, byte for byte as it was sent.
            QFile kept(d->play_path());
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), clip);
        }
        EXPECT_EQ(d->live, c.live) << c.what;
        EXPECT_EQ(d->status_text(), c.status_text) << c.what;
        // Only the end of the call stops the timer. Bad numbers, bad clips and a failed poll leave
        // it running.
        EXPECT_EQ(d->timer->isActive(), c.polling) << c.what;
        // A live call records after each completed poll; an ended one records nothing.
        EXPECT_EQ(fixtures().starts, c.live ? 1 : 0) << c.what;
        delete d;
        settle();
    }
}

TEST_F(CallDialogTest, RecordedClipsAreSentUpToTheCap) {
    struct Case {
        int size;
        bool sent;
    };
    // The limit itself is still sent: 200,000 bytes go out, one more does not, and an empty
    // recording is not worth a request.
    for (const Case& c : {Case{200000, true}, Case{200001, false}, Case{0, false}}) {
        server->clear_received();
        // Set before the dialog goes live, as the first recording starts with the take.
        fixtures().clip = QByteArray(c.size, 'w');
        CallDialog* d = live_dialog();
        ASSERT_EQ(fixtures().starts > 0, true);
        reply(200, Json{{"ok", true}});
        // The recording ends by itself after its 1.2 seconds, and the clip file is taken.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(d->clip_path()); }, 30000)) << c.size;
        settle();
        if (c.sent) {
            ASSERT_EQ(ops(), (QStringList{"call_take", "call_chunk"}));
            const Json chunk = sent().at(1);
            EXPECT_EQ(chunk.value("id", std::string()), "c_1");
            // The limit is on the recorded bytes, so the audio is decoded before its size is
            // compared.
            EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(chunk.value("audio", std::string()))).size(), c.size);
        } else {
            EXPECT_EQ(ops(), QStringList{"call_take"}) << c.size;
        }
        delete d;
        settle();
    }
}

TEST_F(CallDialogTest, AClipEndingDuringARequestIsSentRightAfterIt) {
    fixtures().clip = QByteArray("clip-while-busy");
    CallDialog* d = live_dialog();
    // The poll takes longer than the rest of the recording.
    reply(200, Json{{"state", "live"}}, std::chrono::milliseconds(CallDialog::CLIP_MS + 600));
    // Waits behind the delayed answer, for the clip that follows the poll.
    reply(200, Json{{"ok", true}});
    d->_pull();
    ASSERT_TRUE(wait_ops(2));
    // The first clip ends while the poll is out; whatever is recorded later is another clip.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixtures().stops == 1; }, 30000));
    // The recording has ended but the poll is still out, so the clip has to wait. The recording
    // began before the poll did, so at least about 600 ms of the delay are left at this point.
    EXPECT_TRUE(d->_busy);
    // Changing the recorder's data now shows that the waiting clip was taken when it ended and is
    // not read again at sending.
    fixtures().clip = QByteArray("a-later-clip");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ops().size() >= 3; }, 30000));
    settle();
    EXPECT_EQ(ops(), (QStringList{"call_take", "call_audio", "call_chunk"}));
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(sent().at(2).value("audio", std::string()))),
              QByteArray("clip-while-busy"));
    delete d;
}

TEST_F(CallDialogTest, WithoutAMicTheCallStillHears) {
    const QByteArray clip("peer-clip");
    // Two ways to have no microphone: no recorder can be made, or there is one that does not
    // start. The dialog must end up the same in both.
    for (const bool start_fails : {false, true}) {
        server->clear_received();
        fixtures().played.clear();
        fixtures().no_recorder = !start_fails;
        fixtures().start_fails = start_fails;
        CallDialog* d = live_dialog();
        EXPECT_EQ(d->status_text(), QStringLiteral("Connected · The mic on this Windows did not open")) << start_fails;
        // A recorder that would not start is let go, so later polls have nothing to start.
        EXPECT_EQ(d->_recorder, nullptr);
        reply(200, Json{{"state", "live"}, {"n", 1}, {"audio", clip.toBase64().toStdString()}});
        d->_pull();
        settle();
        EXPECT_EQ(fixtures().played, QList<QByteArray>{clip});
        // The poll says "live" again, and the note about the microphone must survive that.
        EXPECT_EQ(d->status_text(), QStringLiteral("Connected · The mic on this Windows did not open"));
        // Longer than one clip, so a recording that had started after all would have ended and
        // been sent.
        QTest::qWait(CallDialog::CLIP_MS + 100);
        settle();
        EXPECT_EQ(ops(), (QStringList{"call_take", "call_audio"}));
        delete d;
        settle();
    }
}

TEST_F(CallDialogTest, ResultsOfAClosedDialogAreDropped) {
    // The poll's answer comes after the dialog is gone; nothing is touched.
    QPointer<CallDialog> d = dialog(QStringLiteral("sara"), QStringLiteral("c_1"), true);
    reply(200, Json{{"state", "live"}, {"n", 1}, {"audio", "cGVlcg=="}}, std::chrono::milliseconds(300));
    d->_pull();
    // Closed before the event loop runs again, so the answer cannot be handled first however
    // slowly the machine goes; the request still reaches the service.
    d->reject();
    // Waits until the service has seen a request, so the test covers a reply on its way and not a
    // poll that was never sent.
    ASSERT_TRUE(wait_ops(1));
    settle();
    EXPECT_TRUE(d.isNull());
    EXPECT_TRUE(fixtures().played.isEmpty());
}

TEST_F(CallDialogTest, EachDialogHasClipFilesOfItsOwnThatGoWithIt) {
    // Two calls, and both sides of one call, as they can meet in one process.
    CallDialog* a = dialog(QStringLiteral("sara"), QStringLiteral("c_1"), true);
    CallDialog* b = dialog(QStringLiteral("ali"), QStringLiteral("c_2"), true);
    CallDialog* c = dialog(QStringLiteral("sara"));
    // The same id as the first dialog's, so files named after the call alone would collide.
    c->call_id = QStringLiteral("c_1");
    const QString calls = QDir(cache_dir()).filePath(QStringLiteral("calls"));
    const QStringList files{a->clip_path(), a->play_path(), b->clip_path(), b->play_path(), c->clip_path(),
                            c->play_path()};
    // Putting the six paths into a set drops duplicates, so equal sizes mean that no two are the
    // same.
    EXPECT_EQ(files.size(), QSet<QString>(files.begin(), files.end()).size()) << files.join(", ").toStdString();
    for (const QString& f : files) EXPECT_EQ(QFileInfo(f).absolutePath(), QFileInfo(calls).absoluteFilePath());
    delete a;
    delete b;
    delete c;

    // Closing a live call while a clip is being recorded: the part already written goes,
    // and nothing is sent. So does the last clip heard.
    for (const bool escape : {false, true}) {
        server->clear_received();
        QPointer<CallDialog> d = live_dialog();
        ASSERT_EQ(d->_recording, true);
        // The paths are copied while the dialog exists, because they are checked after it is gone.
        const QString clip = d->clip_path();
        QFile partial(clip);
        // The recorder has already written part of the clip, so its absence later is a real
        // removal.
        ASSERT_TRUE(partial.open(QIODevice::ReadOnly)) << escape;
        EXPECT_EQ(partial.readAll(), FakeRecorder::partial());
        partial.close();
        reply(200, Json{{"state", "live"}, {"n", 1}, {"audio", QByteArray("heard").toBase64().toStdString()}});
        d->_pull();
        // Waits for the poll alone to finish, so the heard clip is on disk while the call is still
        // open.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d->_busy; }, 30000));
        const QString play = d->play_path();
        ASSERT_TRUE(QFile::exists(play));
        if (escape) {
            // Closing goes through the dialog's own ending, while the plain delete below leaves
            // the cleaning up to its destruction. Both must remove the two files.
            d->reject();
        } else {
            delete d.data();
        }
        settle();
        EXPECT_TRUE(d.isNull());
        EXPECT_FALSE(QFile::exists(clip)) << escape;
        EXPECT_FALSE(QFile::exists(play)) << escape;
        EXPECT_FALSE(ops().contains(QStringLiteral("call_chunk"))) << escape;
    }
}

TEST_F(CallDialogTest, ACallOverBeforeOrWhileItIsTakenShowsTheEndAndSendsNothing) {
    struct Case {
        const char* what;
        bool end_polled_first;  // the poll has already said "end" when Accept is pressed
        int take_status;
        Json take_body;
        QStringList ops;
    };
    // The end can be learned from a poll before the press, from a refused take, or from a take
    // answered with status 200. In the first case the press sends nothing at all. In the second
    // the end wins over the service's text, which is not shown.
    const Case cases[] = {
        {"the poll said so before Accept", true, 0, Json(), {"call_audio"}},
        {"the take is refused: the call has ended", false, 409,
         Json{{"detail", "This call has ended."}, {"state", "end"}}, {"call_take"}},
        {"the take is answered with the end", false, 200, Json{{"state", "end"}}, {"call_take"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server->clear_received();
        fixtures().starts = 0;
        QPointer<CallDialog> d = dialog(QStringLiteral("ali"), QStringLiteral("c_1"), true);
        d->timer->start();
        if (c.end_polled_first) {
            reply(200, Json{{"state", "end"}});
            d->_pull();
            settle();
        } else {
            // In the first case nothing is queued for the take, as none may be sent.
            reply(c.take_status, c.take_body);
        }
        d->take_btn->click();
        settle();
        EXPECT_EQ(ops(), c.ops);
        EXPECT_EQ(d->status_text(), QStringLiteral("Hang up"));
        EXPECT_TRUE(d->ended());
        EXPECT_FALSE(d->live);
        EXPECT_FALSE(d->timer->isActive());
        // Unlike an ordinary refusal, after which the take can be tried again.
        EXPECT_FALSE(d->take_btn->isEnabled());
        EXPECT_EQ(fixtures().starts, 0);
        // Pressing again changes nothing and sends nothing.
        d->take_btn->click();
        // A click on a disabled button does nothing by itself, so the method is called directly
        // too: it has to refuse on its own.
        d->_take();
        settle();
        EXPECT_EQ(ops(), c.ops);
        delete d.data();
        settle();
    }
}

TEST_F(CallDialogTest, AClipRecordedWhenTheCallEndsIsNotSent) {
    fixtures().clip = QByteArray("too-late");
    CallDialog* d = live_dialog();
    ASSERT_TRUE(d->_recording);
    // The count is shared by all dialogs, so the test waits for it to grow and not for a fixed
    // number.
    const int stops = fixtures().stops;
    reply(200, Json{{"state", "end"}});
    d->_pull();
    settle();
    EXPECT_EQ(d->status_text(), QStringLiteral("Hang up"));
    // Waits until the recording under way has really stopped, which is the moment its clip could
    // have been sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixtures().stops > stops && !d->_recording; }, 30000));
    settle();
    // No "call_chunk" after the end, and the check below shows that the unsent clip's file does
    // not stay behind even though the dialog is still open.
    EXPECT_EQ(ops(), (QStringList{"call_take", "call_audio"}));
    EXPECT_FALSE(QFile::exists(d->clip_path()));
    delete d;
}

}  // namespace

// The assistant chat's reading of replies, reports to support, and a crash report sent
// from the crash box.
#include <QThreadPool>
#include <functional>

#include "service/ops_assistant.h"
#include "service_fixture.h"
#include "shell/crash_hook.h"
#include "transport/errors.h"

using namespace daza;
using daza::standin::Answer;
using daza::test::ServiceTest;
using daza::test::failure_of;
using daza::test::q;

namespace {

class Assistant : public ServiceTest {
protected:
    // The outcome of one chat: the reply and chips, or the failure text.
    struct Outcome {
        QString reply;
        QStringList chips;
        QString error;
    };
    // Turns a DazaError into the error field, so that a table can hold answers and failures side
    // by side. Any other exception type still escapes and fails the test.
    Outcome chat(const Text& text = q("hi"), const Text& who = q("velk")) {
        try {
            auto [reply, chips] = vuzor(*api, text, who);
            return {reply, chips, {}};
        } catch (const DazaError& e) {
            return {{}, {}, e.text()};
        }
    }
};

}  // namespace

TEST_F(Assistant, RepliesChipsAndFailuresAsTheUserSeesThem) {
    sign_in_as_ann();
    const QStringList none;
    struct Case {
        const char* name;
        Answer answer;
        QString reply;
        QStringList chips;
        QString error;
    };
    // The reply falls back in steps: its own trimmed text, then the detail, then a fixed sentence.
    // An empty body is a failure even with status 200, unlike an empty object. Of the eleven chips
    // six remain: texts are kept, 3 becomes "3", and the blank is skipped without using up a
    // place.
    const Case cases[] = {
        {"reply and chips",
         Answer::json(200, {{"reply", "  Try DE.  "},
                            {"chips", {"one", "  ", 3, "a", "b", "c", "d", "e", "f", "g", "h"}}}),
         q("Try DE."), {q("one"), q("3"), q("a"), q("b"), q("c"), q("d")}, {}},
        {"blank reply falls back to the detail", Answer::json(200, {{"reply", "   "}, {"detail", "Busy, ask later"}}),
         q("Busy, ask later"), none, {}},
        {"empty object", Answer::json(200, Json::object()), q("Vuzor came back empty. Ask again."), none, {}},
        {"chips that are not a list", Answer::json(200, {{"reply", "ok"}, {"chips", "one"}}), q("ok"), none, {}},
        {"a number as the reply", Answer::json(200, {{"reply", 42}}), q("42"), none, {}},
        {"empty body", Answer::empty(200), {}, none, q("Vuzor did not answer (200).")},
        {"refused without a message", Answer::json(403, {{"need_login", false}}), {}, none,
         q("Vuzor did not answer (403).")},
        {"refused with a message", Answer::json(429, {{"detail", "Slow down"}}), {}, none, q("Slow down")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->script("/api/agent/chat", c.answer);
        const Outcome o = chat();
        EXPECT_EQ(o.reply, c.reply);
        EXPECT_EQ(o.chips, c.chips);
        EXPECT_EQ(o.error, c.error);
    }
    EXPECT_TRUE(api->signed_in());  // a 403 without "need_login" signs nobody out
}

TEST_F(Assistant, ARefusedTokenSignsOutBeforeTheChatFails) {
    sign_in_as_ann();
    // Starts as true so that the test also fails when the hook never runs.
    bool hooked_while_signed_in = true;
    api->add_signed_out_hook([&] { hooked_while_signed_in = api->signed_in(); });
    server->script("/api/agent/chat", Answer::json(403, {{"need_login", true}, {"detail", "Who are you?"}}));
    // For a refused token the user sees the fixed sentence, and the service's own detail is not
    // shown.
    EXPECT_EQ(chat().error, q("This account is not on the desk anymore. Enter again."));
    EXPECT_FALSE(hooked_while_signed_in);
    EXPECT_FALSE(api->signed_in());
}

TEST_F(Assistant, ThePersonaIsCutButLoggedWhole) {
    sign_in_as_ann();
    // Six characters longer than what is sent: the request carries 24 of the 30, while the log
    // line has them all.
    const QString persona = QString(30, QLatin1Char('p'));
    chat(q("volume?"), persona);
    EXPECT_EQ(server->last("/api/agent/chat")->json()->at("who"), std::string(24, 'p'));
    EXPECT_TRUE(has(log_text(), "FOUND — reply: " + ss(persona)));
    // With no persona given, the request names the default one and does not leave the field empty.
    chat(q("hi"), QString());
    EXPECT_EQ(server->last("/api/agent/chat")->json()->at("who"), "velk");
}

TEST_F(Assistant, ReportsConfirmOnAnySuccessAndCarryTheServiceMessage) {
    sign_in_as_ann();
    // A 204 has no body, so success is judged by the status alone. The empty kind given below is
    // sent as "problem".
    server->script("/api/agent/feedback", Answer::empty(204));
    EXPECT_EQ(report(*api, q("it broke"), QString()), q("Sent. The desk on the phone can see it."));
    EXPECT_EQ(server->last("/api/agent/feedback")->json()->at("kind"), "problem");

    server->script("/api/agent/feedback", Answer::json(500, {{"detail", "Desk is down"}}));
    // ADD_FAILURE is reached only if report returns. Without it, a refused report that did not
    // throw would pass unnoticed.
    try {
        report(*api, q("it broke"), q("vpn"));
        ADD_FAILURE() << "a refused report must fail";
    } catch (const DazaError& e) {
        EXPECT_EQ(e.text(), q("Desk is down"));
    }
    // No body means no detail to show, so the message is built from the status.
    server->script("/api/agent/feedback", Answer::empty(502));
    try {
        report(*api, q("it broke"), q("vpn"));
        ADD_FAILURE() << "a refused report must fail";
    } catch (const DazaError& e) {
        EXPECT_EQ(e.text(), q("The report did not land (502)."));
    }
    EXPECT_TRUE(has(log_text(), "FAILED — report http 502"));
}

namespace {

// The crash box answers "Send to support"; the sender is the one the window installs.
struct CrashSeams {
    // Both settings belong to the whole process. The box answers yes at once, in place of a user,
    // and the sender keeps the plain pointer, so the client must outlive this object.
    explicit CrashSeams(const DazaApi* api) {
        set_crash_box([](const QString&, const QString&) { return true; });
        set_crash_sender(crash_report_sender([api] { return api; }));
    }
    // Clears both settings, so that a crash hook run by a later test cannot reach a client that is
    // already gone.
    ~CrashSeams() {
        set_crash_box(nullptr);
        set_crash_sender(nullptr);
    }
};

}  // namespace

TEST_F(Assistant, SendToSupportAfterACrashPostsTheEndOfTheRedactedReport) {
    // 100 lines; among the last 40, some name links, passwords and keys.
    QStringList lines;
    for (int i = 1; i <= 100; ++i) lines << QStringLiteral("frame %1 in a rather long function name").arg(i, 3, 10, QLatin1Char('0'));
    // One line for each kind of text that must not leave the computer. The whole line is replaced,
    // and the mixed case of "PassWord" makes sure that letter case does not matter.
    lines[70] = QStringLiteral("fetching https://example.invalid/sub failed");
    lines[80] = QStringLiteral("PassWord was hunter2");
    lines[90] = QStringLiteral("uri with key=abc");
    lines[99] = QStringLiteral("std::runtime_error: boom");

    // Signed out first: nothing goes out.
    {
        CrashSeams seams(api.get());
        run_crash_hook(lines.join(QLatin1Char('\n')));
        // The sender works on the thread pool. Checking before the pool is idle could find nothing
        // received merely because the task had not run yet.
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
        EXPECT_TRUE(server->received().empty());
    }
    sign_in_as_ann();
    {
        CrashSeams seams(api.get());
        run_crash_hook(lines.join(QLatin1Char('\n')));
        ASSERT_TRUE(server->wait_received(1));
        // The request has arrived, but the task may still be handling the answer. It has to end
        // before the seams are taken down.
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    }
    ASSERT_EQ(server->received().size(), 1u);
    const auto got = server->last("/api/agent/feedback");
    ASSERT_TRUE(got);
    const Json body = *got->json();
    EXPECT_EQ(body.at("kind"), "crash");
    EXPECT_EQ(body.at("key"), token_of("ann"));

    // Index 60 holds "frame 061", as the frames are numbered from 1. That leaves 40 lines, and
    // taking 60 off an index finds the same line in the tail.
    QStringList tail = lines.mid(60);
    tail[70 - 60] = tail[80 - 60] = tail[90 - 60] = QStringLiteral("redacted");
    const QString sent = qs(body.at("text").get<std::string>());
    EXPECT_EQ(sent, tail.join(QLatin1Char('\n')).left(800));
    EXPECT_EQ(sent.size(), 800);
    EXPECT_FALSE(sent.contains(QLatin1String("hunter2")));
    EXPECT_TRUE(sent.startsWith(QLatin1String("frame 061")));
}

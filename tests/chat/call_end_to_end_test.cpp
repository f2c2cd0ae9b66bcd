// A whole call between two clients against the stand-in's call service: ali rings sara,
// sara's chat page notices the call and takes it, clips travel both ways (also with a slow
// service), and sara closing with Escape while her poll is held still ends the call for ali.
#include "call_fakes.h"
#include "page_fixture.h"

#include "chat/call_dialog.h"

#include <QPointer>
#include <QSignalSpy>

#include <chrono>

using namespace daza::test;

namespace {

const char* const MEDIA = "/api/phone/chatmedia";

class CallEndToEnd : public ChatPageTest {
protected:
    void SetUp() override {
        ChatPageTest::SetUp();
        use_fake_media();
        fixtures().tag_clips = true;
        fixtures().clip = QByteArray("clip-");
        sign_in("sara");
        ali = std::make_unique<FakeWindow>();
        std::string token;
        {
            std::lock_guard<std::mutex> lock(server->state().mutex);
            token = server->state().account_by_name("ali")->key;
        }
        ali->client->session_set("key", token);
        ali->client->session_set("username", "ali");
        ali_host = std::make_unique<QWidget>();
    }
    void TearDown() override {
        standin::release_calls(server->state());
        ali->settle();
        ali_host.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ali.reset();
        ChatPageTest::TearDown();
    }
    // The "after" values one side sent with its polls, in order.
    std::vector<long long> afters(const char* user) const {
        std::vector<long long> out;
        const std::string key = user_key(user);
        for (const auto& r : server->received()) {
            if (r.path != MEDIA) continue;
            const Json b = r.json().value_or(Json::object());
            if (b.value("op", std::string()) == "call_audio" && b.value("key", std::string()) == key)
                out.push_back(b.value("after", -1LL));
        }
        return out;
    }
    int chunks(const char* user) const {
        int n = 0;
        const std::string key = user_key(user);
        for (const auto& r : server->received()) {
            const Json b = r.json().value_or(Json::object());
            if (r.path == MEDIA && b.value("op", std::string()) == "call_chunk" && b.value("key", std::string()) == key) ++n;
        }
        return n;
    }
    int ends() const {
        int n = 0;
        for (const auto& r : server->received())
            if (r.path == MEDIA && r.json().value_or(Json::object()).value("op", std::string()) == "call_end") ++n;
        return n;
    }
    std::string user_key(const char* user) const {
        std::lock_guard<std::mutex> lock(server->state().mutex);
        return server->state().account_by_name(user)->key;
    }

    std::unique_ptr<FakeWindow> ali;
    std::unique_ptr<QWidget> ali_host;
};

TEST_F(CallEndToEnd, RingTakeTalkAndHangUpFromTheOtherSide) {
    for (const int latency : {0, 500}) {
        server->clear_received();
        fixtures().heard.clear();
        standin::set_call_latency(server->state(), latency);
        QPointer<CallDialog> caller = new CallDialog(ali.get(), ali_host.get(), QStringLiteral("sara"));
        EXPECT_EQ(caller->timer->interval(), 1600);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !caller->call_id.isEmpty(); }, 30000)) << latency;
        EXPECT_EQ(caller->status_text(), QStringLiteral("Ringing…"));

        // Sara's page takes a fresh book and its watch finds the ringing call.
        page->_got(json_value(Json{{"friends", {"ali"}}}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->findChildren<CallDialog*>().isEmpty(); }, 30000));
        QPointer<CallDialog> callee = page->findChildren<CallDialog*>().first();
        EXPECT_EQ(callee->peer, QStringLiteral("ali"));
        EXPECT_EQ(callee->call_id, caller->call_id);
        callee->take_btn->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return callee->live && caller->live; }, 30000)) << latency;
        EXPECT_EQ(callee->status_text(), QStringLiteral("Connected"));
        EXPECT_EQ(caller->status_text(), QStringLiteral("Connected"));

        // Clips both ways.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return fixtures().heard.contains(QStringLiteral("sara heard clip-to-ali")) &&
                       fixtures().heard.contains(QStringLiteral("ali heard clip-to-sara"));
            },
            30000))
            << latency << " heard: " << fixtures().heard.join(", ").toStdString();
        EXPECT_GE(chunks("ali"), 1);
        EXPECT_GE(chunks("sara"), 1);
        // The next polls of both sides ask only for newer clips.
        for (const char* who : {"ali", "sara"}) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !afters(who).empty() && afters(who).back() > 0; }, 30000)) << who;
            const std::vector<long long> a = afters(who);
            EXPECT_TRUE(std::is_sorted(a.begin(), a.end())) << who;
        }

        // Sara closes with Escape while her poll is held at the service.
        standin::hold_calls(server->state(), "call_audio", "sara");
        ASSERT_TRUE(QTest::qWaitFor([&] { return standin::held_calls(server->state()) == 1; }, 30000)) << latency;
        ASSERT_TRUE(callee->_busy);
        const int ends_before = ends();
        QTest::keyClick(callee.data(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ends() == ends_before + 1; }, 30000)) << latency;
        EXPECT_FALSE(page->_call_open);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !caller->timer->isActive(); }, 30000)) << latency;
        EXPECT_EQ(caller->status_text(), QStringLiteral("Hang up"));
        standin::release_calls(server->state());
        desk->settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(callee.isNull());
        // Ali's dialog stays until he closes it; the call is over, so nothing more is sent.
        caller->hang_btn->click();
        ali->settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(caller.isNull());
    }
}

TEST_F(CallEndToEnd, AcceptingACallTheCallerHasAlreadyEndedShowsTheEndAndSendsNothing) {
    QPointer<CallDialog> caller = new CallDialog(ali.get(), ali_host.get(), QStringLiteral("sara"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !caller->call_id.isEmpty(); }, 30000));
    page->_got(json_value(Json{{"friends", {"ali"}}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->findChildren<CallDialog*>().isEmpty(); }, 30000));
    QPointer<CallDialog> callee = page->findChildren<CallDialog*>().first();
    EXPECT_EQ(callee->status_text(), QStringLiteral("Ringing…"));

    // Ali gives up before sara answers.
    caller->hang_btn->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends() == 1; }, 30000));

    // Sara presses Accept (again, should a poll of hers be out at that moment).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (!callee->ended() && callee->take_btn->isEnabled()) callee->take_btn->click();
            return callee->ended();
        },
        30000));
    EXPECT_EQ(callee->status_text(), QStringLiteral("Hang up"));
    EXPECT_FALSE(callee->live);
    EXPECT_FALSE(callee->timer->isActive());
    desk->settle();
    EXPECT_EQ(fixtures().starts, 0);
    EXPECT_EQ(chunks("sara"), 0);
    EXPECT_EQ(chunks("ali"), 0);
    callee->hang_btn->click();
    desk->settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(callee.isNull());
}

}  // namespace

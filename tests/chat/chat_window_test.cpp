// The chat page inside the main window against the stand-in's demo chat: the requests
// that showing the page, opening a friend or a room, switching windows and leaving the
// page make, as the stand-in records them.
#include "chat/chat_page.h"

#include "routes.h"
#include "service/daza_api.h"
#include "lang/i18n.h"
#include "standin.h"
#include "test_env.h"
#include "window/daza_window.h"
#include "window/gate.h"
#include "window/row_pool.h"
#include "cpu_clock.h"
#include "window/bundle_takers.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

using namespace daza;
using daza::standin::StandIn;

namespace {

class Desk : public DazaWindow {
public:
    Desk()
        : DazaWindow([](const QString& key, DazaWindow& w) -> QWidget* {
              if (key == QLatin1String("chat")) return new ChatPage(&w);
              return nullptr;
          }) {}
    ChatPage* page() { return static_cast<ChatPage*>(chat); }
};

// The rows a list area shows (a pool's rows near the view in its place), hidden ones left out.
QList<QWidget*> rows_of(QLayout* layout) {
    QList<QWidget*> out;
    for (QWidget* w : laid_out_rows(layout))
        if (!w->isHidden()) out << w;
    return out;
}

QStringList shown_texts(QLayout* layout) {
    QStringList out;
    for (QWidget* w : rows_of(layout)) {
        if (auto* b = qobject_cast<QPushButton*>(w))
            out << b->text().remove(QChar(0x200E));
        else if (auto* l = qobject_cast<QLabel*>(w))
            out << l->text();
        else if (auto* l = w->findChild<QLabel*>())
            out << l->text();
    }
    return out;
}

class ChatWindow : public ::testing::Test {
protected:
    void SetUp() override {
        set_lang(QStringLiteral("en"));
        test::fresh_appdata();
        standin::seed_demo_chat(server.state());
        ASSERT_TRUE(server.start());
        setenv("DAZA_BASE_OVERRIDE", server.origin().c_str(), 1);
        w = std::make_unique<Desk>();
        w->show();
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        // Sign in as ali through the card, and let the account sync finish.
        w->show_gate();
        w->gate->who->setText(QStringLiteral("ali"));
        w->gate->secret->setText(QStringLiteral("ali-demo-pass"));
        w->gate->go->click();
        settle();
        ASSERT_TRUE(w->api().signed_in());
        server.clear_received();
    }
    void TearDown() override {
        if (w) settle();
        w.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        unsetenv("DAZA_BASE_OVERRIDE");
        set_lang(QStringLiteral("fa"));
    }
    void settle() { ASSERT_TRUE(QTest::qWaitFor([this] { return w->_busy == 0; }, 30000)); }
    // The friends requests so far, as "op" and the peer when there is one.
    QStringList asked() const {
        QStringList out;
        for (const auto& r : server.received()) {
            if (r.path != "/api/phone/friends") continue;
            const Json body = r.json().value_or(Json::object());
            QString line = QString::fromStdString(body.value("op", std::string("?")));
            if (body.contains("peer")) line += " " + QString::fromStdString(body["peer"].get<std::string>());
            out << line;
        }
        return out;
    }
    // Lets the timers run for a while with short intervals, then counts what was asked.
    QStringList run_for(int ms) {
        server.clear_received();
        QTest::qWait(ms);
        settle();
        return asked();
    }
    // Lets the timers run until `line` has been asked `times` times, then counts what was asked.
    QStringList run_until_asked(const QString& line, int times) {
        server.clear_received();
        const bool reached = QTest::qWaitFor([&] { return asked().count(line) >= times; }, 30000);
        settle();
        const QStringList out = asked();
        EXPECT_TRUE(reached) << out.join(", ").toStdString();
        return out;
    }

    StandIn server;
    std::unique_ptr<Desk> w;
};

}  // namespace

TEST_F(ChatWindow, PollsFollowThePageTheConversationAndTheActiveWindow) {
    ChatPage* page = w->page();
    // The account sync already handed its book to the page.
    EXPECT_EQ(shown_texts(page->people),
              (QStringList{"\u25CF @sara", "\u25CB @reza", "Group", "Velk crew"}));

    w->open_page(QStringLiteral("chat"));
    EXPECT_EQ(w->_busy, 1) << "one friends request at once";
    settle();
    EXPECT_EQ(asked(), QStringList{QStringLiteral("list")});
    EXPECT_EQ(page->_thread_timer->interval(), 8000);
    EXPECT_TRUE(page->_thread_timer->isActive());

    // Clicking sara asks for her thread; her messages show when the book arrives.
    server.clear_received();
    qobject_cast<QPushButton*>(rows_of(page->people).value(0))->click();
    settle();
    EXPECT_TRUE(asked().contains(QStringLiteral("list sara")));
    const QStringList thread = shown_texts(page->thread);
    ASSERT_EQ(thread.size(), 4);
    EXPECT_EQ(thread.last(), QString::fromUtf8(u8"آره، ساعت نه."));
    EXPECT_EQ(w->status->text(), QStringLiteral("Chat synced"));

    // The same decisions at a faster pace: thread polls while the window is active...
    page->_thread_timer->setInterval(150);
    const QStringList active = run_until_asked(QStringLiteral("list sara"), 2);
    EXPECT_GE(active.count(QStringLiteral("list sara")), 2) << active.join(", ").toStdString();
    // ...none while another window is active...
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isActiveWindow(); }, 30000));
    EXPECT_EQ(run_for(700), QStringList());
    // ...and with the room open, the friends list on every tick, active or not.
    page->_open_room(QStringLiteral("r_demo"), QStringLiteral("Velk crew"));
    EXPECT_EQ(shown_texts(page->thread).first(), QStringLiteral("sara: Welcome to the crew room."));
    const QStringList room = run_until_asked(QStringLiteral("list"), 2);
    EXPECT_GE(room.count(QStringLiteral("list")), 2);
    EXPECT_EQ(room.count(QStringLiteral("list")), room.size());

    // Leaving the page stops every request.
    QApplication::setActiveWindow(w.get());
    page->_friends_timer->setInterval(150);
    w->open_page(QStringLiteral("vpn"));
    EXPECT_FALSE(page->_thread_timer->isActive());
    EXPECT_FALSE(page->_friends_timer->isActive());
    settle();
    EXPECT_EQ(run_for(700), QStringList());
}

// The account sync's book of a long friends list is read off the window's thread: handing it
// to the chat page costs the window little, and every friend shows once it is read.
TEST_F(ChatWindow, ALongSyncBookIsReadOffTheWindowThread) {
    Json friends = Json::array();
    Json presence = Json::object();
    auto& names = static_cast<std::vector<std::pair<const std::string, Json>>&>(presence.get_ref<Json::object_t&>());
    for (int i = 0; i < 330000; ++i) {
        friends.push_back("f" + std::to_string(i));
        names.emplace_back("f" + std::to_string(i), i % 2 == 1);
    }
    Json bundle = Json{{"friends", Json::array()}, {"book", {{"friends", friends}, {"presence", presence}}}};
    const SyncParts parts = sync_parts(std::move(bundle));
    test::CpuClock ui;
    w->_sync_ok(parts);
    // Reading 330,000 friends and their presence on the window's thread held it for a second.
    EXPECT_LT(ui.elapsed(), 300);
    ChatPage* page = w->page();
    ASSERT_TRUE(QTest::qWaitFor([page] { return page->friend_rows->count() == 330000; }, 60000));
    EXPECT_EQ(page->book().at("friends").size(), 330000u);
}

// The window's ask cycle of the in-window chat, against the local stand-in.
#include "assistant/ai_page.h"
#include "assistant/vuzor_page.h"
#include "service/daza_api.h"
#include "lang/i18n.h"
#include "standin.h"
#include "test_env.h"
#include "window/daza_window.h"
#include "window/gate.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using namespace daza;
using standin::Answer;
using standin::StandIn;

namespace {

class Desk : public DazaWindow {
public:
    Desk()
        : DazaWindow([](const QString& key, DazaWindow& w) -> QWidget* {
              if (key == QLatin1String("vuzor")) return make_vuzor(w);
              if (key == QLatin1String("assistants")) return new AiPage(&w, w.vuzor);
              return nullptr;
          }) {}
    void _set_status(const QString& text, bool bad = false) override {
        lines << qMakePair(text, bad);
        DazaWindow::_set_status(text, bad);
    }
    VuzorPage* chat() { return static_cast<VuzorPage*>(vuzor); }
    AiPage* personas() { return static_cast<AiPage*>(ai); }
    QList<QPair<QString, bool>> lines;
};

QStringList said(VuzorPage* v) {
    QStringList out;
    for (auto* b : v->host->findChildren<Bubble*>()) out << b->text();
    return out;
}

QStringList chip_texts(VuzorPage* v) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList out;
    for (int i = 0; i < v->chips->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(v->chips->itemAt(i)->widget())) out << b->text();
    return out;
}

struct WindowAsk : ::testing::Test {
    void SetUp() override {
        set_lang(QStringLiteral("en"));
        test::fresh_appdata();
        ASSERT_TRUE(server.start());
        setenv("DAZA_BASE_OVERRIDE", server.origin().c_str(), 1);
        w = std::make_unique<Desk>();
        w->show();
        settle();
    }
    void TearDown() override {
        if (w) settle();
        w.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        unsetenv("DAZA_BASE_OVERRIDE");
        set_lang(QStringLiteral("fa"));
    }
    void settle() { ASSERT_TRUE(QTest::qWaitFor([this] { return w->_busy == 0; }, 15000)); }
    void sign_in() {
        w->api().login(QStringLiteral("ali"), QStringLiteral("ali-demo-pass"));
        server.clear_received();
        w->lines.clear();
    }
    void type(const QString& text) {
        w->chat()->box->setText(text);
        QTest::keyClick(w->chat()->box, Qt::Key_Return);
    }
    int chat_requests() const {
        int n = 0;
        for (const auto& r : server.received()) n += r.path == "/api/agent/chat";
        return n;
    }
    StandIn server;
    std::unique_ptr<Desk> w;
};

TEST_F(WindowAsk, SignedOutAskOpensTheCardAndSendsNothing) {
    w->chat()->set_chips({QStringLiteral("old")});
    type(QStringLiteral("hi"));
    settle();
    EXPECT_EQ(said(w->chat()).last(), QStringLiteral("Enter with your Velk V account, then ask again."));
    EXPECT_FALSE(said(w->chat()).contains(QStringLiteral("hi")));
    EXPECT_TRUE(w->gate->isVisible());
    EXPECT_EQ(chat_requests(), 0);
    EXPECT_EQ(chip_texts(w->chat()), QStringList{QStringLiteral("old")});
}

TEST_F(WindowAsk, AnAnswerBringsItsChipsAndAChipAsksAgain) {
    sign_in();
    type(QStringLiteral("hello"));
    EXPECT_FALSE(w->chat()->go->isEnabled());
    EXPECT_TRUE(chip_texts(w->chat()).isEmpty());
    settle();
    ASSERT_FALSE(w->lines.isEmpty());
    EXPECT_EQ(w->lines.first(), qMakePair(QStringLiteral("Vuzor is writing\u2026"), false));
    EXPECT_EQ(w->lines.last(), qMakePair(QStringLiteral("Vuzor"), false));
    const QStringList lines = said(w->chat());
    EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{QStringLiteral("hello"), QStringLiteral("(velk) I heard: hello")}));
    EXPECT_TRUE(w->chat()->go->isEnabled());
    const QStringList chips = chip_texts(w->chat());
    EXPECT_EQ(chips, (QStringList{QStringLiteral("Show my volume"), QStringLiteral("Open the shop"), QStringLiteral("Connect")}));

    qobject_cast<QPushButton*>(w->chat()->chips->itemAt(0)->widget())->click();
    settle();
    EXPECT_EQ(chat_requests(), 2);
    EXPECT_EQ(server.last("/api/agent/chat")->json().value()["text"], "Show my volume");
}

TEST_F(WindowAsk, ThePickedPersonaTravelsWithTheNextQuestion) {
    sign_in();
    w->personas()->_chips[1]->click();  // Zizu
    type(QStringLiteral("yo"));
    settle();
    auto body = server.last("/api/agent/chat")->json();
    ASSERT_TRUE(body);
    EXPECT_EQ((*body)["who"], "zizu");
}

TEST_F(WindowAsk, AnAnswerWithManyChipsShowsSix) {
    sign_in();
    server.script("/api/agent/chat",
                  Answer::json(200, {{"reply", ""}, {"chips", {"1", "2", "3", "4", "5", "6", "7", "8"}}}));
    type(QStringLiteral("hi"));
    settle();
    EXPECT_EQ(said(w->chat()).last(), QStringLiteral("Vuzor came back empty. Ask again."));
    EXPECT_EQ(chip_texts(w->chat()).size(), 6);
}

TEST_F(WindowAsk, ASessionThatEndedOpensTheCardAndSignsOut) {
    sign_in();
    server.script("/api/agent/chat", Answer::json(401, {{"detail", "no"}}));
    type(QStringLiteral("hi"));
    settle();
    const QString gone = QStringLiteral("This account is not on the desk anymore. Enter again.");
    EXPECT_EQ(said(w->chat()).last(), gone);
    EXPECT_TRUE(w->lines.contains(qMakePair(gone, true)));
    EXPECT_TRUE(w->gate->isVisible());
    EXPECT_TRUE(w->chat()->go->isEnabled());
    EXPECT_TRUE(chip_texts(w->chat()).isEmpty());
    EXPECT_FALSE(w->api().signed_in());
    EXPECT_EQ(w->account->text(), t("enter"));
}

TEST_F(WindowAsk, ANewWindowStartsWithTheMainPersona) {
    w->personas()->pick(QStringLiteral("news"), QStringLiteral("News"));
    w.reset();
    w = std::make_unique<Desk>();
    settle();
    EXPECT_EQ(w->ai_who(), QStringLiteral("velk"));
    EXPECT_EQ(w->chat()->sub->text(), QStringLiteral("Same Vuzor as the phone. Your Velk V account opens the door."));
}

}  // namespace

// The window's ask cycle of the in-window chat, against the local stand-in.
#include "ink.h"
#include "assistant/ai_page.h"
#include "assistant/vuzor_page.h"
#include "service/daza_api.h"
#include "lang/i18n.h"
#include "standin.h"
#include "test_env.h"
#include "window/daza_window.h"
#include "window/gate.h"
#include "window/palette.h"
#include "lang/themes.h"
#include "transport/session.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace daza;
using daza::test::apart;
using daza::test::ink_in;
using standin::Answer;
using standin::StandIn;

namespace {

// A real window with just the two pages the chat needs; its page factory answers nullptr for other
// keys. It also keeps a record of the status lines, so a test can check what was shown during an
// ask and not just the final text.
class Desk : public DazaWindow {
public:
    explicit Desk(Pages pages = Pages::all_at_once)
        : DazaWindow(
              [](const QString& key, DazaWindow& w) -> QWidget* {
                  if (key == QLatin1String("vuzor")) return make_vuzor(w);
                  // The persona page is handed whatever w.vuzor holds at this moment, so the chat
                  // has to be in place before this page is built.
                  if (key == QLatin1String("assistants")) return new AiPage(&w, w.vuzor);
                  return nullptr;
              },
              pages) {}
    // Records first and then forwards, so the window still shows the line. Calls made while the
    // DazaWindow constructor runs don't reach this override, and lines holds nothing from them.
    void _set_status(const QString& text, bool bad = false) override {
        lines << qMakePair(text, bad);
        DazaWindow::_set_status(text, bad);
    }
    // The cast is unchecked and relies on the factory above making a VuzorPage. A null pointer
    // stays null, which the late-built window at the end of the tests waits on.
    VuzorPage* chat() { return static_cast<VuzorPage*>(vuzor); }
    AiPage* personas() { return static_cast<AiPage*>(ai); }
    QList<QPair<QString, bool>> lines;
};

// The texts of the chat bubbles in child order; the tests read the last one as the newest.
QStringList said(VuzorPage* v) {
    QStringList out;
    for (auto* b : v->host->findChildren<Bubble*>()) out << b->text();
    return out;
}

QStringList chip_texts(VuzorPage* v) {
    // Deferred deletes normally wait for the event loop. Running them here keeps chips already
    // marked for deletion out of the list. Layout items without a button, such as spacers, are
    // skipped by the cast below.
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
        // w is null if SetUp stopped early. Otherwise open work ends first, and the window and its
        // deferred deletes go while the override is still set.
        if (w) settle();
        w.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        unsetenv("DAZA_BASE_OVERRIDE");
        set_lang(QStringLiteral("fa"));
    }
    // Waits up to 30 seconds for the window's count of open work to reach zero. A failed ASSERT
    // leaves just this helper, so the calling test records the failure and goes on.
    void settle() { ASSERT_TRUE(QTest::qWaitFor([this] { return w->_busy == 0; }, 30000)); }
    void sign_in() {
        w->api().login(QStringLiteral("ali"), QStringLiteral("ali-demo-pass"));
        // Forgets the login's own traffic and status lines, so that later counts and lines.first()
        // belong to the ask under test.
        server.clear_received();
        w->lines.clear();
    }
    // Goes through the Return key like a user, and replaces whatever the box held.
    void type(const QString& text) {
        w->chat()->box->setText(text);
        QTest::keyClick(w->chat()->box, Qt::Key_Return);
    }
    int chat_requests() const {
        int n = 0;
        for (const auto& r : server.received()) n += r.path == "/api/agent/chat";
        return n;
    }
    // Declared before w, so it is destroyed after it and the window never outlives its server.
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
    // The ask is turned back before it touches the chat: the old chip stays and the question gets
    // no bubble.
    EXPECT_EQ(chip_texts(w->chat()), QStringList{QStringLiteral("old")});
}

TEST_F(WindowAsk, AnAnswerBringsItsChipsAndAChipAsksAgain) {
    sign_in();
    type(QStringLiteral("hello"));
    // Looked at before settle(), while the ask is still open: the button is off and the earlier
    // chips are gone.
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

    // A chip sends its own text as the next question, which makes the second request after the
    // typed one.
    qobject_cast<QPushButton*>(w->chat()->chips->itemAt(0)->widget())->click();
    settle();
    EXPECT_EQ(chat_requests(), 2);
    EXPECT_EQ(server.last("/api/agent/chat")->json().value()["text"], "Show my volume");
}

TEST_F(WindowAsk, AfterAnAnswerTheFocusIsStillInTheBoxForTheNextQuestion) {
    sign_in();
    // hasFocus() is true only in the active window, so activation has to come first.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->open_page(QStringLiteral("assistants"));
    QLineEdit* box = w->chat()->box;
    ASSERT_TRUE(QTest::qWaitFor([box] { return box->hasFocus(); }, 30000));
    type(QStringLiteral("hello"));
    settle();
    ASSERT_EQ(said(w->chat()).last(), QStringLiteral("(velk) I heard: hello"));
    EXPECT_TRUE(box->hasFocus()) << qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                                          : QStringLiteral("nothing"));
    // A follow-up typed at once lands in the box, and no sign-in card opens.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("and more"));
    EXPECT_EQ(box->text(), QStringLiteral("and more"));
    EXPECT_FALSE(w->gate->isVisible());
}

TEST_F(WindowAsk, AFocusMovedElsewhereWhileBusyIsLeftThere) {
    sign_in();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->open_page(QStringLiteral("assistants"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return w->chat()->box->hasFocus(); }, 30000));
    // The busy state is switched by hand, with no request, so the focus moves at a known point
    // between its start and end.
    w->chat()->set_busy(true);
    w->personas()->_chips[2]->setFocus();
    w->chat()->set_busy(false);
    EXPECT_TRUE(w->personas()->_chips[2]->hasFocus());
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
    // Two edges in one answer: an empty reply is replaced by a fixed line, and of the eight chips
    // six are shown.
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
    // Searched for anywhere in the record, since other status lines may follow it; true marks it
    // as bad.
    EXPECT_TRUE(w->lines.contains(qMakePair(gone, true)));
    EXPECT_TRUE(w->gate->isVisible());
    EXPECT_TRUE(w->chat()->go->isEnabled());
    EXPECT_TRUE(chip_texts(w->chat()).isEmpty());
    EXPECT_FALSE(w->api().signed_in());
    EXPECT_EQ(w->account->text(), t("enter"));
}

TEST_F(WindowAsk, ANewWindowStartsWithTheMainPersona) {
    w->personas()->pick(QStringLiteral("news"), QStringLiteral("News"));
    // Without this, the assignment below would build the second window while the first was still
    // alive.
    w.reset();
    w = std::make_unique<Desk>();
    settle();
    EXPECT_EQ(w->ai_who(), QStringLiteral("velk"));
    EXPECT_EQ(w->chat()->sub->text(), QStringLiteral("Same Vuzor as the phone. Your Velk V account opens the door."));
}

// ---- the chat as the program builds it: after the window's first paint ------------------

TEST(WindowAskLook, AtStartTheChatWearsTheSavedLightTheme) {
    set_lang(QStringLiteral("en"));
    int light = 0;
    for (const DazaTheme& th : themes::ALL()) {
        if (th.night) continue;
        ++light;
        SCOPED_TRACE(th.id.toStdString());
        test::fresh_appdata();
        // Saved after the fresh folder is made and before the window exists, so the theme is there
        // from the start.
        save_session(Json{{"theme", th.id.toStdString()}});
        auto w = std::make_unique<Desk>(DazaWindow::Pages::start_page_first);
        w->resize(1120, 680);
        w->show();
        // With start_page_first the two pages come later, and until then both pointers may be
        // null.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->chat() && w->personas(); }, 30000));
        w->open_page(QStringLiteral("assistants"));
        VuzorPage* v = w->chat();
        v->box->setText(QStringLiteral("MMMMMM"));
        // Without its blinking cursor.
        v->box->clearFocus();
        QCoreApplication::processEvents();
        const QImage img = v->grab().toImage();

        const QColor ground(th.bg);
        const QColor title = ink_in(img, v->headline->geometry(), ground);
        EXPECT_GE(contrast(title, ground), 4.5) << qPrintable(title.name());
        // The box: the theme's card under the theme's text.
        const QRect box = v->box->geometry();
        // Three pixels in from the corner lies inside the border and clear of the text. Both names
        // are put in upper case because QColor::name() gives lower-case digits.
        EXPECT_EQ(img.pixelColor(box.topLeft() + QPoint(3, 3)).name().toUpper(), th.card.toUpper());
        const QColor typed = ink_in(img, box.adjusted(2, 2, -2, -2), QColor(th.card));
        EXPECT_LE(apart(typed, QColor(th.text)), 8) << qPrintable(typed.name());

        // No fixture here, so each round does its own waiting and clearing before the next theme's
        // window.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->_busy == 0; }, 30000));
        w.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Also guards the loop itself: if it skipped every theme, the checks inside would pass without
    // running.
    EXPECT_EQ(light, 5);
    set_lang(QStringLiteral("fa"));
}

}  // namespace

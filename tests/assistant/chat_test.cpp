// The in-window chat widget and the persona picker above it.
#include "assistant/ai_page.h"
#include "assistant/vuzor_page.h"
#include "cpu_clock.h"
#include "fake_window.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "test_env.h"
#include "window/palette.h"

#include <QApplication>
#include <QImage>
#include <QColor>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include "reading_side.h"
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace daza;
using daza::test::FakeWindow;

namespace {

QList<Bubble*> bubbles(VuzorPage& v) { return v.host->findChildren<Bubble*>(); }

QList<QPushButton*> chip_buttons(VuzorPage& v) {
    QList<QPushButton*> out;
    for (int i = 0; i < v.chips->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(v.chips->itemAt(i)->widget())) out << b;
    return out;
}

struct Chat : ::testing::Test {
    void SetUp() override { themes::use(QStringLiteral("tovrin")); }
    VuzorPage v;
};

TEST_F(Chat, StartsWithTheGreetingAndAnIdleRow) {
    ASSERT_EQ(bubbles(v).size(), 1);
    EXPECT_EQ(bubbles(v)[0]->text(), QStringLiteral("Vuzor is here. Ask the way you do on the phone."));
    EXPECT_TRUE(v.go->isEnabled());
    EXPECT_EQ(v.go->text(), QStringLiteral("Send"));
    EXPECT_TRUE(chip_buttons(v).isEmpty());
}

TEST_F(Chat, ReturnAndSendEmitTheStrippedQuestion) {
    QSignalSpy spy(&v, &VuzorPage::send);
    v.box->setText(QStringLiteral("   "));
    QTest::keyClick(v.box, Qt::Key_Return);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(v.box->text(), QStringLiteral("   "));
    EXPECT_EQ(bubbles(v).size(), 1);

    v.box->setText(QStringLiteral("  hi  "));
    QTest::keyClick(v.box, Qt::Key_Return);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toString(), QStringLiteral("hi"));
    EXPECT_TRUE(v.box->text().isEmpty());

    v.box->setText(QStringLiteral(" again"));
    v.go->click();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[1][0].toString(), QStringLiteral("again"));
}

TEST_F(Chat, BusyDisablesBothWaysOfSending) {
    QSignalSpy spy(&v, &VuzorPage::send);
    v.set_busy(true);
    EXPECT_FALSE(v.box->isEnabled());
    EXPECT_FALSE(v.go->isEnabled());
    EXPECT_EQ(v.go->text(), QStringLiteral("\u2026"));
    v.box->setText(QStringLiteral("hi"));
    v.go->click();
    QTest::keyClick(v.box, Qt::Key_Return);
    EXPECT_EQ(spy.count(), 0);
    v.set_busy(false);
    EXPECT_TRUE(v.go->isEnabled());
    EXPECT_EQ(v.go->text(), QStringLiteral("Send"));
}

TEST_F(Chat, ChipsAreReplacedAndSendTheirTextUnstripped) {
    QSignalSpy spy(&v, &VuzorPage::send);
    v.set_chips({QStringLiteral("a"), QStringLiteral("b")});
    v.set_chips({QStringLiteral(" Show my volume "), QStringLiteral("Fish & chips")});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto buttons = chip_buttons(v);
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("Fish && chips"));
    buttons[0]->click();
    buttons[1]->click();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[0][0].toString(), QStringLiteral(" Show my volume "));
    EXPECT_EQ(spy[1][0].toString(), QStringLiteral("Fish & chips"));

    v.set_chips({});
    EXPECT_TRUE(chip_buttons(v).isEmpty());
}

TEST_F(Chat, LinesArePlainAndWrapInsideTheirWidth) {
    v.say(QStringLiteral("<b>not bold</b> ") + QString(400, QLatin1Char('x')), true);
    auto* b = bubbles(v).last();
    EXPECT_EQ(b->textFormat(), Qt::PlainText);
    EXPECT_TRUE(b->wordWrap());
    EXPECT_EQ(b->maximumWidth(), 520);
    EXPECT_TRUE(b->styleSheet().startsWith(QStringLiteral("background:#2A2418;")));
}

TEST_F(Chat, AMegabyteReplyIsLaidOutOnceNotAtEveryPaint) {
    v.resize(800, 600);
    v.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    QString reply;
    for (int i = 0; reply.size() < 1000000; ++i) reply += QStringLiteral("word%1 ").arg(i % 97);
    reply += QStringLiteral("\nlast line");
    v.say(reply, false);
    auto* b = bubbles(v).last();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b->height() > 20000; }, 30000))
        << b->height() << " " << b->sizeHint().height() << " " << b->minimumSizeHint().height() << " "
        << v.host->height();
    EXPECT_TRUE(b->long_line());
    // Shown whole: nothing of it is cut, and the bubble is as tall as its text.
    EXPECT_EQ(b->text(), reply);
    EXPECT_EQ(b->width(), 520);
    // Repaints, scrolling included, cost what is in view (a second and more each before).
    test::CpuClock clock;
    for (int i = 0; i < 3; ++i) {
        clock.restart();
        v.scroll->verticalScrollBar()->setValue(i * 5000);
        v.repaint();
        EXPECT_LT(clock.elapsed(), 400) << i;
    }
    // Paints its text: the bubble's pixels are not all its background.
    const QImage shot = b->grab(QRect(0, 0, 520, 60)).toImage();
    const QRgb background = shot.pixel(2, 2);
    int inked = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) inked += shot.pixel(x, y) != background;
    EXPECT_GT(inked, 100);

    // A short line stays an ordinary, selectable label.
    v.say(QStringLiteral("short"), false);
    EXPECT_FALSE(bubbles(v).last()->long_line());
    EXPECT_TRUE(bubbles(v).last()->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST_F(Chat, ThemeChangeRestylesTheFrameButNotTheBubbles) {
    v.set_chips({QStringLiteral("x")});
    const QString bubble_before = bubbles(v)[0]->styleSheet();
    const DazaTheme& th = themes::use(themes::ALL().back().id);
    v.restyle();
    EXPECT_EQ(v.styleSheet(), QStringLiteral("background:") + th.bg + QStringLiteral(";"));
    EXPECT_TRUE(v.box->styleSheet().contains(th.card));
    EXPECT_EQ(bubbles(v)[0]->styleSheet(), bubble_before);
    // The chips keep their brass where it reads and take a darker shade of it on a light ground.
    EXPECT_FALSE(chip_buttons(v)[0]->styleSheet().contains(QStringLiteral("#C6A36A")));
    EXPECT_TRUE(chip_buttons(v)[0]->styleSheet().contains(readable(BRASS, th.bg)));
    EXPECT_GE(contrast(QColor(readable(BRASS, th.bg)), QColor(th.bg)), 4.5);
    themes::use(QStringLiteral("daza"));
    v.restyle();
    v.set_chips({QStringLiteral("y")});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(chip_buttons(v)[0]->styleSheet().contains(QStringLiteral("color:#C6A36A")));
}

// ---- the persona picker

struct Personas : ::testing::Test {
    void SetUp() override {
        test::fresh_appdata();
        themes::use(QStringLiteral("tovrin"));
        chat = new VuzorPage;
        page = std::make_unique<AiPage>(&desk, chat);
    }
    void TearDown() override { set_lang(QStringLiteral("fa")); }
    int highlighted() const {
        int n = 0, at = -1;
        for (int i = 0; i < page->_chips.size(); ++i)
            if (page->_chips[i]->styleSheet().contains(QStringLiteral("background:") + themes::current().primary)) {
                ++n;
                at = i;
            }
        return n == 1 ? at : -1;
    }
    FakeWindow desk;
    VuzorPage* chat = nullptr;
    std::unique_ptr<AiPage> page;
};

TEST_F(Personas, PickSetsThePersonaTheSubtitleAndTheHighlight) {
    ASSERT_EQ(page->_chips.size(), 8);
    EXPECT_EQ(highlighted(), 0);
    EXPECT_EQ(chat->sub->text(), QStringLiteral("Same Vuzor as the phone. Your Velk V account opens the door."));

    set_lang(QStringLiteral("fa"));
    page->_chips[1]->click();
    EXPECT_EQ(desk.who, QStringLiteral("zizu"));
    EXPECT_EQ(chat->sub->text(), QStringLiteral("Zizu · دوست اتاق · همان مدل گوشی، با حساب خودتان"));
    EXPECT_EQ(highlighted(), 1);

    set_lang(QStringLiteral("en"));
    page->_chips[1]->click();
    EXPECT_EQ(chat->sub->text(), QStringLiteral("Zizu · A friend in the room · The same model as on your phone, with your own account"));
    EXPECT_EQ(highlighted(), 1);

    page->_chips[7]->click();
    EXPECT_EQ(desk.who, QStringLiteral("gamer"));
    EXPECT_EQ(highlighted(), 7);
}

TEST_F(Personas, AnUnknownIdFallsBackToTheMainHint) {
    set_lang(QStringLiteral("en"));
    page->pick(QStringLiteral("nobody"), QStringLiteral("Nobody"));
    EXPECT_EQ(chat->sub->text(), QStringLiteral("Nobody · Main support · The same model as on your phone, with your own account"));
    EXPECT_EQ(highlighted(), -1);
}

TEST_F(Personas, ThemeChangeKeepsTheHighlightInTheNewColours) {
    page->pick(QStringLiteral("news"), QStringLiteral("News"));
    const DazaTheme& th = themes::use(themes::ALL()[3].id);
    page->restyle();
    EXPECT_EQ(highlighted(), 6);
    // Yahoo Lounge: its ink on its primary and its primary on its ground fall short of 3:1 and
    // take the readable step.
    EXPECT_TRUE(page->_chips[6]->styleSheet().contains(QStringLiteral("color:") + seen_on(th.ink, th.primary)));
    EXPECT_TRUE(page->_chips[0]->styleSheet().contains(QStringLiteral("border:1px solid ") + seen_on(th.primary, th.bg)));
    EXPECT_NE(seen_on(th.ink, th.primary), th.ink);
}

TEST_F(Personas, PickingAsksNothingAndLeavesTheChatAlone) {
    chat->set_chips({QStringLiteral("keep")});
    page->pick(QStringLiteral("zizu"), QStringLiteral("Zizu"));
    EXPECT_EQ(desk.started, 0);
    EXPECT_EQ(chip_buttons(*chat).size(), 1);
    EXPECT_EQ(bubbles(*chat).size(), 1);
}

}  // namespace

namespace {

// In Persian the head of the chat (the Latin kicker, title and subtitle) stands on the reading side.
TEST(ChatHead, InPersianTheKickerTitleAndSubtitleStandAtTheRight) {
    themes::use(QStringLiteral("tovrin"));
    {
        test::PersianRightToLeft persian;
        VuzorPage v;
        v.restyle();
        v.resize(900, 600);
        v.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
        EXPECT_TRUE(test::first_line_at_right(v.kicker));
        EXPECT_TRUE(test::first_line_at_right(v.headline));
        EXPECT_TRUE(test::first_line_at_right(v.sub));
    }
}

}  // namespace

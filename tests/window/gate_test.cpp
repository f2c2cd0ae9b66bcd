// The sign-in card and the dimming overlay.
#include "lang/i18n.h"
#include "lang/themes.h"
#include "window/dim.h"
#include "window/gate.h"
#include "window/helpers.h"
#include "window/palette.h"
#include "reading_side.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace daza;

namespace {

// The exact sheet a new card carries before any restyle(). It is compared as one string, so even a
// change of spacing or rule order in the card fails. Unlike the sheets restyle() builds, it also
// sets the two selection colours.
const QString BUILD_SHEET = QStringLiteral(
    "#gate { background:#161922; border:1px solid #3A3428; }QLineEdit { background:transparent; color:#E7E1D6; "
    "border:none; border-bottom:1px solid #3A3428; padding:8px 2px; font-size:15px; "
    "selection-background-color:#C6A36A; selection-color:#16140F; }QLineEdit:focus { border-bottom:1px solid "
    "#C6A36A; }");
// Look of the status line for errors, and also for the emptied line after set_inside(false).
const QString ROSE_STYLE =
    QStringLiteral("color:#C47A6A; font-family:'Segoe UI'; font-size:12px; background:transparent;");
// The same status line while someone is signed in; only the colour differs from ROSE_STYLE.
const QString GREEN_STYLE =
    QStringLiteral("color:#7D9A86; font-family:'Segoe UI'; font-size:12px; background:transparent;");

// A card placed on a visible stage, for the tests that send real clicks and keys or measure the
// laid-out text. The stage owns the card, so the raw pointer lives as long as this struct.
struct Shown {
    QWidget stage;
    Gate* gate;
    Shown() {
        stage.resize(1000, 700);
        // Created before stage.show(), so the card becomes visible together with its parent. A
        // child added to a parent already on screen would stay hidden until shown itself.
        gate = new Gate(&stage);
        gate->setGeometry(gate_geometry(stage.size()));
        stage.show();
        // EXPECT and not ASSERT, because the ASSERT macros return from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&stage));
    }
};

}  // namespace

TEST(Gate, AFreshCardShowsItsBuildTimeLook) {
    for (const char* code : {"fa", "en"}) {
        // The language is set before each card is built, and the expected texts come from t() in
        // that same language.
        SCOPED_TRACE(code);
        set_lang(QString::fromLatin1(code));
        Gate gate;
        EXPECT_EQ(gate.objectName(), QStringLiteral("gate"));
        EXPECT_EQ(gate.styleSheet(), BUILD_SHEET);
        // isHidden() and not isVisible(): this card is never shown, so isVisible() would be false
        // for all its parts and prove nothing.
        EXPECT_TRUE(gate.out->isHidden());
        EXPECT_TRUE(gate.remember->isChecked());
        EXPECT_EQ(gate.remember->text(), t("remember_me"));
        EXPECT_EQ(gate.remember->styleSheet(), QStringLiteral("QCheckBox { color:#9A948A; font-size:12px; }"));
        EXPECT_TRUE(gate.err->text().isEmpty());
        EXPECT_EQ(gate.err->textFormat(), Qt::PlainText);
        EXPECT_TRUE(gate.err->wordWrap());
        EXPECT_TRUE(gate.go->isEnabled());
        EXPECT_EQ(gate.go->text(), t("login"));
        EXPECT_EQ(gate.go->minimumHeight(), 40);
        EXPECT_EQ(gate.go->maximumHeight(), 40);
        EXPECT_EQ(gate.go->styleSheet(),
                  QStringLiteral("QPushButton { background:#C6A36A; color:#16140F; border:none; font-weight:600; "
                                 "font-size:14px; }QPushButton:hover { background:#D4B480; }QPushButton:disabled { "
                                 "background:#3A3428; color:#8A847A; }"));
        EXPECT_EQ(gate.out->text(), t("logout"));
        EXPECT_EQ(gate.out->styleSheet(),
                  QStringLiteral("QPushButton { background:transparent; color:#9A948A; border:none; "
                                 "font-size:12px; }QPushButton:hover { color:#E7E1D6; }"));
        EXPECT_EQ(gate.who->placeholderText(), t("login_id"));
        EXPECT_EQ(gate.secret->placeholderText(), t("login_password"));
        EXPECT_EQ(gate.secret->echoMode(), QLineEdit::Password);
        EXPECT_EQ(gate.who->echoMode(), QLineEdit::Normal);
    }
    // The language is shared by the whole process, so it is set back for the tests that follow.
    set_lang(QStringLiteral("fa"));
}

// In Persian the Latin kicker "ACCOUNT" stands on the reading side, above the Persian title.
TEST(Gate, InPersianTheKickerAndTitleStandOnTheRightEdge) {
    {
        // Declared before the card, so it is in force while the card is built and shown, and is
        // destroyed only after it.
        test::PersianRightToLeft persian;
        Shown s;
        EXPECT_TRUE(test::first_line_at_right(s.gate->kicker));
        EXPECT_TRUE(test::first_line_at_right(s.gate->title));
    }
}

TEST(Gate, StacksItsPartsFromTheTopInOrder) {
    set_lang(QStringLiteral("en"));
    Gate gate;
    auto* lay = qobject_cast<QVBoxLayout*>(gate.layout());
    ASSERT_NE(lay, nullptr);
    EXPECT_EQ(lay->contentsMargins(), QMargins(28, 26, 28, 22));
    EXPECT_EQ(lay->spacing(), 8);
    // Nine widgets and one spacer. This has to be an ASSERT, since the calls below use itemAt()
    // with fixed indexes and a missing item would be a null pointer.
    ASSERT_EQ(lay->count(), 10);

    // The spacer has no widget and other widgets are not labels; in both cases the cast gives null
    // and the marker text makes the comparison fail instead of crashing.
    auto text_of = [&](int i) {
        auto* l = qobject_cast<QLabel*>(lay->itemAt(i)->widget());
        return l ? l->text() : QStringLiteral("<not a label>");
    };
    auto* kicker = qobject_cast<QLabel*>(lay->itemAt(0)->widget());
    ASSERT_NE(kicker, nullptr);
    EXPECT_EQ(kicker->text(), QStringLiteral("ACCOUNT"));
    // label() returns a widget without a parent here, so the test has to delete it itself.
    std::unique_ptr<QLabel> plain(label(QStringLiteral("ACCOUNT"), BRASS, 11));
    // Checked twice: against label() to show that the kicker is the standard label with one rule
    // appended, then against the full text, so that a change inside label() is noticed too.
    EXPECT_EQ(kicker->styleSheet(), plain->styleSheet() + QStringLiteral(" letter-spacing:0px;"));
    EXPECT_EQ(kicker->styleSheet(), QStringLiteral("color:#C6A36A; font-family:'Segoe UI'; font-size:11px; "
                                                   "font-weight:400; background:transparent; letter-spacing:0px;"));
    EXPECT_EQ(text_of(1), QStringLiteral("Sign in to Velk-V"));
    EXPECT_EQ(qobject_cast<QLabel*>(lay->itemAt(1)->widget())->styleSheet(),
              QStringLiteral("color:#E7E1D6; font-family:'Georgia'; font-size:22px; font-weight:400; "
                             "background:transparent;"));
    EXPECT_EQ(text_of(2), t("same_account"));
    EXPECT_TRUE(qobject_cast<QLabel*>(lay->itemAt(2)->widget())->wordWrap());
    // The fourth item is a plain gap between the explanation and the fields, so it has a spacer
    // and no widget.
    ASSERT_NE(lay->itemAt(3)->spacerItem(), nullptr);
    EXPECT_EQ(lay->itemAt(3)->sizeHint().height(), 10);
    EXPECT_EQ(lay->itemAt(4)->widget(), gate.who);
    EXPECT_EQ(lay->itemAt(5)->widget(), gate.secret);
    EXPECT_EQ(lay->itemAt(6)->widget(), gate.remember);
    EXPECT_EQ(lay->itemAt(7)->widget(), gate.err);
    EXPECT_EQ(lay->itemAt(8)->widget(), gate.go);
    EXPECT_EQ(lay->itemAt(9)->widget(), gate.out);
    set_lang(QStringLiteral("fa"));
}

// Each row fills both fields, performs one action and checks the signal. The name loses its outer
// white space ("  bob \t" arrives as "bob") while the password " p w " arrives unchanged. Two
// empty fields still emit, so whoever receives the signal has to handle empty values. Return in
// the name field emits nothing.
TEST(Gate, EmitsTheTrimmedNameAndTheRawPasswordFromTheButtonAndReturnInThePassword) {
    Shown s;
    Gate* gate = s.gate;
    const std::function<void()> click = [&] { QTest::mouseClick(gate->go, Qt::LeftButton); };
    const std::function<void()> return_in_password = [&] { QTest::keyClick(gate->secret, Qt::Key_Return); };
    const std::function<void()> enter_in_password = [&] { QTest::keyClick(gate->secret, Qt::Key_Enter); };
    const std::function<void()> return_in_name = [&] { QTest::keyClick(gate->who, Qt::Key_Return); };
    const struct {
        const char* name;
        QString who;
        QString secret;
        // Only a reference, so the named functions above must outlive the table.
        const std::function<void()>& act;
        bool emits;
        QString name_out;
    } cases[] = {
        {"button", QStringLiteral("  bob \t"), QStringLiteral(" p w "), click, true, QStringLiteral("bob")},
        {"return in password", QStringLiteral(" bob"), QStringLiteral(" p w "), return_in_password, true,
         QStringLiteral("bob")},
        {"keypad enter in password", QStringLiteral("bob"), QStringLiteral("x"), enter_in_password, true,
         QStringLiteral("bob")},
        {"both empty", QString(), QString(), click, true, QString()},
        {"return in name", QStringLiteral("bob"), QStringLiteral("pw"), return_in_name, false, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gate->who->setText(c.who);
        gate->secret->setText(c.secret);
        // A new spy for each row, so every count starts at zero.
        QSignalSpy spy(gate, &Gate::enter);
        c.act();
        // Stops the test before spy.at(0) is read from an empty list.
        ASSERT_EQ(spy.count(), c.emits ? 1 : 0);
        if (c.emits) {
            EXPECT_EQ(spy.at(0).at(0).toString(), c.name_out);
            EXPECT_EQ(spy.at(0).at(1).toString(), c.secret);
        }
    }
}

// set_busy() blocks only the button. The password field's Return does not go through the button,
// so it still emits; a receiver must expect a second request while one is under way.
TEST(Gate, BusyDisablesOnlyTheButton) {
    Shown s;
    Gate* gate = s.gate;
    QSignalSpy spy(gate, &Gate::enter);
    gate->set_busy(true);
    EXPECT_FALSE(gate->go->isEnabled());
    EXPECT_EQ(gate->go->text(), t("connecting"));
    EXPECT_TRUE(gate->who->isEnabled());
    EXPECT_TRUE(gate->secret->isEnabled());
    QTest::mouseClick(gate->go, Qt::LeftButton);
    EXPECT_EQ(spy.count(), 0);
    QTest::keyClicks(gate->secret, QStringLiteral("pw"));
    QTest::keyClick(gate->secret, Qt::Key_Return);
    EXPECT_EQ(spy.count(), 1) << "Return in the password still submits while busy";

    // The button text follows the language in force at each call.
    set_lang(QStringLiteral("en"));
    // Called again although the card is already busy, to have the text written anew in English.
    gate->set_busy(true);
    EXPECT_EQ(gate->go->text(), QStringLiteral("Connecting..."));
    gate->set_busy(false);
    EXPECT_TRUE(gate->go->isEnabled());
    EXPECT_EQ(gate->go->text(), QStringLiteral("Sign in"));
    set_lang(QStringLiteral("fa"));
    gate->set_busy(false);
    EXPECT_EQ(gate->go->text(), t("login"));
}

TEST(Gate, ErrorsShowInRoseAsPlainText) {
    // A theme other than the one restored below, to show that the rose colour is fixed and not
    // taken from the theme.
    themes::use(QStringLiteral("snow_sapphire"));
    Gate gate;
    const QString markup = QStringLiteral("<b>Wrong</b> & <img src=\"/etc/x.png\">");
    gate.show_error(markup);
    // The markup comes back character for character; with the plain text format the label shows
    // the tags instead of interpreting them.
    EXPECT_EQ(gate.err->text(), markup);
    EXPECT_EQ(gate.err->textFormat(), Qt::PlainText);
    EXPECT_EQ(gate.err->styleSheet(), ROSE_STYLE);
    gate.show_error(QString());
    EXPECT_TRUE(gate.err->text().isEmpty());
    themes::use(QStringLiteral("daza"));
}

TEST(Gate, InsideAndOutsideStates) {
    Gate gate;
    gate.set_inside(true, QStringLiteral("bob"));
    EXPECT_FALSE(gate.out->isHidden());
    // The name gets an "@" and a left-to-right mark on both sides, the same form keep_ltr() gives,
    // so that the "@" stays in front inside a right-to-left line.
    EXPECT_EQ(gate.err->text(), QStringLiteral("\u200E@bob\u200E"));
    EXPECT_EQ(gate.err->styleSheet(), GREEN_STYLE);
    EXPECT_TRUE(gate.go->isEnabled()) << "a signed-in user can still sign in as someone else";

    gate.show_error(QStringLiteral("nope"));
    EXPECT_EQ(gate.err->text(), QStringLiteral("nope"));
    EXPECT_EQ(gate.err->styleSheet(), ROSE_STYLE);

    // Signed in once more, so the line is green and filled again and set_inside(false) has both a
    // text and a colour to reset.
    gate.set_inside(true, QStringLiteral("bob"));
    gate.set_inside(false, QString());
    EXPECT_TRUE(gate.out->isHidden());
    EXPECT_TRUE(gate.err->text().isEmpty());
    EXPECT_EQ(gate.err->styleSheet(), ROSE_STYLE);
}

TEST(Gate, LogOutButtonLeaves) {
    Shown s;
    // The log-out button starts hidden; this call reveals it so that the click can reach it.
    s.gate->set_inside(true, QStringLiteral("bob"));
    QSignalSpy leave(s.gate, &Gate::leave);
    QSignalSpy enter(s.gate, &Gate::enter);
    QTest::mouseClick(s.gate->out, Qt::LeftButton);
    EXPECT_EQ(leave.count(), 1);
    EXPECT_EQ(enter.count(), 0);
}

TEST(Gate, KnownNameFillsTheFieldOnlyWhenGivenAndAlwaysClearsTheStatus) {
    Gate gate;
    gate.who->setText(QStringLiteral("typed"));
    // Puts "@bob" in the status line, giving set_known() something to clear. The name field must
    // keep what was typed through both calls.
    gate.set_inside(true, QStringLiteral("bob"));
    gate.set_known(QString());
    EXPECT_EQ(gate.who->text(), QStringLiteral("typed"));
    EXPECT_TRUE(gate.err->text().isEmpty());

    gate.show_error(QStringLiteral("bad"));
    gate.set_known(QStringLiteral("alice"));
    EXPECT_EQ(gate.who->text(), QStringLiteral("alice"));
    EXPECT_TRUE(gate.err->text().isEmpty());
}

TEST(Gate, RestyleBuildsTheCardSheetFromTheThemeAndLeavesTheRestAlone) {
    Gate gate;
    // Sets the status style before the restyling, so the check at the end shows that restyle()
    // left it alone.
    gate.show_error(QStringLiteral("x"));
    themes::use(QStringLiteral("snow_sapphire"));
    gate.restyle();
    EXPECT_EQ(gate.styleSheet(),
              QStringLiteral("#gate { background:#FFFFFF; border:1px solid #D5D8DE; }QLineEdit { "
                             "background:transparent; color:#0B1A30; border:none; border-bottom:1px solid #D5D8DE; "
                             "padding:8px 2px; font-size:15px; }"));
    themes::use(QStringLiteral("daza"));
    gate.restyle();
    // Not equal to BUILD_SHEET: going back to "daza" gives another background and border and no
    // selection colours, so restyle() does not bring back the build-time look.
    EXPECT_EQ(gate.styleSheet(),
              QStringLiteral("#gate { background:#1A1D26; border:1px solid #2A2433; }QLineEdit { "
                             "background:transparent; color:#E7E1D6; border:none; border-bottom:1px solid #2A2433; "
                             "padding:8px 2px; font-size:15px; }"));
    EXPECT_EQ(gate.err->styleSheet(), ROSE_STYLE);
    EXPECT_EQ(gate.remember->styleSheet(), QStringLiteral("QCheckBox { color:#9A948A; font-size:12px; }"));
}

// The card is at most 440 by 460 and otherwise the stage less 8 pixels on each side: 456 - 16 =
// 440 just fits, 455 - 16 = 439 shrinks. An odd remainder rounds down, so a width of 1001 gives
// (1001 - 440) / 2 = 280.
TEST(GateGeometry, CentresTheCardWithAnEightPixelMargin) {
    const struct {
        QSize stage;
        QRect card;
    } cases[] = {
        {{400, 300}, {8, 8, 384, 284}},
        {{1000, 700}, {280, 120, 440, 460}},
        {{1001, 701}, {280, 120, 440, 460}},
        {{456, 476}, {8, 8, 440, 460}},
        {{455, 475}, {8, 8, 439, 459}},
    };
    for (const auto& c : cases) EXPECT_EQ(gate_geometry(c.stage), c.card) << c.stage.width() << "x" << c.stage.height();
}

namespace {
// Counts the presses that reach the overlay's parent.
class PressCounter : public QWidget {
public:
    int presses = 0;

protected:
    // Qt hands a mouse press that a child does not accept on to its parent, so a press the overlay
    // lets through is counted here.
    void mousePressEvent(QMouseEvent* e) override {
        ++presses;
        QWidget::mousePressEvent(e);
    }
};
}  // namespace

TEST(Dim, EveryPressAnywhereEmitsOnceAndStopsThere) {
    PressCounter stage;
    stage.resize(600, 400);
    auto* dim = new Dim(&stage);
    dim->setGeometry(stage.rect());
    // Qt needs this attribute for a QWidget subclass to paint the background from its style sheet.
    EXPECT_TRUE(dim->testAttribute(Qt::WA_StyledBackground));
    EXPECT_EQ(dim->styleSheet(), QStringLiteral("background: rgba(6, 7, 10, 168);"));

    QSignalSpy spy(dim, &Dim::pressed);
    int expected = 0;
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
        for (QPoint at : {QPoint(0, 0), QPoint(300, 200), QPoint(599, 399)}) {
            // Three buttons at three points, two of them opposite corners. The count is read after
            // the release, so a signal from the release as well would show as one too many.
            QTest::mousePress(dim, b, Qt::NoModifier, at);
            QTest::mouseRelease(dim, b, Qt::NoModifier, at);
            EXPECT_EQ(spy.count(), ++expected);
        }
    EXPECT_EQ(stage.presses, 0) << "presses on the overlay reach nothing underneath";
}

TEST(Dim, DarkensWhatLiesUnderIt) {
    QWidget stage;
    stage.resize(200, 100);
    // Makes the stage paint its white palette colour, which gives the blend below a known base.
    stage.setAutoFillBackground(true);
    QPalette pal = stage.palette();
    pal.setColor(QPalette::Window, Qt::white);
    stage.setPalette(pal);
    auto* dim = new Dim(&stage);
    // Covers only the left half; the right half stays as the untouched white to compare with.
    dim->setGeometry(0, 0, 100, 100);
    QImage img = stage.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // White under rgba(6, 7, 10, 168): about 6*168/255 + 255*87/255 per channel.
    QColor under(img.pixel(50, 50));
    // Red: 6*168/255 is about 4, plus 87 gives 91. Blue: 10*168/255 is about 7, plus 87 gives 94.
    // The tolerance of 3 leaves room for rounding.
    EXPECT_NEAR(under.red(), 91, 3);
    EXPECT_NEAR(under.blue(), 94, 3);
    EXPECT_EQ(QColor(img.pixel(150, 50)), QColor(Qt::white));
}

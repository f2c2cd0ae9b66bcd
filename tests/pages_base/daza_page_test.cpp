// The service page frame: header and body layout, the theme look by style role, the
// sign-in check, background work with failures on the page's own status line, the account
// sync request and the low-coins prompt.
#include "ink.h"
#include "fake_window.h"
#include "pages_base/daza_page.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "test_env.h"
#include "transport/errors.h"
#include "window/app_look.h"
#include "window/palette.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QStyle>
#include <QStyleOptionButton>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <stdexcept>

using namespace daza;
using daza::test::apart;
using daza::test::ink_in;
using daza::test::FakeWindow;

namespace {

// Each test starts from a fresh data folder, English texts, the tovrin theme and a new fake
// window. No page exists until make() is called, so a test can switch the theme, the language or
// the layout direction before the page is built.
struct PageFixture : ::testing::Test {
    void SetUp() override {
        test::fresh_appdata();
        set_lang(QStringLiteral("en"));
        themes::use(QStringLiteral("tovrin"));
        desk = std::make_unique<FakeWindow>();
    }
    void TearDown() override {
        // Settling comes first, while the page and the window still exist. The page then goes
        // before the window, because it was built with the window's raw pointer.
        if (desk) desk->settle();
        page.reset();
        desk.reset();
        // The language is left at Persian after each test, not at the English that SetUp chose.
        set_lang(QStringLiteral("fa"));
    }
    // The fixture owns the page, and a later call replaces it. The returned reference is therefore
    // good only until the next make() or page.reset().
    DazaPage& make(const QString& sub = QStringLiteral("Your things")) {
        page = std::make_unique<DazaPage>(desk.get(), QStringLiteral("SHOP"), QStringLiteral("Shop"), sub);
        return *page;
    }
    // Writes the session straight into the window's client, with no request sent. Pages that
    // already exist see it the next time they ask signed_().
    void sign_in() {
        desk->client->session_set("key", "tok_ann");
        desk->client->session_set("username", "ann");
    }
    std::unique_ptr<FakeWindow> desk;
    std::unique_ptr<DazaPage> page;
};

// Expected sheet of a filled button. It is compared character for character with what restyle()
// sets, so the order and the spaces of the rules count. The text colour goes through seen_on
// against the fill it stands on.
QString go_sheet(const DazaTheme& th) {
    return "QPushButton { background:" + th.primary + "; color:" + seen_on(th.ink, th.primary) +
           "; border:none; font-weight:600; padding:8px 14px; text-align:left; }" + disabled_look(th, true);
}
// Expected sheet of an unfilled button. Its outline is the only edge it has, so the line colour
// goes through seen_on against the page ground. It passes false to disabled_look, where the filled
// button passes true.
QString ghost_sheet(const DazaTheme& th) {
    return "QPushButton { background:transparent; color:" + th.text + "; border:1px solid " + seen_on(th.line, th.bg) +
           "; padding:8px 12px; text-align:left; }QPushButton:hover { border-color:" + th.primary + "; }" +
           disabled_look(th, false);
}
// Expected sheet of an input line. Unlike the outline of the unfilled button, the bottom border
// takes the theme's line colour as it is, and there is no disabled part.
QString edit_sheet(const DazaTheme& th) {
    return "QLineEdit { background:" + th.card + "; color:" + th.text + "; border:none; border-bottom:1px solid " +
           th.line + "; padding:8px; font-size:14px; }";
}

// The application as the window leaves it after applying a theme; back to Qt's own at the end.
struct AppTheme {
    explicit AppTheme(const QString& id) { use(id); }
    // The sheet and the palette belong to the whole application and outlive the test, so both are
    // put back here along with the fixture's usual theme.
    ~AppTheme() {
        qApp->setStyleSheet(QString());
        QApplication::setPalette(QApplication::style()->standardPalette());
        themes::use(QStringLiteral("tovrin"));
    }
    // Changes the theme in use and the application's own look. Nothing here touches a page, so the
    // tests call restyle() on theirs afterwards.
    const DazaTheme& use(const QString& id) {
        const DazaTheme& th = themes::use(id);
        follow_theme(th);
        return th;
    }
};

// Answers the next modal box with one of its buttons (by caption), or with Esc.
void answer_box(const QString& caption) {
    // Has to be queued before the call that opens the box, since that call blocks. The timer then
    // fires inside the box's own event loop, when the box is the active modal widget.
    QTimer::singleShot(0, [caption] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A failed assertion here leaves only this lambda; the test body goes on with its own
        // checks.
        ASSERT_NE(box, nullptr);
        if (caption.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        // Captions are compared whole, in the language in use. The first match is clicked and ends
        // the search, so the failure below is reached only when no button carries the caption.
        for (QAbstractButton* b : box->buttons())
            if (b->text() == caption) return b->click();
        ADD_FAILURE() << "no button " << caption.toStdString();
    });
}

}  // namespace

using DazaPageFrame = PageFixture;

TEST_F(DazaPageFrame, HeaderStatusAndBodyAreLaidOutInOrderEvenWithAnEmptySubtitle) {
    // With an empty subtitle the label must still take its place at index 2. If it were left out,
    // the status line and the scroll area would each move up by one.
    DazaPage& p = make(QString());
    auto* root = qobject_cast<QVBoxLayout*>(p.layout());
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->count(), 5);
    EXPECT_EQ(root->itemAt(0)->widget(), p.kicker);
    EXPECT_EQ(root->itemAt(1)->widget(), p.title_lbl);
    EXPECT_EQ(root->itemAt(2)->widget(), p.sub);
    EXPECT_EQ(root->itemAt(3)->widget(), p.status);
    EXPECT_EQ(root->itemAt(4)->widget(), p.scroll);
    // The scroll area takes the spare height, so the header lines keep to the top however tall the
    // page is.
    EXPECT_EQ(root->stretch(4), 1);
    EXPECT_EQ(root->contentsMargins(), QMargins(28, 18, 28, 12));
    EXPECT_EQ(root->spacing(), 6);

    EXPECT_EQ(p.kicker->text(), QStringLiteral("SHOP"));
    EXPECT_EQ(p.title_lbl->text(), QStringLiteral("Shop"));
    EXPECT_TRUE(p.sub->text().isEmpty());
    EXPECT_TRUE(p.sub->wordWrap());
    EXPECT_TRUE(p.status->text().isEmpty());
    EXPECT_TRUE(p.status->wordWrap());
    // The window is handed over as an interface and not as a Qt parent, which leaves the page to
    // the fixture's unique_ptr.
    EXPECT_EQ(p.parentWidget(), nullptr);

    EXPECT_TRUE(p.scroll->widgetResizable());
    EXPECT_EQ(p.scroll->frameShape(), QFrame::NoFrame);
    // What a page adds to body lands in host, which the scroll area shows. The two checks here pin
    // that chain.
    EXPECT_EQ(p.scroll->widget(), p.host);
    EXPECT_EQ(p.host->layout(), p.body);
    EXPECT_EQ(p.body->contentsMargins(), QMargins(0, 8, 8, 18));
    EXPECT_EQ(p.body->spacing(), 10);
}

TEST_F(DazaPageFrame, HeaderSheetsComeFromTheThemeInUse) {
    // The theme is switched before the page is built, because the sheets checked below are set
    // during construction and no restyle() follows.
    const DazaTheme& th = themes::use(QStringLiteral("snow_sapphire"));
    DazaPage& p = make();
    // Each rule names what it colours, so that none reaches the page's dialogs or check boxes.
    EXPECT_EQ(p.styleSheet(), ".daza--DazaPage { background:" + th.bg + "; }");
    EXPECT_EQ(p.kicker->styleSheet(),
              "color:" + th.primary + "; font-size:11px; letter-spacing:0px; background:transparent;");
    EXPECT_EQ(p.title_lbl->styleSheet(),
              "color:" + th.text + "; font-family:Georgia; font-size:32px; background:transparent;");
    EXPECT_EQ(p.sub->styleSheet(), "color:" + th.muted + "; font-size:13px; background:transparent;");
    EXPECT_EQ(p.status->styleSheet(), "color:" + th.text + "; font-size:13px; background:transparent;");
    EXPECT_EQ(p.scroll->styleSheet(), QStringLiteral("QScrollArea { background:transparent; border:none; }"
                                                     "QScrollArea > #qt_scrollarea_viewport { background:transparent; }"));
    EXPECT_EQ(p.host->styleSheet(), QStringLiteral("#page_body { background:transparent; }"));
}

TEST_F(DazaPageFrame, RolesTakeTheirLookOnlyAtTheNextRestyleAndOthersKeepTheirOwn) {
    DazaPage& p = make();
    QPushButton* go = p._go(QStringLiteral("Buy"));
    QPushButton* ghost = p._ghost(QStringLiteral("Later"));
    QLabel* section = p._section(QStringLiteral("Plans"));
    // This label and the next are made by hand and given only a name. That they get a look further
    // down shows that restyle() goes by object name and not by the helper that made the widget.
    auto* card = new QLabel(QStringLiteral("card"));
    card->setObjectName(QStringLiteral("card"));
    auto* muted = new QLabel(QStringLiteral("muted"));
    muted->setObjectName(QStringLiteral("muted"));
    auto* other_btn = new QPushButton(QStringLiteral("x"));
    other_btn->setObjectName(QStringLiteral("other"));
    other_btn->setStyleSheet(QStringLiteral("color:red;"));
    // The name "title" is no style role, so this label must keep its own blue.
    auto* other_lbl = new QLabel(QStringLiteral("y"));
    other_lbl->setObjectName(QStringLiteral("title"));
    other_lbl->setStyleSheet(QStringLiteral("color:blue;"));
    // Input lines are the exception to the names: they are styled by type. This one has a name
    // without a role and a sheet of its own, and the sheet is still replaced.
    auto* edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("anything"));
    edit->setStyleSheet(QStringLiteral("color:green;"));
    // Nested one level deeper than the body: every depth counts.
    auto* inner = new QWidget;
    auto* inner_lay = new QVBoxLayout(inner);
    inner_lay->addWidget(go);
    // The casts give the braced list one element type, which the loop needs to deduce it.
    for (QWidget* w : {inner, static_cast<QWidget*>(ghost), static_cast<QWidget*>(section), static_cast<QWidget*>(card),
                       static_cast<QWidget*>(muted), static_cast<QWidget*>(other_btn), static_cast<QWidget*>(other_lbl),
                       static_cast<QWidget*>(edit)})
        p.body->addWidget(w);

    EXPECT_EQ(go->objectName(), QStringLiteral("go"));
    EXPECT_EQ(ghost->objectName(), QStringLiteral("ghost"));
    EXPECT_EQ(section->objectName(), QStringLiteral("section"));
    EXPECT_EQ(go->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(ghost->minimumHeight(), 36);
    // Made after the last restyle: no look yet.
    EXPECT_TRUE(go->styleSheet().isEmpty());
    EXPECT_TRUE(section->styleSheet().isEmpty());
    EXPECT_EQ(edit->styleSheet(), QStringLiteral("color:green;"));

    // Going through two themes shows that a sheet is replaced as a whole at each restyle and not
    // added to the one before.
    for (const char* id : {"tovrin", "snow_sapphire"}) {
        SCOPED_TRACE(id);
        const DazaTheme& th = themes::use(QString::fromLatin1(id));
        p.restyle();
        p.restyle();  // twice in a row changes nothing
        EXPECT_EQ(go->styleSheet(), go_sheet(th));
        EXPECT_EQ(ghost->styleSheet(), ghost_sheet(th));
        EXPECT_EQ(edit->styleSheet(), edit_sheet(th));
        EXPECT_EQ(section->styleSheet(),
                  "color:" + th.primary + "; font-size:16px; font-weight:600; background:transparent;");
        EXPECT_EQ(card->styleSheet(), "color:" + th.text + "; background:" + th.card + "; border:1px solid " + th.line +
                                          "; padding:14px; font-size:15px;");
        EXPECT_EQ(muted->styleSheet(), "color:" + th.muted + "; font-size:13px; background:transparent;");
        EXPECT_EQ(other_btn->styleSheet(), QStringLiteral("color:red;"));
        EXPECT_EQ(other_lbl->styleSheet(), QStringLiteral("color:blue;"));
        EXPECT_EQ(p.styleSheet(), ".daza--DazaPage { background:" + th.bg + "; }");
    }
    // Guards the loop above. If both themes had the same primary colour, a look left over from the
    // first could pass for the second.
    EXPECT_NE(themes::by_id(QStringLiteral("tovrin")).primary, themes::by_id(QStringLiteral("snow_sapphire")).primary);
}

TEST_F(DazaPageFrame, TheKickerStandsOnTheReadingSideInEitherDirection) {
    for (Qt::LayoutDirection dir : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(dir == Qt::LeftToRight ? "left to right" : "right to left");
        // The direction is set for the whole application before the page is built, and put back to
        // left to right at the end so that later tests do not inherit it.
        QApplication::setLayoutDirection(dir);
        DazaPage& p = make();
        p.resize(600, 300);
        p.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
        const QImage img = p.kicker->grab().toImage();
        // The ground is sampled in the middle of the top row, since the text may stand at either
        // end.
        const QColor ground = img.pixelColor(img.width() / 2, 0);
        int first = img.width(), last = -1;
        // Finds the leftmost and rightmost columns holding a pixel that differs clearly from the
        // ground. When nothing is drawn, last stays at -1 and the assertion below stops the test.
        // For an image 544 pixels wide, the text must begin before column 136 when reading left to
        // right, and end after column 408 when reading right to left.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (apart(img.pixelColor(x, y), ground) > 40) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        ASSERT_GE(last, 0) << "the kicker is drawn";
        // "SHOP" is in Latin capitals; it still starts where the page's lines start.
        if (dir == Qt::LeftToRight)
            EXPECT_LT(first, img.width() / 4);
        else
            EXPECT_GT(last, img.width() * 3 / 4);
        // The page is dropped before the next turn changes the application's direction, so no old
        // page is on screen when that happens.
        page.reset();
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(DazaPageFrame, ALatinResultOnTheStatusLineStandsOnTheReadingSide) {
    for (Qt::LayoutDirection dir : {Qt::LeftToRight, Qt::RightToLeft}) {
        for (const QString& result : {QStringLiteral("+5 silver"), QStringLiteral("Payment failed: card declined")}) {
            SCOPED_TRACE((dir == Qt::LeftToRight ? "left to right, " : "right to left, ") + result.toStdString());
            QApplication::setLayoutDirection(dir);
            DazaPage& p = make();
            p.resize(600, 300);
            p.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
            // The text is set on a page already shown, the way a result arrives after background
            // work.
            p.status->setText(result);
            const QImage img = p.status->grab().toImage();
            const QColor ground = img.pixelColor(img.width() - 1, 0);
            // The same scan as for the kicker, but the right-to-left check uses the first inked
            // column and not the last. The whole text has to lie in the right half, so a long line
            // that merely reaches across the middle does not pass.
            int first = img.width(), last = -1;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (apart(img.pixelColor(x, y), ground) > 40) {
                        first = std::min(first, x);
                        last = std::max(last, x);
                    }
            ASSERT_GE(last, 0) << "the result is drawn";
            if (dir == Qt::LeftToRight)
                EXPECT_LT(first, img.width() / 4);
            else
                EXPECT_GT(first, img.width() / 2) << "the result stands at the far left of a Persian page";
            page.reset();
        }
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(DazaPageFrame, AnUntickedCheckBoxShowsItsBoxOnEveryTheme) {
    AppTheme app(QStringLiteral("tovrin"));
    DazaPage& p = make();
    auto* box = new QCheckBox(QStringLiteral("Remember me"));
    // Pages give their check boxes a text colour only.
    box->setStyleSheet(QStringLiteral("QCheckBox { color:red; font-size:14px; }"));
    p.body->addWidget(box);
    p.resize(600, 400);
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    for (const DazaTheme& th : themes::ALL()) {
        SCOPED_TRACE(th.id.toStdString());
        // The order matters: the application's look first, then the page's sheets, then the
        // pending events, so that the grab below shows the new theme.
        app.use(th.id);
        p.restyle();
        QCoreApplication::processEvents();
        ASSERT_FALSE(box->isChecked());
        // The style is asked where it draws the indicator. Its answer is in the check box's
        // coordinates, and it is moved into the page's because the picture is taken of the whole
        // page.
        QStyleOptionButton opt;
        opt.initFrom(box);
        const QRect mark = box->style()
                               ->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box)
                               .translated(box->mapTo(&p, QPoint(0, 0)));
        // Keeps an empty or tiny rectangle from making the pixel count below meaningless.
        ASSERT_GE(mark.width(), 8);
        const QImage img = p.grab().toImage();
        const QColor ground(th.bg);
        // The ground around the box is the page's.
        EXPECT_LE(apart(img.pixelColor(mark.topLeft() - QPoint(0, 2)), ground), 2);
        // Its outline, on the dark grounds as on the light ones, stands 3:1 from the ground.
        int strong = 0;
        // Each comparison adds 0 or 1, so strong ends up as the number of pixels that stand out
        // enough.
        for (int y = mark.top(); y <= mark.bottom(); ++y)
            for (int x = mark.left(); x <= mark.right(); ++x)
                strong += contrast(img.pixelColor(x, y), ground) >= EDGE_CONTRAST;
        // The bound is the four sides without their corners. For a mark 16 pixels wide it is 4 *
        // 14 = 56, while a full outline one pixel thick has 60, so softened corners still pass and
        // a missing side does not.
        EXPECT_GE(strong, 4 * (mark.width() - 2)) << strong << " pixels of " << mark.width() * mark.height();
    }
}

// The page's words and edges drawn in a theme colour (the kicker, a heading, the text of a
// filled button, the outline of a plain one) stand 3:1 from what is under them on every theme.
TEST_F(DazaPageFrame, KickerHeadingAndButtonTextStandOutOnEveryTheme) {
    AppTheme app(QStringLiteral("tovrin"));
    DazaPage& p = make();
    QLabel* heading = p._section(QStringLiteral("Look"));
    QPushButton* go = p._go(QStringLiteral("Check for updates"));
    QPushButton* ghost = p._ghost(QStringLiteral("Open log folder"));
    p.body->addWidget(heading);
    p.body->addWidget(go);
    p.body->addWidget(ghost);
    // Needed because the heading and the buttons were made after the page's last restyle and have
    // no look yet.
    p.restyle();
    p.resize(700, 500);
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    for (const DazaTheme& th : themes::ALL()) {
        SCOPED_TRACE(th.id.toStdString());
        app.use(th.id);
        p.restyle();
        QCoreApplication::processEvents();
        const QImage img = p.grab().toImage();
        const QColor ground(th.bg);
        for (QLabel* l : {p.kicker, heading}) {
            // The label's place in page coordinates, to match the picture of the whole page.
            const QRect area(l->mapTo(&p, QPoint(0, 0)), l->size());
            const QColor ink = ink_in(img, area, ground);
            EXPECT_GE(contrast(ink, ground), EDGE_CONTRAST) << qPrintable(l->text() + " " + ink.name());
        }
        // The outline of a button without a fill.
        const QRect edge(ghost->mapTo(&p, QPoint(0, 0)), ghost->size());
        // Taken at the middle of the top edge, away from the corners.
        EXPECT_GE(contrast(img.pixelColor(edge.left() + edge.width() / 2, edge.top()), ground), EDGE_CONTRAST);
        const QRect face(go->mapTo(&p, QPoint(0, 0)), go->size());
        // The caption is measured against the button's own fill, since that and not the page
        // ground is what lies behind it.
        const QColor fill(th.primary);
        // Shrunk by 4 pixels on each side so that the button's edge and what lies around it are
        // not taken for text.
        const QColor text = ink_in(img, face.adjusted(4, 4, -4, -4), fill);
        EXPECT_GE(contrast(text, fill), EDGE_CONTRAST) << qPrintable(text.name());
    }
}

TEST_F(DazaPageFrame, ADialogOfThePageReadsAfterASwitchToADarkTheme) {
    // The page is built and shown under one theme and then taken through others, so that a colour
    // kept from the first would show up in the dialogs below.
    AppTheme app(QStringLiteral("snow_sapphire"));
    DazaPage& p = make();
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    for (const char* id : {"daza", "tovrin", "matrix_green"}) {
        SCOPED_TRACE(id);
        const DazaTheme& th = app.use(QString::fromLatin1(id));
        p.restyle();
        // Both start out as failures. If the timer finds no box or no text, the checks after the
        // prompt fail.
        double seen = 0;
        bool found = false;
        // Capturing by reference works because _low_gold() does not return before the box is
        // closed, and this code runs while it waits.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            // Lets the box finish its layout and painting before it is grabbed.
            QCoreApplication::processEvents();
            // This is the name Qt itself gives to the text label of a message box.
            auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            if (text) {
                found = true;
                const QImage img = box->grab().toImage();
                const QRect area(text->mapTo(box, QPoint(0, 0)), text->size());
                const QColor ground = img.pixelColor(area.topLeft());
                seen = contrast(ink_in(img, area, ground), ground);
                // The dialog stands on the theme's ground, not on a sheet of the page's.
                EXPECT_LE(apart(ground, QColor(th.bg)), 2) << qPrintable(ground.name());
                // Its buttons are the system's own, not flat patches of the page's ground.
                QAbstractButton* b = box->buttons().value(0);
                if (b) {
                    // Six pixels in from the left at half height: inside the button's face, but
                    // clear of its border and ahead of its caption.
                    const QColor face = img.pixelColor(b->mapTo(box, QPoint(6, b->height() / 2)));
                    EXPECT_GT(apart(face, QColor(th.bg)), 4) << qPrintable(face.name());
                }
            }
            // Placed outside the check for the text so that the box closes in either case.
            // Otherwise _low_gold() would keep waiting and the test would hang.
            box->reject();
        });
        p._low_gold();
        ASSERT_TRUE(found);
        // Running text has to reach 4.5:1, the usual accessibility minimum for body text, and not
        // just the 3:1 asked of edges and large words.
        EXPECT_GE(seen, 4.5);
    }
}

using DazaPageSignIn = PageFixture;

TEST_F(DazaPageSignIn, SignedOutAsksForASignInAndSignedInChangesNothing) {
    DazaPage& p = make();
    // signed_() does more than answer: when there is no session it writes the request on the
    // page's status line and asks the window for its sign-in, which gates counts.
    EXPECT_FALSE(p.signed_());
    EXPECT_EQ(p.status->text(), t("need_login"));
    EXPECT_EQ(desk->gates, 1);

    sign_in();
    // A text of the test's own shows that a successful check writes nothing to the status line.
    // The gate count below must stay at 1 for the same reason.
    p.status->setText(QStringLiteral("kept"));
    EXPECT_TRUE(p.signed_());
    EXPECT_EQ(p.status->text(), QStringLiteral("kept"));
    EXPECT_EQ(desk->gates, 1);
}

TEST_F(DazaPageSignIn, NeedLoginTextIsTheBasesOwnInBothLanguages) {
    EXPECT_EQ(t("need_login"), QStringLiteral("Enter with the same Velk-V account first."));
    // No page is rebuilt here. The text is looked up in the current language at each call of t().
    set_lang(QStringLiteral("fa"));
    EXPECT_EQ(t("need_login"), QString::fromUtf8(u8"برای این بخش با همان حساب Velk-V وارد شو."));
}

using DazaPageRun = PageFixture;

TEST_F(DazaPageRun, WorkRunsOffTheUiThreadAndItsValueReachesOkOnIt) {
    DazaPage& p = make();
    // Written on the worker thread and read on this one, hence atomic. The two variables below are
    // touched only from the UI thread and can be plain.
    std::atomic<bool> off_ui{false};
    QThread* ui = QThread::currentThread();
    QVariant got;
    bool ok_on_ui = false;
    p.run(
        [&off_ui, ui] {
            off_ui = QThread::currentThread() != ui;
            return QVariant(QStringLiteral("three rows"));
        },
        [&](const QVariant& v) {
            got = v;
            ok_on_ui = QThread::currentThread() == ui;
        });
    // The value comes back through this thread's event loop, so nothing below holds until the
    // window has settled.
    ASSERT_TRUE(desk->settle());
    EXPECT_TRUE(off_ui);
    EXPECT_TRUE(ok_on_ui);
    EXPECT_EQ(got.toString(), QStringLiteral("three rows"));
    // Success leaves the status line alone. A page that wants a closing word there writes it in
    // its own handler.
    EXPECT_TRUE(p.status->text().isEmpty());
}

TEST_F(DazaPageRun, FailureTextLandsOnThePageStatusExactlyAndOkNeverRuns) {
    struct Case {
        const char* name;
        std::function<QVariant()> fn;
        QString shown;
    };
    // Markup and an ampersand, so that a label which read its text as rich text or changed it
    // would be noticed.
    const QString rich = QStringLiteral("<b>Not enough</b> coins & gold");
    const Case cases[] = {
        {"service error", [rich]() -> QVariant { throw DazaError(rich); }, rich},
        {"other error", []() -> QVariant { throw std::runtime_error("disk full"); }, QStringLiteral("disk full")},
    };
    DazaPage& p = make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A page usually leaves a waiting text there before it starts its work. The failure has to
        // replace it, not join it.
        p.status->setText(QStringLiteral("Loading…"));
        bool ok_ran = false;
        p.run(c.fn, [&](const QVariant&) { ok_ran = true; });
        ASSERT_TRUE(desk->settle());
        EXPECT_FALSE(ok_ran);
        EXPECT_EQ(p.status->text(), c.shown);
        EXPECT_EQ(p.status->textFormat(), Qt::PlainText);
    }
    EXPECT_TRUE(desk->statuses.isEmpty());  // the window's status line is not the page's
}

TEST_F(DazaPageRun, NothingReturnedGivesOkAnEmptyValue) {
    DazaPage& p = make();
    bool ran = false;
    // Starts with a valid value, so the invalid one found at the end can only have come from the
    // handler.
    QVariant got(42);
    p.run([] { return QVariant(); },
          [&](const QVariant& v) {
              ran = true;
              got = v;
          });
    ASSERT_TRUE(desk->settle());
    EXPECT_TRUE(ran);
    EXPECT_FALSE(got.isValid());
}

TEST_F(DazaPageRun, HandlersOfAPageGoneBeforeItsJobEndedAreSkipped) {
    make();
    // Holds the job back until the page is gone, which makes the order certain and not a matter of
    // timing.
    std::atomic<bool> release{false};
    bool ok_ran = false;
    page->run(
        [&release] {
            while (!release) QThread::msleep(5);
            return QVariant(1);
        },
        [&](const QVariant&) { ok_ran = true; });
    // The job is still waiting for release, which is set only on the next line. The page's
    // destructor must therefore not wait for its jobs, or this line would never return.
    page.reset();
    release = true;
    // Waits the job out, because its lambdas refer to variables of this test.
    ASSERT_TRUE(desk->settle());
    EXPECT_FALSE(ok_ran);
}

using DazaPageWindow = PageFixture;

TEST_F(DazaPageWindow, SyncAsksTheWindowOnce) {
    DazaPage& p = make();
    p._sync();
    EXPECT_EQ(desk->syncs, 1);
}

TEST_F(DazaPageWindow, LowCoinsPromptOpensTheWalletOnlyFromItsBuyButton) {
    DazaPage& p = make();
    struct Case {
        const char* name;
        QString answer;
        QStringList pages;
    };
    const Case cases[] = {
        {"close button", t("close"), {}},
        {"Esc", QString(), {}},
        {"buy button", t("buy_gold"), {QStringLiteral("wallet")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window records each page it is asked to open. Emptied on each turn so that one
        // answer's result does not count for the next.
        desk->pages.clear();
        QString text;
        QStringList captions;
        // Queued ahead of the timer in answer_box(), so it reads the box while it is still open.
        // The other way round, the answer might already have closed it.
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->text();
                for (QAbstractButton* b : box->buttons()) captions << b->text();
                EXPECT_EQ(box->parentWidget(), &p);
            }
        });
        answer_box(c.answer);
        p._low_gold();
        EXPECT_EQ(text, QStringLiteral("Not enough coins"));
        EXPECT_TRUE(captions.contains(QStringLiteral("Buy coins")));
        EXPECT_TRUE(captions.contains(QStringLiteral("Close")));
        EXPECT_EQ(desk->pages, c.pages);
        // The prompt must not leave its box behind as a child of the page, or one more would pile
        // up with every refused purchase.
        EXPECT_EQ(p.findChildren<QMessageBox*>().size(), 0);
    }
}

// A page built the way the service pages are: its load needs a sign-in and paints a row.
namespace {
// on_show() asks signed_() first and stops there without a session. Otherwise it sets a waiting
// text and starts a job through run(); the job's value comes back to the UI thread, which fills
// the row and replaces the waiting text.
class ShelfPage : public DazaPage {
public:
    explicit ShelfPage(WindowOps* desk)
        : DazaPage(desk, QStringLiteral("SHELF"), QStringLiteral("Shelf"), QStringLiteral("What you keep")) {
        row = new QLabel;
        row->setObjectName(QStringLiteral("card"));
        body->addWidget(row);
        // The base class was finished before the row existed, so the row gets its card look only
        // from this call.
        restyle();
    }
    void on_show() override {
        if (!signed_()) return;
        status->setText(QStringLiteral("Loading…"));
        // Read here on the UI thread and copied into the job, so the worker never touches the
        // client's session.
        const QString who = daza->api().username();
        run(
            [this, who] {
                ++loads;
                return QVariant(QStringLiteral("Shelf of ") + who);
            },
            [this](const QVariant& v) {
                row->setText(v.toString());
                status->setText(QStringLiteral("Ready"));
            });
    }
    QLabel* row = nullptr;
    // Raised on the worker thread and read by the test, hence atomic.
    std::atomic<int> loads{0};
};
}  // namespace

TEST_F(DazaPageWindow, APageWorkWaitsForASignInAndThenPaintsItsResult) {
    // Lives on the test's stack, so it is gone before TearDown() deletes the window it points to.
    ShelfPage p(desk.get());
    p.on_show();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(p.loads, 0);
    EXPECT_EQ(desk->gates, 1);
    // Without a session no job may even be handed to the window; a job that starts and then gives
    // up would be counted here.
    EXPECT_EQ(desk->started, 0);
    EXPECT_EQ(p.status->text(), t("need_login"));
    EXPECT_TRUE(p.row->text().isEmpty());

    sign_in();
    p.on_show();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(p.loads, 1);
    EXPECT_EQ(desk->started, 1);
    EXPECT_EQ(desk->gates, 1);
    EXPECT_EQ(p.row->text(), QStringLiteral("Shelf of ann"));
    EXPECT_EQ(p.status->text(), QStringLiteral("Ready"));
    // Only the start of the sheet is compared, which is enough to show that the constructor's
    // restyle() reached the row.
    EXPECT_EQ(p.row->styleSheet().left(6), QStringLiteral("color:"));
}

// The application's palette, style and style sheet: what dialogs and windows of their own
// wear, and what a change of theme sets.
#include "ink.h"
#include "reading_side.h"
#include "lang/themes.h"
#include "window/app_look.h"
#include "window/palette.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace daza {
namespace {

// Leaves the application as the other tests of the folder expect it.
struct AppLook : ::testing::Test {
    void TearDown() override {
        qApp->setStyleSheet(QString());
        QApplication::setPalette(QApplication::style()->standardPalette());
        themes::use(QStringLiteral("tovrin"));
    }
    static const DazaTheme& use(const QString& id) {
        const DazaTheme& th = themes::use(id);
        follow_theme(th);
        return th;
    }
};

// Counts the restyles Qt gives a widget.
struct Restyles : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::StyleChange) ++count;
        return false;
    }
};

TEST(AppPalette, ElevenRolesFromTheThemeInEveryGroup) {
    struct Case {
        const char* theme;
        const char* highlighted_text;
    } cases[] = {{"snow_sapphire", "#FFFFFF"}, {"day_time", "#FFFFFF"}, {"daza", "#07060A"}, {"sar", "#07060A"}};
    for (const Case& c : cases) {
        const DazaTheme& th = themes::by_id(QString::fromLatin1(c.theme));
        QPalette pal = app_palette(th);
        const std::pair<QPalette::ColorRole, QString> roles[] = {
            {QPalette::Window, th.bg},         {QPalette::WindowText, th.text},
            {QPalette::Base, th.card},         {QPalette::AlternateBase, th.ink},
            {QPalette::Text, th.text},         {QPalette::Button, th.card},
            {QPalette::ButtonText, th.text},   {QPalette::Highlight, th.primary},
            {QPalette::HighlightedText, QString::fromLatin1(c.highlighted_text)},
            {QPalette::ToolTipBase, th.card},  {QPalette::ToolTipText, th.text},
            {QPalette::Mid, th.line},
        };
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            for (const auto& r : roles)
                EXPECT_EQ(pal.color(g, r.first), QColor(r.second)) << c.theme << " role " << r.first << " group " << g;
        // Roles the program does not colour keep the default.
        EXPECT_EQ(pal.color(QPalette::Link), QPalette().color(QPalette::Link));
        EXPECT_EQ(pal.color(QPalette::BrightText), QPalette().color(QPalette::BrightText));
    }
}

// A change of theme sets the palette alone: no widget is restyled by it, and a window opened
// afterwards still shows its scroll bar in the new theme's rule colour.
TEST_F(AppLook, ASwitchRestylesNothingAndNewWindowsWearTheNewTheme) {
    use(QStringLiteral("daza"));
    QLabel styled(QStringLiteral("x"));
    styled.setStyleSheet(QStringLiteral("color:red;"));
    styled.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&styled));
    Restyles seen;
    styled.installEventFilter(&seen);
    const QString sheet = qApp->styleSheet();
    for (const char* id : {"snow_sapphire", "matrix_green", "yahoo_lounge"}) {
        SCOPED_TRACE(id);
        const DazaTheme& th = use(QString::fromLatin1(id));
        EXPECT_EQ(qApp->styleSheet(), sheet);
        EXPECT_EQ(seen.count, 0);

        QScrollArea area;
        auto* inner = new QWidget;
        inner->setMinimumHeight(2000);
        area.setWidget(inner);
        area.resize(200, 300);
        area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
        QScrollBar* bar = area.verticalScrollBar();
        const QImage img = bar->grab().toImage();
        // The handle sits at the top of a bar scrolled to its start.
        const QColor handle = img.pixelColor(img.width() / 2, 6 + 14);
        EXPECT_LE(test::apart(handle, QColor(th.line)), 2) << qPrintable(handle.name());
    }
}

// An unticked box is seen on every theme: its outline stands 3:1 from the ground around it.
TEST_F(AppLook, AnUntickedCheckBoxStandsOutFromItsGroundOnEveryTheme) {
    QWidget page;
    auto* lay = new QVBoxLayout(&page);
    auto* box = new QCheckBox(QStringLiteral("Reduced motion"));
    lay->addWidget(box);
    page.resize(300, 80);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    ASSERT_EQ(themes::ALL().size(), 25u);
    for (const DazaTheme& th : themes::ALL()) {
        SCOPED_TRACE(th.id.toStdString());
        use(th.id);
        for (const QString& ground : {th.bg, th.card}) {
            page.setStyleSheet(QStringLiteral("QWidget { background:") + ground + QStringLiteral("; }"));
            QCoreApplication::processEvents();
            QStyleOptionButton opt;
            opt.initFrom(box);
            const QRect mark = box->style()
                                   ->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box)
                                   .translated(box->mapTo(&page, QPoint(0, 0)));
            ASSERT_GE(mark.width(), 8);
            const QImage img = page.grab().toImage();
            int strong = 0;
            for (int y = mark.top(); y <= mark.bottom(); ++y)
                for (int x = mark.left(); x <= mark.right(); ++x)
                    strong += contrast(img.pixelColor(x, y), QColor(ground)) >= EDGE_CONTRAST;
            // At least the four sides of the box.
            EXPECT_GE(strong, 4 * (mark.width() - 2)) << qPrintable(ground) << ": " << strong;
        }
    }
}

}  // namespace
}  // namespace daza

namespace daza {
namespace {

// The buttons of Qt's own dialogs show their Persian words whole: no icon squeezes the word
// against the button's edge, and the word's ink keeps clear of both sides.
TEST_F(AppLook, PersianDialogButtonsShowTheirWholeWord) {
    test::PersianRightToLeft persian;
    use(QStringLiteral("snow_sapphire"));
    QDialog dialog;
    auto* lay = new QVBoxLayout(&dialog);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    lay->addWidget(buttons);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    for (QAbstractButton* b : buttons->buttons()) {
        SCOPED_TRACE(b->text().toStdString());
        EXPECT_TRUE(b->icon().isNull());
        const QImage img = b->grab().toImage();
        const QColor face = img.pixelColor(img.width() / 2, 3);
        int left = img.width(), right = -1;
        for (int y = 4; y < img.height() - 4; ++y)
            for (int x = 3; x < img.width() - 3; ++x)
                if (test::apart(img.pixelColor(x, y), face) > 90) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, 0);
        EXPECT_GE(left, 6) << left << "-" << right << " of " << img.width();
        EXPECT_LE(right, img.width() - 7) << left << "-" << right << " of " << img.width();
    }
}

}  // namespace
}  // namespace daza

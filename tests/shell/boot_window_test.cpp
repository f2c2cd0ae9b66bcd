// The window start-up shows: its fixed title and its theme switch, which leaves the
// application-wide style alone.
#include "shell/app_style.h"
#include "shell/boot_window.h"
#include "shell/themes.h"
#include "support/test_env.h"
#include "transport/session.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace daza {
namespace {

TEST(BootWindow, TitleStaysTheProductName) {
    BootWindow w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Velk V Daza"));
    // Passing false applies the theme without saving it; the title must be the same before and
    // after.
    w.apply_theme(QStringLiteral("daza"), false);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Velk V Daza"));
}

TEST(BootWindow, ThemeChangeRestylesTheWindowButNotTheApplication) {
    test::fresh_appdata();
    const DazaTheme& boot = themes::by_id(QStringLiteral("snow_sapphire"));
    // The application gets a different theme from the ones the window is given later, so any leak
    // from the window would change the palette or sheet compared below.
    qApp->setPalette(app_palette(boot));
    qApp->setStyleSheet(app_style_sheet(boot));
    // Both copies are taken before the window exists, so its constructor is covered by the
    // comparison as well.
    const QPalette pal = qApp->palette();
    const QString sheet = qApp->styleSheet();

    BootWindow w;
    w.apply_theme(QStringLiteral("daza"), false);
    EXPECT_EQ(themes::current().id, QStringLiteral("daza"));
    EXPECT_TRUE(w.styleSheet().contains(QStringLiteral("#12141A")));
    EXPECT_EQ(qApp->palette(), pal);
    EXPECT_EQ(qApp->styleSheet(), sheet);
    // Not saved when asked not to.
    EXPECT_FALSE(member(load_session(), "theme"));

    // An unknown id falls back to tovrin, and the session stores that resolved id, not the one
    // asked for.
    w.apply_theme(QStringLiteral("no_such_theme"), true);
    EXPECT_EQ(themes::current().id, QStringLiteral("tovrin"));
    EXPECT_TRUE(w.styleSheet().contains(QStringLiteral("#07060C")));
    EXPECT_EQ(str_of(load_session(), "theme"), "tovrin");
    // The sheet belongs to the process-wide application object and would otherwise carry over into
    // later tests.
    qApp->setStyleSheet(QString());
}

TEST(BootWindow, LinesAreShownAsPlainText) {
    BootWindow w;
    const auto labels = w.findChildren<QLabel*>();
    // With no labels the loop would check nothing and still pass.
    ASSERT_FALSE(labels.isEmpty());
    for (const QLabel* l : labels) EXPECT_EQ(l->textFormat(), Qt::PlainText);
}

}  // namespace
}  // namespace daza

// A page not built yet: it names itself and follows the theme like the real one will.
#include "support/fake_window.h"
#include "test_env.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "window/placeholder_page.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace daza;

TEST(PlaceholderPage, NamesItsPageAndFollowsTheTheme) {
    test::fresh_appdata();
    test::FakeWindow desk;
    themes::use(QStringLiteral("matrix_green"));
    PlaceholderPage page(QStringLiteral("wallet"), &desk);
    const QList<QLabel*> labels = page.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->text(), t("wallet"));
    EXPECT_EQ(labels[1]->text(), t("soon"));
    EXPECT_TRUE(labels[0]->styleSheet().contains(themes::current().text));

    PageProtocol* protocol = &page;
    themes::use(QStringLiteral("cyber_cyan"));
    protocol->restyle();
    EXPECT_TRUE(labels[0]->styleSheet().contains(themes::current().text));
    EXPECT_TRUE(labels[1]->styleSheet().contains(themes::current().muted));
    // Shown and hidden, it asks nothing of the window.
    protocol->on_show();
    protocol->on_hide();
    EXPECT_EQ(desk.started, 0);
    EXPECT_TRUE(desk.statuses.isEmpty());
}

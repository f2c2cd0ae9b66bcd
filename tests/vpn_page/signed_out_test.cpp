// The VPN page's plan card after a sign-out: the account's plan, rows, name, gold and
// volume are gone at once, and the card reads as it does before anyone signs in.
#include "fake_engine.h"
#include "fake_window.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "test_env.h"
#include "vpn_page/vpn_page.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <memory>

using namespace daza;
using daza::test::FakeEngine;
using daza::test::FakeWindow;

TEST(VpnPageSignedOut, ThePlanCardForgetsTheAccount) {
    test::fresh_appdata();
    set_lang(QStringLiteral("en"));
    themes::use(QStringLiteral("tovrin"));
    auto desk = std::make_unique<FakeWindow>();
    auto engine = std::make_unique<FakeEngine>();
    auto page = std::make_unique<VpnPage>(desk.get(), engine.get());
    const QString before = page->card->text();

    desk->api().session_set("key", Json("tok_ali_7f3c9a1e"));
    desk->api().session_set("username", Json("ali"));
    // A long plan on a shown page: its rows are still being made when the account leaves.
    Json rows = Json::array();
    for (int i = 0; i < 2000; ++i)
        rows.push_back({{"remark", "Frankfurt " + std::to_string(i)}, {"scheme", "vless"}, {"lane", "vless:ws"}});
    const Json plan = {{"links", Json::array({"vless://a@one.example.org:443#One"})},
                       {"rows", rows},
                       {"active", true},
                       {"note", "ali's note"}};
    page->resize(900, 600);
    page->show();
    const Json sync = {{"header", {{"gold", 4321}, {"level", 9}, {"quota_bytes", 50000000000LL}}}};
    page->show_plan(plan, sync);
    ASSERT_TRUE(page->card->text().contains(QStringLiteral("@ali")));
    ASSERT_TRUE(page->card->text().contains(QStringLiteral("4321")));
    ASSERT_GT(page->links->count(), 0);

    // The client forgets the account first (its hook), then the window tells the page.
    desk->api().forget();
    page->on_signed_out();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QString card = page->card->text();
    for (const char* gone : {"ali", "4321", "server plan on"}) EXPECT_FALSE(card.contains(QLatin1String(gone))) << gone;
    EXPECT_EQ(page->links->count(), 0);
    EXPECT_EQ(card, before);
    // No row of the old plan is made afterwards, even as the user scrolls.
    QScrollArea* area = page->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    for (int i = 0; i < 50; ++i) {
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(page->links->count(), 0);

    // The same account back with the same plan gets its rows again.
    desk->api().session_set("key", Json("tok_ali_7f3c9a1e"));
    desk->api().session_set("username", Json("ali"));
    page->show_plan(plan, sync);
    EXPECT_GT(page->links->count(), 0);

    engine->release();
    desk->settle();
    page.reset();
    desk.reset();
    set_lang(QStringLiteral("fa"));
}

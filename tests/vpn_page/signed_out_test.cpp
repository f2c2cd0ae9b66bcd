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
    const Json plan = {{"links", Json::array({"vless://a@one.example.org:443#One"})},
                       {"rows", Json::array({{{"remark", "Frankfurt"}, {"scheme", "vless"}, {"lane", "vless:ws"}}})},
                       {"active", true},
                       {"note", "ali's note"}};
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

    engine->release();
    desk->settle();
    page.reset();
    desk.reset();
    set_lang(QStringLiteral("fa"));
}

/*
 * Maps page keys to newly built page widgets and hands that mapping to the window as a function.
 * Calling page_maker also installs pull_manifest as the quiet update check, so the call has an
 * effect besides its result. The returned function captures nothing and works on the window passed
 * with each call.
 */
#include "pages/page_maker.h"

#include "shop/shop_page.h"
#include "shop/wallet_page.h"
#include "chat/chat_page.h"
#include "vpn_page/vpn_page.h"
#include "account/profile_page.h"
#include "account/support_page.h"
#include "settings/settings_page.h"
#include "settings/themes_page.h"
#include "settings/version_check.h"
#include "music/catalog.h"
#include "lang/i18n.h"
#include "gifts/gifts_page.h"
#include "gifts/rewards_page.h"
#include "assistant/ai_page.h"
#include "assistant/assistant_page.h"
#include "assistant/vuzor_page.h"
#include "daily/board_page.h"
#include "charts/charts_page.h"
#include "charts/radio_page.h"
#include "charts/library_page.h"

namespace daza {

DazaWindow::PageMaker page_maker() {
    quiet_update_check() = [] { return pull_manifest(); };
    // The maker keeps no record of what it built: asking for "shop" twice constructs two pages,
    // and the raw pointer is left to the caller.
    return [](const QString& key, DazaWindow& desk) -> QWidget* {
        if (key == QLatin1String("shop")) return new ShopPage(&desk);
        if (key == QLatin1String("wallet")) return new WalletPage(&desk);
        if (key == QLatin1String("chat")) return new ChatPage(&desk);
        if (key == QLatin1String("vpn")) return new VpnPage(&desk);
        if (key == QLatin1String("support")) return new SupportPage(&desk);
        if (key == QLatin1String("profile")) return new ProfilePage(&desk);
        if (key == QLatin1String("settings")) return new SettingsPage(&desk);
        if (key == QLatin1String("themes")) return new ThemePage(&desk);
        // One class serves both "tonight" and "search"; the texts and the last flag set them
        // apart.
        if (key == QLatin1String("tonight")) return new Catalog(t("tonight"), t("tonight"), t("same_account"), t("search"), true);
        if (key == QLatin1String("search")) return new Catalog(t("search"), t("search"), t("radio_brand"), t("search"), false);
        if (key == QLatin1String("gifts")) return new GiftsPage(&desk);
        if (key == QLatin1String("rewards")) return new RewardsPage(&desk);
        if (key == QLatin1String("vuzor")) return make_vuzor(desk);
        // desk.vuzor is read at this moment, so the page gets whatever the window holds there when
        // this key is asked for.
        if (key == QLatin1String("assistants")) return new AiPage(&desk, desk.vuzor);
        if (key == QLatin1String("assistant")) return new AssistantPage(&desk);
        if (key == QLatin1String("daily")) return new DailyPage(&desk);
        if (key == QLatin1String("charts")) return new ChartsPage(&desk);
        if (key == QLatin1String("radio")) return new RadioPage(&desk);
        if (key == QLatin1String("library")) return new LibraryPage(&desk);
        // Keys are compared exactly, so "Shop" ends here as well.
        return nullptr;
    };
}

}  // namespace daza

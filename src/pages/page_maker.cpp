#include "pages/page_maker.h"

#include "shop/shop_page.h"
#include "shop/wallet_page.h"
#include "chat/chat_page.h"
#include "vpn_page/vpn_page.h"

namespace daza {

DazaWindow::PageMaker page_maker() {
    return [](const QString& key, DazaWindow& desk) -> QWidget* {
        // One line per page: if (key == QLatin1String("...")) return new ...Page(&desk);
        if (key == QLatin1String("shop")) return new ShopPage(&desk);
        if (key == QLatin1String("wallet")) return new WalletPage(&desk);
        if (key == QLatin1String("chat")) return new ChatPage(&desk);
        if (key == QLatin1String("vpn")) return new VpnPage(&desk);
        (void)key;
        (void)desk;
        return nullptr;
    };
}

}  // namespace daza

#include "pages/page_maker.h"

#include "vpn_page/vpn_page.h"

namespace daza {

DazaWindow::PageMaker page_maker() {
    return [](const QString& key, DazaWindow& desk) -> QWidget* {
        // One line per page: if (key == QLatin1String("...")) return new ...Page(&desk);
        if (key == QLatin1String("vpn")) return new VpnPage(&desk);
        (void)key;
        (void)desk;
        return nullptr;
    };
}

}  // namespace daza

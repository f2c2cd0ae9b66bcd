#include "pages/page_maker.h"

#include "gifts/gifts_page.h"
#include "gifts/rewards_page.h"

namespace daza {

DazaWindow::PageMaker page_maker() {
    return [](const QString& key, DazaWindow& desk) -> QWidget* {
        // One line per page: if (key == QLatin1String("...")) return new ...Page(&desk);
        if (key == QLatin1String("gifts")) return new GiftsPage(&desk);
        if (key == QLatin1String("rewards")) return new RewardsPage(&desk);
        (void)key;
        (void)desk;
        return nullptr;
    };
}

}  // namespace daza

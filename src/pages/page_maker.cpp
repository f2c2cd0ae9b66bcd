#include "pages/page_maker.h"

#include "account/profile_page.h"
#include "account/support_page.h"

namespace daza {

DazaWindow::PageMaker page_maker() {
    return [](const QString& key, DazaWindow& desk) -> QWidget* {
        // One line per page: if (key == QLatin1String("...")) return new ...Page(&desk);
        if (key == QLatin1String("support")) return new SupportPage(&desk);
        if (key == QLatin1String("profile")) return new ProfilePage(&desk);
        (void)key;
        (void)desk;
        return nullptr;
    };
}

}  // namespace daza

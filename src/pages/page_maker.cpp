#include "pages/page_maker.h"

#include "music/catalog.h"
#include "shell/i18n.h"

namespace daza {

DazaWindow::PageMaker page_maker() {
    return [](const QString& key, DazaWindow& desk) -> QWidget* {
        // One line per page: if (key == QLatin1String("...")) return new ...Page(&desk);
        if (key == QLatin1String("tonight")) return new Catalog(t("tonight"), t("tonight"), t("same_account"), t("search"), true);
        if (key == QLatin1String("search")) return new Catalog(t("search"), t("search"), t("radio_brand"), t("search"), false);
        (void)key;
        (void)desk;
        return nullptr;
    };
}

}  // namespace daza

#include "pages/page_maker.h"

namespace daza {

DazaWindow::PageMaker page_maker() {
    return [](const QString& key, DazaWindow& desk) -> QWidget* {
        // One line per page: if (key == QLatin1String("...")) return new ...Page(&desk);
        (void)key;
        (void)desk;
        return nullptr;
    };
}

}  // namespace daza

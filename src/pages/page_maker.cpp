#include "pages/page_maker.h"

#include "assistant/ai_page.h"
#include "assistant/assistant_page.h"
#include "assistant/vuzor_page.h"

namespace daza {

DazaWindow::PageMaker page_maker() {
    return [](const QString& key, DazaWindow& desk) -> QWidget* {
        // One line per page: if (key == QLatin1String("...")) return new ...Page(&desk);
        if (key == QLatin1String("vuzor")) return make_vuzor(desk);
        if (key == QLatin1String("assistants")) return new AiPage(&desk, desk.vuzor);
        if (key == QLatin1String("assistant")) return new AssistantPage(&desk);
        (void)key;
        (void)desk;
        return nullptr;
    };
}

}  // namespace daza

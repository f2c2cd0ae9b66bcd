/*
 * The page is laid out once, and its texts are looked up only then; restyle renews just the label
 * styles. It uses both labels, so the constructor calls it after creating them.
 */
#include "window/placeholder_page.h"

#include "lang/i18n.h"
#include "lang/themes.h"

#include <QLabel>
#include <QVBoxLayout>

namespace daza {

PageProtocol::~PageProtocol() = default;
WindowOps::~WindowOps() = default;

PlaceholderPage::PlaceholderPage(const QString& key, WindowOps* /*desk*/, QWidget* inner, QWidget* parent)
    : QWidget(parent), _key(key) {
    setObjectName(QStringLiteral("page_") + key);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(36, 28, 36, 28);
    lay->setSpacing(10);
    _title = new QLabel(t(key), this);
    _title->setTextFormat(Qt::PlainText);
    _line = new QLabel(t("soon"), this);
    _line->setTextFormat(Qt::PlainText);
    lay->addWidget(_title);
    lay->addWidget(_line);
    // The layout makes the page the parent of inner, which takes the spare height. Without it, the
    // stretch takes that height and keeps both lines at the top.
    if (inner)
        lay->addWidget(inner, 1);
    else
        lay->addStretch(1);
    restyle();
}

void PlaceholderPage::restyle() {
    const DazaTheme& th = themes::current();
    _title->setStyleSheet(QStringLiteral("color:") + th.text +
                          QStringLiteral("; font-family:Georgia; font-size:26px; background:transparent;"));
    _line->setStyleSheet(QStringLiteral("color:") + th.muted +
                         QStringLiteral("; font-family:'Segoe UI'; font-size:13px; background:transparent;"));
}

}  // namespace daza

#include "settings/themes_page.h"

#include "lang/i18n.h"
#include "lang/themes.h"
#include "pages_base/page_helpers.h"
#include "window/palette.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace daza {

ThemePage::ThemePage(WindowOps* desk) : daza(desk) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 18, 28, 8);
    kicker = new QLabel(QStringLiteral("SKINS"));
    title = new QLabel(t("themes"));
    sub = new QLabel(QStringLiteral("The Velk V set, plus Tovrin and the brass desk."));
    // The kicker and the line under the title are Latin: on the reading side all the same.
    align_reading(kicker);
    align_reading(sub);
    layout->addWidget(kicker);
    layout->addWidget(title);
    layout->addWidget(sub);

    _scroll = new QScrollArea;
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _host = new QWidget;
    grid = new QVBoxLayout(_host);
    _scroll->setWidget(_host);
    layout->addWidget(_scroll, 1);

    for (const DazaTheme& theme : themes::ALL()) {
        auto* b = new QPushButton(QStringLiteral("  ") + QString(theme.name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        b->setCursor(Qt::PointingHandCursor);
        b->setFixedHeight(42);
        const QString id = theme.id;
        connect(b, &QPushButton::clicked, this, [this, id] { daza->apply_theme(id, true); });
        grid->addWidget(b);
        _buttons << qMakePair(b, &theme);
    }
    grid->addStretch(1);
    restyle();
}

QString ThemePage::button_sheet(const DazaTheme& th, bool current) {
    return QStringLiteral("QPushButton { background:") + th.card + QStringLiteral("; color:") + th.text +
           QStringLiteral("; text-align:left; border:none; border-left:8px solid ") + th.primary +
           QStringLiteral("; font-size:14px; padding-left:12px; font-weight:") +
           (current ? QStringLiteral("700") : QStringLiteral("400")) +
           QStringLiteral("; }QPushButton:hover { border-left:8px solid ") + th.accent + QStringLiteral("; }");
}

void ThemePage::restyle() {
    const DazaTheme& cur = themes::current();
    setStyleSheet(QStringLiteral("background:") + cur.bg + QStringLiteral(";"));
    kicker->setStyleSheet(QStringLiteral("color:") + seen_on(cur.primary, cur.bg) +
                          QStringLiteral("; font-size:11px; letter-spacing:0px; background:transparent;"));
    title->setStyleSheet(QStringLiteral("color:") + cur.text +
                         QStringLiteral("; font-family:Georgia; font-size:32px; background:transparent;"));
    sub->setStyleSheet(QStringLiteral("color:") + cur.muted + QStringLiteral("; font-size:13px; background:transparent;"));
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background:transparent; border:none; }"));
    _host->setStyleSheet(QStringLiteral("background:transparent;"));
    for (const auto& [button, theme] : _buttons) button->setStyleSheet(button_sheet(*theme, theme->id == cur.id));
}

}  // namespace daza

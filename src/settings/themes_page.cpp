/*
 * Builds a scrolling column of theme buttons under three heading labels and colours them from the
 * theme in use. The constructor creates the widgets once and ends with restyle(), which reads
 * themes::current() afresh and so has to run again after each change of theme. _buttons pairs a
 * button with its catalogue entry, which is how restyle() finds each button's colours and the one
 * to make bold.
 */
#include "settings/themes_page.h"

#include "lang/i18n.h"
#include "lang/themes.h"
#include "pages_base/page_helpers.h"
#include "window/palette.h"
#include "window/style_sheet.h"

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
        // A single & in a button's text marks a shortcut key and is not drawn, so it is doubled:
        // "A & B" is passed as "A && B" and shows as written.
        auto* b = new QPushButton(QStringLiteral("  ") + QString(theme.name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        b->setCursor(Qt::PointingHandCursor);
        b->setFixedHeight(42);
        // The lambda takes its own copy of the id, so a later click does not depend on the loop's
        // reference.
        const QString id = theme.id;
        connect(b, &QPushButton::clicked, this, [this, id] { daza->apply_theme(id, true); });
        grid->addWidget(b);
        // Stores the address of the catalogue entry, so the entries must stay in place for as long
        // as the page lives.
        _buttons << qMakePair(b, &theme);
    }
    // Added after the last button, the stretch takes the spare height and keeps the buttons
    // together at the top.
    grid->addStretch(1);
    restyle();
}

QString ThemePage::button_sheet(const DazaTheme& th, bool current) {
    // The left bar is 8px wide in both the plain and the hover rule, so hovering changes its
    // colour without shifting the text.
    return QStringLiteral("QPushButton { background:") + th.card + QStringLiteral("; color:") + th.text +
           QStringLiteral("; text-align:left; border:none; border-left:8px solid ") + th.primary +
           QStringLiteral("; font-size:14px; padding-left:12px; font-weight:") +
           (current ? QStringLiteral("700") : QStringLiteral("400")) +
           QStringLiteral("; }QPushButton:hover { border-left:8px solid ") + th.accent + QStringLiteral("; }");
}

void ThemePage::restyle() {
    // Only the sheets that differ from one theme to the next are set again: the scroll area's
    // and its host's never change, and of the buttons only the two whose weight moves.
    const DazaTheme& cur = themes::current();
    set_sheet(this, QStringLiteral("background:") + cur.bg + QStringLiteral(";"));
    set_sheet(kicker, QStringLiteral("color:") + seen_on(cur.primary, cur.bg) +
                          QStringLiteral("; font-size:11px; letter-spacing:0px; background:transparent;"));
    set_sheet(title, QStringLiteral("color:") + cur.text +
                         QStringLiteral("; font-family:Georgia; font-size:32px; background:transparent;"));
    set_sheet(sub, QStringLiteral("color:") + cur.muted + QStringLiteral("; font-size:13px; background:transparent;"));
    set_sheet(_scroll, QStringLiteral("QScrollArea { background:transparent; border:none; }"));
    set_sheet(_host, QStringLiteral("background:transparent;"));
    for (const auto& [button, theme] : _buttons) set_sheet(button, button_sheet(*theme, theme->id == cur.id));
}

}  // namespace daza

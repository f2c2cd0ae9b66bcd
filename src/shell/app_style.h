#pragma once
// The interface font and the application-wide palette and style sheet, set at start-up from
// the boot theme and again at every change of theme.

#include "lang/themes.h"

#include <QFont>
#include <QPalette>
#include <QString>

#include <functional>

class QApplication;

namespace daza {

// Registers every ".ttf"/".otf" file (any case) of velk_v_windows/assets/fonts with the
// application font database, in listing order; gives the first family of the last file
// that declared one, or "" (also when the folder is missing). A listing error is thrown.
QString _load_vazir();

// Vazirmatn at 10 points when the system has it; otherwise the shipped fonts' family,
// else "Segoe UI", at 10 points; antialiasing preferred, letter spacing 100 %.
// `installed` tells whether a font request is matched exactly; `load` registers the
// shipped fonts (tests put stand-ins in for both).
QFont interface_font(const std::function<bool(const QFont&)>& installed = {},
                     const std::function<QString()>& load = _load_vazir);

// The default palette with the roles the program colours, in every group: the eleven of
// the theme's surfaces and texts, and the placeholder text in the theme's muted colour.
QPalette app_palette(const DazaTheme& theme);

// Keeps the placeholders of input fields in the muted colour of the theme in use. A field
// whose style sheet sets a text colour would otherwise draw its placeholder in that same
// colour, so that an empty field looks filled in; each time a style sheet does that, the
// placeholder goes back to the muted colour. Installed once on the application.
void mute_placeholders(QApplication& app);

// Tooltip and vertical scroll bar rules, one rule per line.
QString app_style_sheet(const DazaTheme& theme);

// Brings the application to the theme: its palette and style sheet (so that dialogs and other
// windows of their own follow a theme change), and its tooltips, which show in the theme's card
// and text colours whatever the sheets of the widget they belong to say. The window calls it at
// every application of a theme; only what changed is set again.
void follow_theme(const DazaTheme& theme);

}  // namespace daza

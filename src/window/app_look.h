#pragma once
// The application-wide look: the program's style, the palette and style sheet every window
// starts from, set at start-up from the boot theme and brought along at every change of theme.

#include "lang/themes.h"

#include <QPalette>
#include <QString>

class QApplication;
class QStyle;

namespace daza {

// The default palette with the roles the program colours, in every group: the eleven of
// the theme's surfaces and texts, the placeholder text in the theme's muted colour, and the
// middle tone (the application style sheet's rules and scroll bars) in the theme's rule colour.
QPalette app_palette(const DazaTheme& theme);

// Tooltip and vertical scroll bar rules, one rule per line. Their colours are the palette's
// roles, so that the sheet is the same for every theme and a theme change never sets it again.
QString app_style_sheet();

// Fusion, with the outline of check boxes and radio buttons in a colour of the current theme
// that stands out 3:1 from both the theme's ground and its card (Fusion draws them in a shade
// of the ground, lost on the dark themes), and the buttons of Qt's dialogs without icons, as on
// Windows. Made once; the application owns it once it is set.
QStyle* program_style();

// Keeps the placeholders of input fields in the muted colour of the theme in use. A field
// whose style sheet sets a text colour would otherwise draw its placeholder in that same
// colour, so that an empty field looks filled in; each time a style sheet does that, the
// placeholder goes back to the muted colour. Installed once on the application.
void mute_placeholders(QApplication& app);

// Brings the application to the theme: its palette (so that dialogs and other windows of their
// own follow a theme change), the program's style and sheet when they are not in place yet, and
// its tooltips, which show in the theme's card and text colours whatever the sheets of the
// widget they belong to say. The window calls it at every application of a theme; only what
// changed is set again, which is the palette alone from one theme to the next.
void follow_theme(const DazaTheme& theme);

}  // namespace daza

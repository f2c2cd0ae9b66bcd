#pragma once
// The interface font. (The palette, style and style sheet that follow the theme are the
// window's: window/app_look.h.)

#include <QFont>
#include <QString>

#include <functional>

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

}  // namespace daza

#pragma once
// The window's fixed dark palette. Widgets that follow the theme swap these for the
// current theme's colours when they restyle; the rest keep them for good.

#include <QString>

class QColor;

namespace daza {

inline const QString INK = QStringLiteral("#12141A");    // window, stage and top bar; the icon's disc
inline const QString INK_2 = QStringLiteral("#0E1014");  // sidebar background
inline const QString PAPER = QStringLiteral("#E7E1D6");  // main text
inline const QString BRASS = QStringLiteral("#C6A36A");  // accent
inline const QString MIST = QStringLiteral("#9A948A");   // secondary text, normal status line
inline const QString QUIET = QStringLiteral("#6E6A62");  // faintest text
inline const QString LINE = QStringLiteral("#2A2E38");   // one-pixel rules
inline const QString ROSE = QStringLiteral("#C47A6A");   // error text
inline const QString FIELD = QStringLiteral("#1A1D26");  // input boxes, bubbles, cover placeholders

// The least contrast of text on its ground, and of a control's outline (an unticked box, a
// button's edge) on what is under it.
constexpr double TEXT_CONTRAST = 4.5;
constexpr double EDGE_CONTRAST = 3.0;

// The contrast ratio of two colours as the accessibility guidelines define it, 1 to 21.
double contrast(const QColor& a, const QColor& b);

// The palette's one step onto a ground it was not made for: colour itself ("#RRGGBB") when text
// in it reads on ground (a contrast of at least `ratio`, 4.5:1 for text), otherwise the same hue
// moved towards black on a light ground, or towards white on a dark one, just far enough that
// it does. The fixed colours above read on the dark grounds; the light themes' grounds take
// this step, and so does every theme colour drawn as text on a ground it falls short on.
QString readable(const QString& colour, const QString& ground, double ratio = TEXT_CONTRAST);

// A theme colour drawn as text or as an outline on `ground` (a kicker, a heading, a button's
// text or edge): the colour itself when it stands 3:1 from the ground, else the readable step
// to that contrast. Every theme colour that meets a ground it was not chosen against goes
// through here.
inline QString seen_on(const QString& colour, const QString& ground) {
    return readable(colour, ground, EDGE_CONTRAST);
}

struct DazaTheme;

// The look of a disabled push button, the same on every page: a filled button loses its fill
// (the theme's rule colour, muted text); a button of text alone keeps only a faded text, half
// way between the muted text and the ground. Appended after a button's other rules.
QString disabled_look(const DazaTheme& theme, bool filled);

}  // namespace daza

#pragma once
// Small stateless widget helpers shared by the whole interface.

#include <QPixmap>
#include <QString>

class QLabel;
class QWidget;

namespace daza {

// The program's round 64 x 64 icon: an ink disc, a brass ring and a paper "V".
QPixmap app_icon();

// A size x size thumbnail of pm with rounded corners; the picture is scaled to cover the
// square and centred, its overhang cut off. A null pm gives a transparent square.
QPixmap rounded(const QPixmap& pm, int size, int radius);

// The text trimmed, with a left-to-right mark in front so that it keeps its direction in a
// right-to-left interface; blank text gives the empty text.
QString _pin_left(const QString& text);

// The text between two left-to-right marks, so that a left-to-right value keeps its order
// where it meets right-to-left text: a name or an "@name" (the "@" in front), a card number
// ("6037-0000-1111-2222", not its groups reversed), an amount or size with its unit ("50 GB",
// not "GB 50"), a time, an address, a Latin sentence with its closing "?" or "." at its end.
// Put it around the value, not around the Persian text it is placed in. The empty text
// stays empty.
QString keep_ltr(const QString& text);

// A value placed into the interface's text, kept left to right where it meets Persian: in
// the right-to-left interface, keep_ltr of a text that does not open with a Persian (or
// other right-to-left) letter - a card number, "50 GB", a time, a Latin name or address,
// "what is my plan?" - followed by a right-to-left mark that hands the line back to
// Persian, and a text that opens in Persian as it is. In the left-to-right interface every
// text comes back as it is.
QString ltr_value(const QString& text);

// A tooltip that shows text exactly as written: Qt reads a tooltip that looks like markup
// as rich text (an "<img>" would draw a file), so the text goes in escaped, as rich text
// of its own. The empty text stays empty (no tooltip).
QString plain_tip(const QString& text);

// A parentless label showing text in the program's standard style.
QLabel* label(const QString& text, const QString& color, int size = 13,
              const QString& family = QStringLiteral("Segoe UI"), int weight = 400);

// Gives a widget a style sheet unless it wears that one already: a sheet set again restyles
// the widget all the same, which costs far more than the new text that usually comes with it.
void set_sheet(QWidget* widget, const QString& sheet);

}  // namespace daza

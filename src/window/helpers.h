#pragma once
// Small stateless widget helpers shared by the whole interface.

#include <QPixmap>
#include <QString>

class QLabel;

namespace daza {

// The program's round 64 x 64 icon: an ink disc, a brass ring and a paper "V".
QPixmap app_icon();

// A size x size thumbnail of pm with rounded corners; the picture is scaled to cover the
// square and centred, its overhang cut off. A null pm gives a transparent square.
QPixmap rounded(const QPixmap& pm, int size, int radius);

// The text trimmed, with a left-to-right mark in front so that it keeps its direction in a
// right-to-left interface; blank text gives the empty text.
QString _pin_left(const QString& text);

// The text between two left-to-right marks, so that a name, an "@name" or another
// left-to-right word keeps its order (the "@" in front) inside a right-to-left line.
// The empty text stays empty.
QString keep_ltr(const QString& text);

// A tooltip that shows text exactly as written: Qt reads a tooltip that looks like markup
// as rich text (an "<img>" would draw a file), so the text goes in escaped, as rich text
// of its own. The empty text stays empty (no tooltip).
QString plain_tip(const QString& text);

// A parentless label showing text in the program's standard style.
QLabel* label(const QString& text, const QString& color, int size = 13,
              const QString& family = QStringLiteral("Segoe UI"), int weight = 400);

}  // namespace daza

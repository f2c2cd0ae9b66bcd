#pragma once
// The reading side of the interface's lines: one step for every label and line of the window
// and its pages (the pages reach it through pages_base/page_helpers.h).

#include <QString>
#include <QStringList>

class QLabel;

namespace daza {

// Keeps a label's lines on the reading side of its own layout direction: a line that begins in
// Latin letters (a bank's name, a gift's name, a kicker, an account's "@name" above lines in
// Persian) would otherwise sit on the far side in Persian.
void align_reading(QLabel* label);

// A line of the interface's own words in the interface's reading order: in a right-to-left
// interface a sentence that begins with a Latin name ("WireGuard …") would be laid out left to
// right, so it gets a right-to-left mark in front. Otherwise, and for the empty text, as it is.
QString reading_line(const QString& text);

// Lines of a label laid out in the interface's reading order, one under the other: in a
// right-to-left interface each line takes the page's direction (a right-to-left mark in front,
// however Latin the line, as an account's "@name": a label that wraps its words lays each line
// out by itself), and a line that begins in Latin letters
// keeps its own order (a left-to-right mark on both sides, so that "@name" does not read "name@"
// nor "Slow River (Live)" lose its closing bracket to the far end).
// Otherwise the lines joined as they are.
QString reading_lines(const QStringList& lines);

}  // namespace daza

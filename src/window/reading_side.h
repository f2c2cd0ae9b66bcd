#pragma once
// The reading side of the interface's lines: one step for every label and line of the window
// and its pages (the pages reach it through pages_base/page_helpers.h).

#include <QString>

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

}  // namespace daza

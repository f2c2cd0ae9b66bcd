#pragma once
// Giving a widget its style sheet without needless restyling.

#include <QString>
#include <QWidget>

namespace daza {

// Qt restyles a polished widget and everything inside it on every setStyleSheet, even when
// the text has not changed; a theme applied over the sheets a widget already has is free.
inline void set_sheet(QWidget* w, const QString& sheet) {
    if (w->styleSheet() != sheet) w->setStyleSheet(sheet);
}

}  // namespace daza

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

// A sheet that gives w alone the ground colour. A rule without a selector would reach every
// widget inside w: the dialogs a page opens (the page's ground under the system's text
// colours), the tooltips of its widgets and the outlines of its check boxes. w is named by
// its object name, or else by its exact class.
inline QString ground_sheet(const QWidget* w, const QString& colour) {
    const QString name = w->objectName();
    const QString who = name.isEmpty()
                            ? QLatin1Char('.') + QString::fromLatin1(w->metaObject()->className())
                                                     .replace(QStringLiteral("::"), QStringLiteral("--"))
                            : QLatin1Char('#') + name;
    return who + QStringLiteral(" { background:") + colour + QStringLiteral("; }");
}

}  // namespace daza

#pragma once
// The window's fixed dark palette. Widgets that follow the theme swap these for the
// current theme's colours when they restyle; the rest keep them for good.

#include <QString>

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

}  // namespace daza

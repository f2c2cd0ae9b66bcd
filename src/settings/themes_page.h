#pragma once
// The theme wall: one button per theme of the catalogue, each painted in its own theme's
// colours; a click applies that theme through the window. Only the current theme's button
// is bold.

#include "window/window_ops.h"

#include <QList>
#include <QPair>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace daza {

struct DazaTheme;

class ThemePage : public QWidget, public PageProtocol {
    Q_OBJECT
public:
    explicit ThemePage(WindowOps* daza);

    void restyle() override;

    // The sheet of one theme's button; bold when it is the current theme.
    static QString button_sheet(const DazaTheme& theme, bool current);

    WindowOps* daza;
    QLabel* kicker = nullptr;
    QLabel* title = nullptr;
    QLabel* sub = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _host = nullptr;
    QVBoxLayout* grid = nullptr;
    QList<QPair<QPushButton*, const DazaTheme*>> _buttons;
};

}  // namespace daza

#pragma once
// The main window the program shows until the full window takes its place: the fixed
// title a second copy looks for, the saved theme, and a line in the current language.

#include <QWidget>

class QLabel;

namespace daza {

class BootWindow : public QWidget {
    Q_OBJECT
public:
    explicit BootWindow(QWidget* parent = nullptr);

    // Makes the theme current; with `save`, keeps its id under "theme" in the session
    // (a failed save is logged); then restyles the window from it.
    void apply_theme(const QString& theme_id, bool save);

private:
    void restyle();
    QLabel* title_ = nullptr;
    QLabel* line_ = nullptr;
    QLabel* joke_ = nullptr;
};

}  // namespace daza

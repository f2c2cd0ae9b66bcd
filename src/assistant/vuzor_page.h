#pragma once
// The in-window chat with the service's assistant: a header, a thread of speech bubbles, a
// row of suggestion chips and an input row. It knows nothing of the service: questions
// leave through `send`, and the window answers through say, set_busy and set_chips.

#include "window/window_ops.h"

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace daza {

class DazaWindow;

// One chat line; its look is fixed and does not follow the theme.
class Bubble : public QLabel {
    Q_OBJECT
public:
    Bubble(const QString& text, bool mine);
};

class VuzorPage : public QWidget, public PageProtocol {
    Q_OBJECT
public:
    VuzorPage();

    Q_INVOKABLE void say(const QString& text, bool mine);
    Q_INVOKABLE void set_busy(bool on);
    Q_INVOKABLE void set_chips(const QStringList& chips);
    Q_INVOKABLE void restyle() override;

    void _emit();
    void _bottom();

    QLabel* kicker = nullptr;
    QLabel* headline = nullptr;
    QLabel* sub = nullptr;
    QScrollArea* scroll = nullptr;
    QWidget* host = nullptr;
    QVBoxLayout* thread = nullptr;
    QHBoxLayout* chips = nullptr;
    QLineEdit* box = nullptr;
    QPushButton* go = nullptr;

private:
    // While busy: whether the box had the focus, and the widget it went to meanwhile.
    bool _refocus = false;
    QPointer<QWidget> _handed_focus;

signals:
    void send(const QString& text);
};

// The chat widget for the window, its questions wired to the window's ask cycle.
QWidget* make_vuzor(DazaWindow& desk);

}  // namespace daza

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

#include <memory>

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTextLayout;
class QVBoxLayout;

namespace daza {

class DazaWindow;

// One chat line; its look is fixed and does not follow the theme. A line longer than
// LONG_LINE characters is laid out once, at the bubble's full width, and each paint draws
// only the lines in view: a reply of a megabyte does not hold up the window at every
// repaint. Such a line is not selectable.
class Bubble : public QLabel {
    Q_OBJECT
public:
    static constexpr int LONG_LINE = 8000;

    Bubble(const QString& text, bool mine);
    ~Bubble() override;

    bool long_line() const { return _long; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _lay_out() const;

    bool _long = false;
    mutable std::unique_ptr<QTextLayout> _layout;
    mutable QSize _size;
};

class VuzorPage : public QWidget, public PageProtocol {
    Q_OBJECT
public:
    VuzorPage();

    Q_INVOKABLE void say(const QString& text, bool mine);
    Q_INVOKABLE void set_busy(bool on);
    Q_INVOKABLE void set_chips(const QStringList& chips);
    Q_INVOKABLE void restyle() override;
    // The conversation was the account's: back to the greeting alone, no chips, an empty
    // box, not busy.
    void on_signed_out() override;

    void _emit();
    void _bottom();
    void _greet();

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

#pragma once
// The sign-in card: user name or e-mail, password, "stay signed in", a status line and
// the sign-in and log-out buttons. It only announces the user's intent (enter, leave);
// the window runs the requests and feeds the outcome back through the setters.

#include <QFrame>
#include <QRect>
#include <QSize>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace daza {

class Gate : public QFrame {
    Q_OBJECT
public:
    explicit Gate(QWidget* parent = nullptr);

    // Fills the user-name field with a known name (when not empty) and clears the status line.
    void set_known(const QString& name);
    // While busy the sign-in button is disabled and says so; the fields stay editable.
    void set_busy(bool on);
    // Shows text on the status line in the error colour; the empty text clears it.
    void show_error(const QString& text);
    // Signed in: the log-out button shows and the status line names the account in green.
    void set_inside(bool inside, const QString& name);
    // Replaces the card's own style sheet with one built from the theme in use.
    void restyle();

    void _enter();

    QLabel* kicker = nullptr;
    QLabel* title = nullptr;
    QLabel* note = nullptr;
    QLineEdit* who = nullptr;
    QLineEdit* secret = nullptr;
    QCheckBox* remember = nullptr;
    QLabel* err = nullptr;
    QPushButton* go = nullptr;
    QPushButton* out = nullptr;

signals:
    void enter(const QString& name, const QString& password);
    void leave();
};

// Where the card sits on a content area of the given size: centred at 440 x 460, keeping
// an 8-pixel margin when the area is smaller.
QRect gate_geometry(const QSize& stage);

// The card's status-line styles.
QString gate_error_style();
QString gate_inside_style();

}  // namespace daza

/*
 * Builds the sign-in card as a vertical stack of widgets and turns its state into text and colour.
 * The constructor styles it with fixed colours for a dark card; restyle() later puts colours of
 * the current theme over most of them. The sign-in button and Return in the password field both
 * end in _enter(), while the log-out button emits leave directly. Errors and the signed-in name
 * share the one label err, so the setters that write to it also choose its style.
 */
#include "window/gate.h"

#include "base/text.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "window/helpers.h"
#include "window/palette.h"
#include "window/reading_side.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace daza {

// A fixed colour that does not follow the theme, so restyle() has no need to touch the status
// line.
QString gate_error_style() {
    return QStringLiteral("color:") + ROSE +
           QStringLiteral("; font-family:'Segoe UI'; font-size:12px; background:transparent;");
}

QString gate_inside_style() {
    return QStringLiteral("color:#7D9A86; font-family:'Segoe UI'; font-size:12px; background:transparent;");
}

Gate::Gate(QWidget* parent) : QFrame(parent) {
    // The #gate selectors here and in restyle() match this name. They keep the border and
    // background on the card itself, where a bare rule would also reach the labels inside it.
    setObjectName(QStringLiteral("gate"));
    setStyleSheet(QStringLiteral(
        "#gate { background:#161922; border:1px solid #3A3428; }"
        "QLineEdit { background:transparent; color:#E7E1D6; border:none; border-bottom:1px solid #3A3428; "
        "padding:8px 2px; font-size:15px; selection-background-color:#C6A36A; selection-color:#16140F; }"
        "QLineEdit:focus { border-bottom:1px solid #C6A36A; }"));

    // The labels are made without a parent; adding them to this layout makes the card their parent
    // and owner.
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(28, 26, 28, 22);
    lay->setSpacing(8);

    kicker = label(QStringLiteral("ACCOUNT"), BRASS, 11);
    kicker->setStyleSheet(kicker->styleSheet() + QStringLiteral(" letter-spacing:0px;"));
    align_reading(kicker);
    lay->addWidget(kicker);

    title = label(t("login_title"), PAPER, 22, QStringLiteral("Georgia"));
    lay->addWidget(title);

    note = label(t("same_account"), MIST, 12);
    note->setWordWrap(true);
    lay->addWidget(note);

    lay->addSpacing(10);

    who = new QLineEdit(this);
    who->setPlaceholderText(t("login_id"));
    secret = new QLineEdit(this);
    secret->setPlaceholderText(t("login_password"));
    secret->setEchoMode(QLineEdit::Password);
    connect(secret, &QLineEdit::returnPressed, this, &Gate::_enter);
    lay->addWidget(who);
    lay->addWidget(secret);

    remember = new QCheckBox(t("remember_me"), this);
    // The enter signal does not carry this choice, so whoever handles it has to read the box
    // itself.
    remember->setChecked(true);
    // No background of its own: a transparent one would take the outline of its box with it.
    remember->setStyleSheet(QStringLiteral("QCheckBox { color:#9A948A; font-size:12px; }"));
    lay->addWidget(remember);

    err = label(QString(), ROSE, 12);
    // Service messages land here: never read them as rich text.
    err->setTextFormat(Qt::PlainText);
    err->setWordWrap(true);
    lay->addWidget(err);

    go = new QPushButton(t("login"), this);
    go->setCursor(Qt::PointingHandCursor);
    go->setFixedHeight(40);
    go->setStyleSheet(QStringLiteral(
        "QPushButton { background:#C6A36A; color:#16140F; border:none; font-weight:600; font-size:14px; }"
        "QPushButton:hover { background:#D4B480; }"
        "QPushButton:disabled { background:#3A3428; color:#8A847A; }"));
    connect(go, &QPushButton::clicked, this, &Gate::_enter);
    lay->addWidget(go);

    out = new QPushButton(t("logout"), this);
    out->setCursor(Qt::PointingHandCursor);
    out->setStyleSheet(QStringLiteral(
        "QPushButton { background:transparent; color:#9A948A; border:none; font-size:12px; }"
        "QPushButton:hover { color:#E7E1D6; }"));
    connect(out, &QPushButton::clicked, this, &Gate::leave);
    lay->addWidget(out);
    // Stays hidden until set_inside(true) shows it.
    out->hide();
}

// Only the status text is cleared, not its style: after a signed-in line the label is still green
// until another setter changes it.
void Gate::set_known(const QString& name) {
    if (!name.isEmpty()) who->setText(name);
    err->clear();
}

void Gate::set_busy(bool on) {
    go->setEnabled(!on);
    go->setText(on ? t("connecting") : t("login"));
}

// The style is set each time because set_inside(true) may have left the label green.
void Gate::show_error(const QString& text) {
    set_sheet(err, gate_error_style());
    err->setText(text);
}

// The name is used only when inside is true. Signing out empties the line and puts the error style
// back, ready for the next message.
void Gate::set_inside(bool inside, const QString& name) {
    out->setVisible(inside);
    if (inside) {
        set_sheet(err, gate_inside_style());
        err->setText(keep_ltr(QStringLiteral("@") + name));
    } else {
        err->clear();
        set_sheet(err, gate_error_style());
    }
}

// A new sheet replaces the old one whole, so each sheet below repeats its font and size along with
// the colour. The status line and both buttons are not restyled and keep their fixed colours.
void Gate::restyle() {
    const DazaTheme& th = themes::current();
    setStyleSheet(QStringLiteral("#gate { background:") + th.card + QStringLiteral("; border:1px solid ") + th.line +
                  QStringLiteral("; }QLineEdit { background:transparent; color:") + th.text +
                  QStringLiteral("; border:none; border-bottom:1px solid ") + th.line +
                  QStringLiteral("; padding:8px 2px; font-size:15px; }"));
    // Paper reads on the dark cards; the light themes' cards are nearly white and take the
    // theme's own text colour.
    title->setStyleSheet(QStringLiteral("color:") + (th.night ? PAPER : th.text) +
                         QStringLiteral("; font-family:'Georgia'; font-size:22px; font-weight:400; "
                                        "background:transparent;"));
    // The brass kicker and the mist lines were made for the dark cards: on a light card they
    // take the palette's step to a readable shade.
    kicker->setStyleSheet(QStringLiteral("color:") + readable(BRASS, th.card) +
                          QStringLiteral("; font-family:'Segoe UI'; font-size:11px; font-weight:400; "
                                         "background:transparent; letter-spacing:0px;"));
    note->setStyleSheet(QStringLiteral("color:") + readable(MIST, th.card) +
                        QStringLiteral("; font-family:'Segoe UI'; font-size:12px; font-weight:400; "
                                       "background:transparent;"));
    // Again without a background, for the same reason as in the constructor.
    remember->setStyleSheet(QStringLiteral("QCheckBox { color:") + readable(MIST, th.card) +
                            QStringLiteral("; font-size:12px; }"));
}

// The name loses its outer spaces, but the password goes out exactly as typed, since a space may
// belong to it. Empty fields are not held back here.
void Gate::_enter() { emit enter(trim_ws(who->text()), secret->text()); }

// A 1000 x 700 stage gives 280, 120 at full size. On 300 x 400 the halves are negative, so both
// offsets become 8 and the size shrinks to 284 x 384.
QRect gate_geometry(const QSize& stage) {
    const int w = stage.width();
    const int h = stage.height();
    return QRect(std::max(8, int(floor_div(w - 440, 2))), std::max(8, int(floor_div(h - 460, 2))),
                 std::min(440, w - 16), std::min(460, h - 16));
}

}  // namespace daza

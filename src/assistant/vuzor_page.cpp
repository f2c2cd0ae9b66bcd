/*
 * Draws and runs the chat page: a scrolling thread of bubbles above the suggestion chips and the
 * input row. Text leaves through the `send` signal, from the box by way of _emit or straight from
 * a chip, and an answer comes back when the window calls say, which appends a row to `thread`.
 * `thread` begins with a stretch and `chips` ends with one, and the code that empties them puts it
 * back. A bubble past LONG_LINE bypasses QLabel's layout: its size hints and paintEvent share one
 * text layout, made on first need.
 */
#include "assistant/vuzor_page.h"

#include "lang/themes.h"
#include "pages_base/page_helpers.h"
#include "window/daza_window.h"
#include "window/helpers.h"
#include "window/palette.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLayoutItem>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace daza {

namespace {

// The padding here and in THEIRS_SHEET repeats BUBBLE_PAD: the sheet pads a short line, the
// constant a long one, so change them together.
const char* const MINE_SHEET =
    "background:#2A2418; color:#E7E1D6; padding:10px 14px; font-size:14px; border-radius:2px;";
const char* const THEIRS_SHEET =
    "background:#1A1D26; color:#E7E1D6; padding:10px 14px; font-size:14px; border-radius:2px;";
// The brass chips were made for the dark grounds; on a light one their text takes the
// palette's step to a readable shade, and the hover stays light.
QString chip_sheet(const DazaTheme& th) {
    return QStringLiteral("QPushButton { background:transparent; color:") + readable(BRASS, th.bg) +
           QStringLiteral("; border:1px solid #8C7348; padding:4px 10px; font-size:12px; }QPushButton:hover { "
                          "background:") +
           (th.night ? QStringLiteral("#1C1812") : th.card) + QStringLiteral("; }");
}

// The widest a bubble grows; a long line takes all of it.
constexpr int BUBBLE_WIDTH = 520;
// The padding of the bubble sheets, for a long line painted by the bubble itself.
const QMargins BUBBLE_PAD(14, 10, 14, 10);

}  // namespace

// The limit counts QString's UTF-16 units: a text of 8000 is still an ordinary label, one of 8001
// is a long line.
Bubble::Bubble(const QString& text, bool mine) : QLabel(text), _long(text.size() > LONG_LINE) {
    // Lines are the user's own words and the service's replies: always plain text.
    setTextFormat(Qt::PlainText);
    setMaximumWidth(BUBBLE_WIDTH);
    setStyleSheet(QString::fromLatin1(mine ? MINE_SHEET : THEIRS_SHEET));
    if (_long) {
        // Measured by _lay_out, painted by paintEvent: the label's own layout never runs.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        return;
    }
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
}

// Defined here, where QTextLayout is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
Bubble::~Bubble() = default;

// Const because the size hints call it; what it fills is mutable. The result is kept for the
// bubble's life, so text and font must be settled before the first call.
void Bubble::_lay_out() const {
    if (_layout) return;
    // Applies the style sheet first, so that font() below is the sheet's 14px font and the
    // measured heights match what is painted.
    const_cast<Bubble*>(this)->ensurePolished();
    const QMargins pad = BUBBLE_PAD;
    const qreal line_width = BUBBLE_WIDTH - pad.left() - pad.right();
    QString shown = text();
    // QTextLayout does not break at a newline; the line separator forces the break and keeps the
    // text's length.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    _layout = std::make_unique<QTextLayout>(shown, font());
    QTextOption option;
    // An unbroken run wider than the 520 - 14 - 14 = 492 pixels of a line is split inside the word
    // instead of running out of the bubble.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    _layout->setTextOption(option);
    _layout->setCacheEnabled(true);
    qreal y = 0;
    _layout->beginLayout();
    // createLine gives an invalid line once the text is used up. The width is set before the
    // height is read, since it decides which characters the line takes.
    for (QTextLine line = _layout->createLine(); line.isValid(); line = _layout->createLine()) {
        line.setLineWidth(line_width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    _layout->endLayout();
    // Rounded up so the last line is not cut: lines adding up to 100.4 give 101 + 10 + 10 = 121
    // pixels.
    _size = QSize(BUBBLE_WIDTH, int(std::ceil(y)) + pad.top() + pad.bottom());
}

QSize Bubble::sizeHint() const {
    if (!_long) return QLabel::sizeHint();
    _lay_out();
    return _size;
}

QSize Bubble::minimumSizeHint() const {
    if (!_long) return QLabel::minimumSizeHint();
    _lay_out();
    return _size;
}

void Bubble::paintEvent(QPaintEvent* event) {
    if (!_long) {
        QLabel::paintEvent(event);
        return;
    }
    _lay_out();
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    // QLabel's painting is skipped for a long line, so the sheet's background and rounded corners
    // have to be asked of the style here.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    const QMargins pad = BUBBLE_PAD;
    painter.setPen(palette().color(foregroundRole()));
    // Only the lines inside the part being painted are drawn.
    _layout->draw(&painter, QPointF(pad.left(), pad.top()), {}, QRectF(event->rect()));
}

VuzorPage::VuzorPage() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* head = new QVBoxLayout;
    head->setContentsMargins(32, 18, 32, 8);
    kicker = label(QStringLiteral("THE DAZA"), BRASS, 11);
    kicker->setStyleSheet(kicker->styleSheet() + QStringLiteral(" letter-spacing:0px;"));
    align_reading(kicker);
    headline = label(QStringLiteral("Vuzor"), PAPER, 28, QStringLiteral("Georgia"));
    sub = label(QStringLiteral("Same Vuzor as the phone. Your Velk V account opens the door."), MIST, 13);
    sub->setWordWrap(true);
    sub->setTextFormat(Qt::PlainText);
    align_reading(headline);
    align_reading(sub);
    head->addWidget(kicker);
    head->addWidget(headline);
    head->addWidget(sub);
    root->addLayout(head);

    scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background:transparent; border:none; }"));
    scroll->viewport()->setStyleSheet(QStringLiteral("background:transparent;"));
    host = new QWidget;
    host->setStyleSheet(QStringLiteral("background:transparent;"));
    thread = new QVBoxLayout(host);
    thread->setContentsMargins(32, 12, 32, 12);
    thread->setSpacing(10);
    // Stays the first item: it takes the spare height and keeps a short conversation at the
    // bottom, next to the input row.
    thread->addStretch(1);
    scroll->setWidget(host);
    root->addWidget(scroll, 1);

    chips = new QHBoxLayout;
    chips->setContentsMargins(32, 0, 32, 8);
    chips->addStretch(1);
    root->addLayout(chips);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(32, 4, 32, 18);
    box = new QLineEdit;
    box->setObjectName(QStringLiteral("box"));
    box->setFixedHeight(40);
    box->setPlaceholderText(QStringLiteral("Ask Vuzor"));
    box->setStyleSheet(QStringLiteral(
        "QLineEdit { background:#1A1D26; color:#E7E1D6; border:none; padding:0 12px; font-size:14px; "
        "selection-background-color:#C6A36A; selection-color:#16140F; }"));
    go = new QPushButton(QStringLiteral("Send"));
    go->setCursor(Qt::PointingHandCursor);
    go->setFixedSize(84, 40);
    go->setStyleSheet(QStringLiteral(
        "QPushButton { background:#C6A36A; color:#16140F; border:none; font-weight:600; }QPushButton:hover { "
        "background:#D4B480; }QPushButton:disabled { background:#3A3428; color:#8A847A; }"));
    row->addWidget(box, 1);
    row->addSpacing(10);
    row->addWidget(go);
    root->addLayout(row);

    connect(box, &QLineEdit::returnPressed, this, &VuzorPage::_emit);
    connect(go, &QPushButton::clicked, this, &VuzorPage::_emit);

    _greet();
}

namespace {

// Takes every item out of the layout, rows of bubbles included; widgets are hidden at once
// and deleted on the next turn of the event loop.
void drop_items(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        // For a nested row the item is the layout itself, so it is emptied before the delete below
        // frees it.
        if (QLayout* inner = item->layout()) drop_items(inner);
        delete item;
    }
}

}  // namespace

void VuzorPage::_greet() { say(QStringLiteral("Vuzor is here. Ask the way you do on the phone."), false); }

void VuzorPage::on_signed_out() {
    drop_items(thread);
    // Put back before the greeting, as in the constructor; added after it, the stretch would push
    // the greeting to the top.
    thread->addStretch(1);
    set_chips({});
    set_busy(false);
    box->clear();
    _greet();
}

// Serves both Enter and the button. Blank input is ignored and left in the box. The question is
// not shown from here: a line appears in the thread only when say is called.
void VuzorPage::_emit() {
    const QString text = box->text().trimmed();
    if (text.isEmpty()) return;
    box->clear();
    emit send(text);
}

// The stretch on one side pushes the bubble to the other: the user's lines sit right, the replies
// left.
void VuzorPage::say(const QString& text, bool mine) {
    auto* row = new QHBoxLayout;
    auto* bubble = new Bubble(text, mine);
    if (mine) {
        row->addStretch(1);
        row->addWidget(bubble);
    } else {
        row->addWidget(bubble);
        row->addStretch(1);
    }
    thread->addLayout(row);
    // The scroll bar's maximum grows only after the new row is laid out; scrolling at once would
    // stop short of it.
    QTimer::singleShot(30, this, &VuzorPage::_bottom);
}

void VuzorPage::_bottom() { scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum()); }

void VuzorPage::set_busy(bool on) {
    // Read before the box is disabled, because disabling takes its focus away. On a repeated
    // set_busy(true) this is false and the earlier note in _refocus stands.
    const bool typing = on && box->hasFocus();
    go->setEnabled(!on);
    box->setEnabled(!on);
    go->setText(on ? QStringLiteral("\u2026") : QStringLiteral("Send"));
    // Disabling the box hands its focus on to the next widget of the window (the account
    // button); a follow-up question typed as soon as the answer is in belongs in the box.
    if (typing) {
        _handed_focus = QApplication::focusWidget();
        _refocus = true;
    } else if (!on && _refocus) {
        _refocus = false;
        // Unless the user has put the focus somewhere else meanwhile.
        if (QApplication::focusWidget() == _handed_focus.data() && box->isVisible()) box->setFocus();
        _handed_focus.clear();
    }
}

void VuzorPage::set_chips(const QStringList& list) {
    while (QLayoutItem* item = chips->takeAt(0)) {
        // Deletion waits for the event loop, as a chip's own click may lead back here while its
        // signal is still being delivered.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    for (const QString& text : list) {
        auto* chip = new QPushButton;
        // "&" in a chip shows as typed.
        chip->setText(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(chip_sheet(themes::current()));
        // The lambda keeps the undoubled text: a chip labelled "A && B" for Qt sends "A & B". What
        // is typed in the box stays there.
        connect(chip, &QPushButton::clicked, this, [this, text] { emit send(text); });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
}

void VuzorPage::restyle() {
    const DazaTheme& th = themes::current();
    // A sheet without a selector reaches the child widgets too, which is why the labels and `host`
    // state a transparent background of their own.
    setStyleSheet(QStringLiteral("background:") + th.bg + QStringLiteral(";"));
    kicker->setStyleSheet(QStringLiteral("color:") + seen_on(th.primary, th.bg) +
                          QStringLiteral("; font-size:11px; letter-spacing:0px; background:transparent;"));
    headline->setStyleSheet(QStringLiteral("color:") + th.text +
                            QStringLiteral("; font-family:Georgia; font-size:28px; background:transparent;"));
    sub->setStyleSheet(QStringLiteral("color:") + th.muted + QStringLiteral("; font-size:13px; background:transparent;"));
    box->setStyleSheet(QStringLiteral("QLineEdit { background:") + th.card + QStringLiteral("; color:") + th.text +
                       QStringLiteral("; border:none; padding:0 12px; font-size:14px; }"));
    go->setStyleSheet(QStringLiteral("QPushButton { background:") + th.primary + QStringLiteral("; color:") + seen_on(th.ink, th.primary) +
                      QStringLiteral("; border:none; font-weight:600; }QPushButton:disabled { background:") + th.line +
                      QStringLiteral("; color:") + th.muted + QStringLiteral("; }"));
    host->setStyleSheet(QStringLiteral("background:transparent;"));
    const QString chip = chip_sheet(th);
    for (int i = 0; i < chips->count(); ++i)
        if (QWidget* w = chips->itemAt(i)->widget()) w->setStyleSheet(chip);
}

// Made without a parent, so the caller has to place or own it. With desk as the context, the
// connection ends when either side is destroyed, and the lambda's reference is not used after the
// window is gone.
QWidget* make_vuzor(DazaWindow& desk) {
    auto* chat = new VuzorPage;
    QObject::connect(chat, &VuzorPage::send, &desk, [&desk](const QString& text) { desk._ask(text); });
    return chat;
}

}  // namespace daza

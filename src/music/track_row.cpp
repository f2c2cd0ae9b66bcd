#include "music/track_row.h"

#include "lang/themes.h"
#include "window/track_list.h"
#include "window/helpers.h"
#include "window/palette.h"

#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace daza {

namespace {

// Picked tracks travel in signals, also through queued connections and signal spies.
const int TRACK_TYPE = qRegisterMetaType<daza::Track>("daza::Track");
const int TRACKS_TYPE = qRegisterMetaType<QList<daza::Track>>("QList<daza::Track>");

// One line of plain text in a row: number, title, artist or duration. Rows of long lists are
// bound to another track at every scroll step, so a line measures its text once per text (a
// plain label measures it three times for the row's layout) and paints it straight onto the
// row, as a label with a transparent ground and no frame would (no styled frame or ground is
// drawn under it first).
class RowLine : public QLabel {
public:
    RowLine(const QString& text, QWidget* parent) : QLabel(text, parent) {}

    QSize sizeHint() const override {
        ensurePolished();
        const QString s = text();
        if (!_measured || s != _measured_text || font() != _measured_font) {
            // What a label of one line asks for: its text's box, at most 2000 pixels wide.
            const int align = QStyle::visualAlignment(direction(s), alignment()) & ~(Qt::AlignVCenter | Qt::AlignHCenter);
            const QRect box = QFontMetrics(font()).boundingRect(0, 0, 2000, 2000, align, s);
            _measured_size = QSize(box.width(), box.height());
            _measured_text = s;
            _measured_font = font();
            _measured = true;
        }
        const QMargins m = contentsMargins();
        return (_measured_size + QSize(2 * margin() + m.left() + m.right(), 2 * margin() + m.top() + m.bottom()))
            .expandedTo(minimumSize());
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* e) override {
        const bool done = QLabel::event(e);
        // The sheet's transparent ground would be drawn as a styled ground at every paint.
        if (e->type() == QEvent::Polish || e->type() == QEvent::StyleChange)
            setAttribute(Qt::WA_StyledBackground, false);
        return done;
    }

    void paintEvent(QPaintEvent*) override {
        const QString s = text();
        if (s.isEmpty()) return;
        QPainter p(this);
        const Qt::LayoutDirection dir = direction(s);
        const int flags = QStyle::visualAlignment(dir, alignment()) |
                          (dir == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
        p.setPen(QPen(palette().brush(foregroundRole()), p.pen().widthF()));
        p.drawText(contentsRect().adjusted(margin(), margin(), -margin(), -margin()), flags, s);
    }

private:
    // A label lays out plain text in the direction of the text itself.
    static Qt::LayoutDirection direction(const QString& s) { return s.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight; }

    mutable bool _measured = false;
    mutable QString _measured_text;
    mutable QFont _measured_font;
    mutable QSize _measured_size;
};

// A line made inside its row, so that its sheet shares the row's style instead of getting
// a style of its own (what the window's `label` gives a label without a parent).
QLabel* row_label(const QString& text, const QString& color, int size, QWidget* row,
                  const QString& family = QStringLiteral("Segoe UI"), int weight = 400) {
    auto* l = new RowLine(text, row);
    l->setStyleSheet(QStringLiteral("color:") + color + QStringLiteral("; font-family:'") + family +
                     QStringLiteral("'; font-size:") + QString::number(size) + QStringLiteral("px; font-weight:") +
                     QString::number(weight) + QStringLiteral("; background:transparent;"));
    return l;
}

QString first_char(const QString& s) {
    if (s.isEmpty()) return QStringLiteral("V");
    return s.left(s.at(0).isHighSurrogate() && s.size() > 1 ? 2 : 1);
}

}  // namespace

TrackRow::TrackRow(const Track& t, const QString& number, QWidget* parent) : QFrame(parent), track(t) {
    // The row's sheet names the row: a plain QFrame rule would reach its labels (QFrames too)
    // and give each line the playing row's edge.
    setObjectName(QStringLiteral("track_row"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(74);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 8, 22, 8);
    row->setSpacing(14);

    num = row_label(QString(), BRASS, 13, this, QStringLiteral("Georgia"));
    num->setFixedWidth(28);
    num->setAlignment(Qt::AlignCenter);

    cover = new QLabel(this);
    cover->setTextFormat(Qt::PlainText);
    cover->setFixedSize(48, 48);
    cover->setAlignment(Qt::AlignCenter);
    cover->setStyleSheet(QStringLiteral(
        "background:#1A1D26; color:#C6A36A; font-family:Georgia; font-size:16px; border-radius:4px;"));

    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    title = row_label(QString(), PAPER, 14, this, QStringLiteral("Segoe UI"), 600);
    artist = row_label(QString(), MIST, 12, this);
    for (QLabel* l : {title, artist}) {
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
        l->setLayoutDirection(Qt::LeftToRight);
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    lines->addStretch(1);
    lines->addWidget(title);
    lines->addWidget(artist);
    lines->addStretch(1);

    dur = row_label(QString(), QUIET, 12, this);
    dur->setTextFormat(Qt::PlainText);
    dur->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    row->addWidget(num);
    row->addWidget(cover);
    row->addLayout(lines, 1);
    row->addWidget(dur);

    set_track(t, number);
    _paint();
}

void TrackRow::set_track(const Track& t, const QString& number, int digits) {
    track = t;
    num->setText(number);
    num->setVisible(!number.isEmpty());
    // The column is 28 pixels wide; a list of thousands widens it just enough for its longest
    // number, however wide its digits are drawn, and never cuts the number shown.
    if (!number.isEmpty()) {
        num->ensurePolished();
        const QFontMetricsF metrics(num->font());
        int room = 0;
        if (digits > 2) {
            QChar widest = QLatin1Char('0');
            for (char c = '1'; c <= '9'; ++c)
                if (metrics.horizontalAdvance(QLatin1Char(c)) > metrics.horizontalAdvance(widest)) widest = QLatin1Char(c);
            room = int(std::ceil(metrics.horizontalAdvance(QString(digits, widest))));
        }
        const int own = int(std::ceil(metrics.horizontalAdvance(number)));
        num->setFixedWidth(std::max({28, own + 4, room + 4}));
    }
    cover->setText(first_char(track.title));
    title->setText(_pin_left(track.title));
    artist->setText(_pin_left(track.artist.isEmpty() ? track.source : track.artist));
    dur->setText(track.duration);
    QStringList tip;
    for (const QString& part : {track.title_en, track.artist_en, track.source})
        if (!part.isEmpty()) tip << part;
    setToolTip(plain_tip(tip.isEmpty() ? track.title : tip.join(QString::fromUtf8(u8" · "))));
    _follow_pointer();
}

void TrackRow::set_cover(const QPixmap& pm) { set_rounded_cover(rounded(pm, 48, 4)); }

void TrackRow::set_rounded_cover(const QPixmap& pm) {
    cover->setText(QString());
    cover->setPixmap(pm);
}

void TrackRow::set_current(bool on) {
    _current = on;
    _paint();
}

void TrackRow::restyle() {
    const DazaTheme& th = themes::current();
    num->setStyleSheet(QStringLiteral("color:") + seen_on(th.primary, th.bg) +
                       QStringLiteral("; font-family:Georgia; font-size:13px; background:transparent;"));
    title->setStyleSheet(QStringLiteral("color:") + th.text +
                         QStringLiteral("; font-family:'Segoe UI'; font-size:14px; font-weight:600; background:transparent;"));
    artist->setStyleSheet(QStringLiteral("color:") + th.muted +
                          QStringLiteral("; font-family:'Segoe UI'; font-size:12px; background:transparent;"));
    dur->setStyleSheet(QStringLiteral("color:") + th.muted +
                       QStringLiteral("; font-family:'Segoe UI'; font-size:12px; background:transparent;"));
    cover->setStyleSheet(QStringLiteral("background:") + th.card + QStringLiteral("; color:") + seen_on(th.primary, th.card) +
                         QStringLiteral("; font-family:Georgia; font-size:16px; border-radius:4px;"));
    _paint();
}

void TrackRow::_paint() {
    const DazaTheme& th = themes::current();
    const QString ground = _current ? th.card : QStringLiteral("transparent");
    const QString edge = _current ? th.primary : QStringLiteral("transparent");
    const QString sheet = QStringLiteral("#track_row { background:") + ground +
                          QStringLiteral("; border:none; border-left:2px solid ") + edge + QStringLiteral("; }");
    if (styleSheet() != sheet) setStyleSheet(sheet);
}

void TrackRow::_follow_pointer() {
    // Only a row that took the pointer's enter asks where the pointer is.
    if (!_hover) return;
    _hover = isVisible() && rect().contains(mapFromGlobal(QCursor::pos()));
    if (!_hover) _paint();
}

void TrackRow::enterEvent(QEvent*) {
    _hover = true;
    if (_current) return;
    setStyleSheet(QStringLiteral("#track_row { background:") + themes::current().card +
                  QStringLiteral("; border:none; border-left:2px solid transparent; }"));
}

void TrackRow::leaveEvent(QEvent*) {
    _hover = false;
    _paint();
}

void TrackRow::moveEvent(QMoveEvent* event) {
    QFrame::moveEvent(event);
    // Rows of a long list are bound to another track and put in its place without a leave:
    // the hover ground goes with the pointer, not with the widget.
    _follow_pointer();
}

void TrackRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit picked(track);
}

}  // namespace daza

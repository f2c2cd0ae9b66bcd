#include "music/catalog.h"

#include "base/text.h"
#include "music/track_row.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "window/helpers.h"
#include "window/palette.h"
#include "window/quiet_rows.h"
#include "window/row_feed.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVector>

namespace daza {

QString row_number(int index) { return QStringLiteral("%1").arg(index + 1, 2, 10, QLatin1Char('0')); }

Catalog::Catalog(const QString& kicker, const QString& title, const QString& sub, const QString& placeholder,
                 bool live)
    : live_filter(live), _empty(t(live ? "nothing_tonight" : "nothing_named")) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* head = new QWidget;
    auto* head_lay = new QVBoxLayout(head);
    head_lay->setContentsMargins(32, 26, 32, 8);
    head_lay->setSpacing(4);
    kick = label(kicker.toUpper(), BRASS, 11);
    kick->setStyleSheet(kick->styleSheet() + QStringLiteral(" letter-spacing:0px;"));
    headline = label(title, PAPER, 34, QStringLiteral("Georgia"));
    blurb = label(sub, MIST, 13);
    blurb->setWordWrap(true);
    for (QLabel* l : {kick, headline, blurb}) {
        l->setTextFormat(Qt::PlainText);
        head_lay->addWidget(l);
    }
    root->addWidget(head);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(32, 8, 32, 12);
    box = new QLineEdit;
    box->setObjectName(QStringLiteral("box"));
    box->setPlaceholderText(placeholder);
    box->setFixedHeight(36);
    box->setStyleSheet(QStringLiteral(
        "QLineEdit { background:transparent; color:#E7E1D6; border:none; border-bottom:1px solid #3A3428; padding:4px 2px; "
        "font-size:15px; selection-background-color:#C6A36A; selection-color:#16140F; }"
        "QLineEdit:focus { border-bottom:1px solid #C6A36A; }"));
    bar->addWidget(box, 1);
    action = new QPushButton(QStringLiteral("Look"));
    action->setCursor(Qt::PointingHandCursor);
    action->setFixedSize(84, 34);
    action->setStyleSheet(QStringLiteral(
        "QPushButton { background:#C6A36A; color:#16140F; border:none; font-size:13px; font-weight:600; }"
        "QPushButton:hover { background:#D4B480; }QPushButton:disabled { background:#3A3428; color:#8A847A; }"));
    if (live_filter) {
        action->hide();
        connect(box, &QLineEdit::textChanged, this, &Catalog::_filter);
    } else {
        connect(action, &QPushButton::clicked, this, &Catalog::_emit_look);
        connect(box, &QLineEdit::returnPressed, this, &Catalog::_emit_look);
        bar->addSpacing(12);
        bar->addWidget(action);
    }
    root->addLayout(bar);

    scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background:transparent; border:none; }"));
    host = new QWidget;
    host->setStyleSheet(QStringLiteral("background:transparent;"));
    list = new QVBoxLayout(host);
    list->setContentsMargins(8, 0, 8, 24);
    list->setSpacing(0);
    list->addStretch(1);
    feed = new RowFeed(host);
    connect(feed, &RowFeed::stepped, this, [this] {
        for (const QPointer<QWidget>& block : std::as_const(_pending))
            if (block) block->show();
        _pending.clear();
    });
    scroll->setWidget(host);
    scroll->viewport()->setStyleSheet(QStringLiteral("background:transparent;"));
    root->addWidget(scroll, 1);
}

void Catalog::set_tracks(const QList<Track>& tracks, bool numbered) {
    _all = tracks;
    _numbered = numbered;
    _render(_all);
}

void Catalog::_filter() {
    if (!live_filter) return;
    if (_all.isEmpty() && !_note) {
        // Typed before any shelf arrived: the empty list and its note.
        _render(_all);
        return;
    }
    const QString q = trim_ws(box->text()).toLower();
    QVector<int> order;
    order.reserve(_all.size());
    for (int i = 0; i < _all.size(); ++i)
        if (q.isEmpty() || _all[i].blob().contains(q)) order.append(i);
    _show_order(order);
}

void Catalog::_show_order(const QVector<int>& order) {
    QuietRows quiet(host);
    // The rows on show step back; the feed brings those of the new order forward, reusing
    // every row made before.
    feed->stop();
    _pending.clear();
    for (TrackRow* row : std::as_const(_rows)) row->setVisible(false);
    for (QWidget* block : std::as_const(_blocks))
        if (block) block->setVisible(false);
    _rows.clear();
    _order = order;
    _shown.clear();
    _shown.reserve(order.size());
    for (int i : order) _shown.append(_all[i]);
    if (_note) _note->setVisible(order.isEmpty());
    feed->start(order.size(), [this](int k) -> QWidget* { return _show_row(k); });
}

TrackRow* Catalog::_show_row(int k) {
    const int i = _order[k];
    const int b = i / BLOCK_ROWS;
    QWidget* block = _blocks[b];
    if (!block) {
        // Blocks sit in track order after the note.
        int at = _note ? 1 : 0;
        for (int j = 0; j < b; ++j)
            if (_blocks[j]) ++at;
        block = new QWidget(host);
        auto* lay = new QVBoxLayout(block);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(0);
        block->setVisible(false);
        list->insertWidget(at, block);
        _blocks[b] = block;
    }
    // The block takes this step's rows while it is hidden and shows them together at the step's
    // end: rows added to a block on show would each be shown and laid out on their own.
    if (block->isVisible()) {
        block->hide();
        _pending << block;
    } else if (block->isHidden() && !_pending.contains(block)) {
        _pending << block;
    }
    TrackRow* row = _row_of[i];
    if (!row) {
        row = new TrackRow(_all[i], _numbered ? row_number(k) : QString(), block);
        connect(row, &TrackRow::picked, this, &Catalog::_pick);
        // In track order inside the block.
        int at = 0;
        for (int j = b * BLOCK_ROWS; j < i; ++j)
            if (_row_of[j]) ++at;
        static_cast<QVBoxLayout*>(block->layout())->insertWidget(at, row);
        _row_of[i] = row;
        _built.append(row);
        row->restyle();
        const auto have = _pix.find(_all[i].photo);
        if (have != _pix.end()) row->set_cover(*have);
        if (!_marked.isEmpty()) row->set_current(row->track.id == _marked);
    }
    if (_numbered) {
        const QString number = row_number(k);
        if (row->num->text() != number) row->num->setText(number);
    }
    row->setVisible(true);
    _rows.append(row);
    return row;
}

void Catalog::_render(const QList<Track>& tracks) {
    QuietRows quiet(host);
    feed->stop();
    _pending.clear();
    take_rows(list);
    _all = tracks;
    _rows.clear();
    _built.clear();
    _row_of = QVector<TrackRow*>(tracks.size(), nullptr);
    // Rows sit in blocks of BLOCK_ROWS: when a shown row moves, Qt looks at the rows beside
    // it, so a flat list of n rows would cost n × n at every layout pass.
    _blocks = QVector<QWidget*>((tracks.size() + BLOCK_ROWS - 1) / BLOCK_ROWS, nullptr);
    _note = nullptr;
    if (tracks.isEmpty() || live_filter) {
        // The tonight list keeps its note and shows it whenever the filter leaves nothing.
        QLabel* note = label(_empty, QUIET, 14);
        note->setTextFormat(Qt::PlainText);
        note->setContentsMargins(28, 18, 28, 0);
        list->addWidget(note);
        note->setVisible(tracks.isEmpty());
        _note = note;
    }
    list->addStretch(1);
    if (live_filter) {
        // A shelf that arrives while the box holds text comes in filtered.
        _filter();
        return;
    }
    QVector<int> order(tracks.size());
    for (int i = 0; i < order.size(); ++i) order[i] = i;
    _show_order(order);
}

void Catalog::_emit_look() { emit look(trim_ws(box->text())); }

void Catalog::set_busy(bool on) {
    action->setEnabled(!on);
    action->setText(on ? QStringLiteral("Looking…") : QStringLiteral("Look"));
}

void Catalog::_pick(const Track& track) { emit chosen(track, _shown); }

void Catalog::mark(const QString& track_id) {
    // Rows the filter hides keep their mark for when they show again; rows made later take it.
    _marked = track_id;
    for (TrackRow* row : std::as_const(_built)) row->set_current(row->track.id == track_id);
}

void Catalog::give_cover(const QString& url, const QPixmap& pm) {
    if (!url.isEmpty()) _pix.insert(url, pm);
    for (TrackRow* row : std::as_const(_built))
        if (row->track.photo == url) row->set_cover(pm);
}

void Catalog::on_chosen(Chosen handler) {
    connect(this, &Catalog::chosen, this, [handler = std::move(handler)](const Track& t, const QList<Track>& shown) {
        handler(t, shown);
    });
}

void Catalog::on_look(Look handler) {
    connect(this, &Catalog::look, this, [handler = std::move(handler)](const QString& q) { handler(q); });
}

void Catalog::restyle() {
    const DazaTheme& th = themes::current();
    setStyleSheet(QStringLiteral("background:") + th.bg + QStringLiteral(";"));
    kick->setStyleSheet(QStringLiteral("color:") + seen_on(th.primary, th.bg) +
                        QStringLiteral("; font-size:11px; letter-spacing:0px; background:transparent;"));
    headline->setStyleSheet(QStringLiteral("color:") + th.text +
                            QStringLiteral("; font-family:Georgia; font-size:34px; background:transparent;"));
    blurb->setStyleSheet(QStringLiteral("color:") + th.muted + QStringLiteral("; font-size:13px; background:transparent;"));
    box->setStyleSheet(QStringLiteral("QLineEdit { background:transparent; color:") + th.text +
                       QStringLiteral("; border:none; border-bottom:1px solid ") + th.line +
                       QStringLiteral("; padding:4px 2px; font-size:15px; }"));
    action->setStyleSheet(QStringLiteral("QPushButton { background:") + th.primary + QStringLiteral("; color:") + seen_on(th.ink, th.primary) +
                          QStringLiteral("; border:none; font-size:13px; font-weight:600; }QPushButton:disabled { background:") +
                          th.card + QStringLiteral("; color:") + th.muted + QStringLiteral("; }"));
    host->setStyleSheet(QStringLiteral("background:transparent;"));
    for (TrackRow* row : std::as_const(_built)) row->restyle();
}

}  // namespace daza

/*
 * Builds a page with a heading, a text box and a scrolling track list in which only rows near the
 * view have widgets. set_tracks stores the full list in _all, then _render and, in live mode,
 * _filter choose indices into it, and _show_order turns these into _order and _shown before it
 * tells the pool the new count. The pool calls _bind for each position it needs, and _bind reads
 * _order, _marked and the cover cache. State therefore belongs to the catalog and not to the row
 * widgets, which are re-used for other tracks.
 */
#include "music/catalog.h"

#include "base/text.h"
#include "music/track_row.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "window/helpers.h"
#include "window/palette.h"
#include "window/row_pool.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVector>

#include <algorithm>

namespace daza {

QString row_number(int index) { return QStringLiteral("%1").arg(index + 1, 2, 10, QLatin1Char('0')); }

// Builds the fixed parts once and leaves the list empty until set_tracks is called. The colours
// set here are starting values that restyle replaces with those of the current theme.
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
    // Plain text format shows a title holding markup characters as it is written, where a label
    // would otherwise guess at rich text.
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
    // A live box filters at each change of its text. Otherwise the query goes out only on a click
    // or the Return key, both through _emit_look.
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
    // The note for an empty list, then the rows.
    _note = label(_empty, QUIET, 14);
    _note->setTextFormat(Qt::PlainText);
    _note->setContentsMargins(28, 18, 28, 0);
    // Hidden until the first _show_order, so a page that has not been given its tracks yet does
    // not claim to be empty.
    _note->setVisible(false);
    list->addWidget(_note);
    // Rows are made blank and get their track later through _bind. A new row is restyled at once
    // because its constructor uses the fixed palette. The picked signal is connected once per
    // widget: it carries the row's track at the time of the click, so binding again needs no new
    // connection.
    pool = new RowPool(
        [this](QWidget* parent) -> QWidget* {
            auto* row = new TrackRow(Track(), QString(), parent);
            row->restyle();
            connect(row, &TrackRow::picked, this, &Catalog::_pick);
            return row;
        },
        [this](QWidget* w, int k) { _bind(static_cast<TrackRow*>(w), k); });
    // _rows mirrors the pool's bound widgets, and mark, give_cover and shows_cover walk it.
    // Without this refresh they would work on rows that are no longer on show.
    connect(pool, &RowPool::rebound, this, [this] {
        _rows.clear();
        for (QWidget* w : pool->bound()) _rows << static_cast<TrackRow*>(w);
    });
    list->addWidget(pool);
    list->addStretch(1);
    scroll->setWidget(host);
    scroll->viewport()->setStyleSheet(QStringLiteral("background:transparent;"));
    root->addWidget(scroll, 1);
}

// _numbered has to be set before _render, since the rows bound from there read it.
void Catalog::set_tracks(const QList<Track>& tracks, bool numbered) {
    _all = tracks;
    _numbered = numbered;
    _render(_all);
}

void Catalog::_filter() {
    if (!live_filter) return;
    // Only the query is put in lower case here, so a match relies on blob() giving lower case
    // text.
    const QString q = trim_ws(box->text()).toLower();
    // The search texts are built once per list, when a query first needs them. _render empties
    // _blobs for each new list, so equal sizes mean they belong to the present _all.
    if (!q.isEmpty() && _blobs.size() != _all.size()) {
        _blobs.clear();
        _blobs.reserve(_all.size());
        for (const Track& track : std::as_const(_all)) _blobs << track.blob();
    }
    QVector<int> order;
    order.reserve(_all.size());
    for (int i = 0; i < _all.size(); ++i)
        if (q.isEmpty() || _blobs[i].contains(q)) order.append(i);
    _show_order(order);
}

void Catalog::_show_order(const QVector<int>& order) {
    // _order must be in place before the pool hears of the new count, because _bind looks tracks
    // up through it. With order {2, 5}, position 0 shows _all[2] and position 1 shows _all[5].
    _order = order;
    _shown.clear();
    _shown.reserve(order.size());
    for (int i : order) _shown.append(_all[i]);
    _note->setVisible(order.isEmpty());
    // The widgets near the view show the tracks of the new order; nothing else is made.
    pool->set_count(order.size());
}

void Catalog::_bind(TrackRow* row, int k) {
    const Track& track = _all[_order[k]];
    // Numbers count positions on show, not places in _all, so a filtered list still starts at 01.
    // The last number gives the digit count for the column: with 120 tracks row_number(119) is
    // "120", which makes 3.
    row->set_track(track, _numbered ? row_number(k) : QString(), _numbered ? row_number(_order.size() - 1).size() : 0);
    // set_track has just put a letter in place of the cover, so the picture must come after it. A
    // cover missing from the cache is asked for, and give_cover puts it in the row when it
    // arrives.
    if (!track.photo.isEmpty()) {
        if (const QPixmap* have = _round.object(track.photo)) {
            row->set_rounded_cover(*have);
        } else if (_want_cover) {
            _want_cover(track.photo);
        }
    }
    // The test for an empty _marked keeps a track without an id from counting as the playing one.
    // A re-used row still carries the mark of its former track, so it is corrected here in both
    // directions.
    const bool current = !_marked.isEmpty() && track.id == _marked;
    if (row->_current != current) row->set_current(current);
}

void Catalog::_render(const QList<Track>& tracks) {
    _all = tracks;
    // Must come before _filter, which would otherwise match the new tracks against the old texts
    // when both lists have the same length.
    _blobs.clear();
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

// Hands over the list as shown, so after filtering the listener gets only the matching tracks, in
// display order.
void Catalog::_pick(const Track& track) { emit chosen(track, _shown); }

void Catalog::mark(const QString& track_id) {
    // The mark lives in _marked: rows bound later (scrolled to, or shown again by the filter)
    // take it from there. Of the widgets on hand, only those whose mark changes are touched.
    _marked = track_id;
    for (TrackRow* row : std::as_const(_rows)) {
        const bool current = !track_id.isEmpty() && row->track.id == track_id;
        if (row->_current != current) row->set_current(current);
    }
}

void Catalog::give_cover(const QString& url, const QPixmap& pm) {
    if (url.isEmpty()) return;
    // Only the row's size is kept: the picture as it came is let go here.
    const QPixmap round = rounded(pm, 48, 4);
    // The cache counts cost in bytes. A 48 by 48 picture of 32 bits costs 9216, so about 455 of
    // them fit into 4 MiB. The cost is at least 1, even for an empty picture.
    const qint64 bytes = qint64(round.width()) * round.height() * round.depth() / 8;
    // The cache owns the new pixmap and may delete it at once or later, so the loop below uses the
    // local copy.
    _round.insert(url, new QPixmap(round), int(std::max<qint64>(1, bytes)));
    for (TrackRow* row : std::as_const(_rows))
        if (row->track.photo == url) row->set_rounded_cover(round);
}

void Catalog::on_want_cover(WantCover handler) { _want_cover = std::move(handler); }

bool Catalog::shows_cover(const QString& url) const {
    for (TrackRow* row : std::as_const(_rows))
        if (row->track.photo == url) return true;
    return false;
}

qint64 Catalog::cover_bytes() const { return _round.totalCost(); }

// Each call adds a further handler next to the earlier ones, unlike on_want_cover, which replaces
// the one it holds. The connection ends with the catalog.
void Catalog::on_chosen(Chosen handler) {
    connect(this, &Catalog::chosen, this, [handler = std::move(handler)](const Track& t, const QList<Track>& shown) {
        handler(t, shown);
    });
}

void Catalog::on_look(Look handler) {
    connect(this, &Catalog::look, this, [handler = std::move(handler)](const QString& q) { handler(q); });
}

// Each sheet is replaced as a whole, so sizes and fonts are repeated here along with the colours;
// leaving one out would lose it at the first theme change.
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
    // Spare widgets too: they show rows again later.
    for (QWidget* w : pool->made()) static_cast<TrackRow*>(w)->restyle();
}

}  // namespace daza

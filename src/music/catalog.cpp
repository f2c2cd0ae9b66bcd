#include "music/catalog.h"

#include "base/text.h"
#include "music/track_row.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "window/helpers.h"
#include "window/palette.h"
#include "window/quiet_rows.h"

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
    scroll->setWidget(host);
    scroll->viewport()->setStyleSheet(QStringLiteral("background:transparent;"));
    root->addWidget(scroll, 1);
}

void Catalog::set_tracks(const QList<Track>& tracks, bool numbered) {
    _all = tracks;
    _numbered = numbered;
    if (!live_filter) {
        _render(_all);
        return;
    }
    // Every track gets its row once; the filter then only hides and shows them. Both happen
    // while the list is hidden, so it is laid out once.
    QuietRows quiet(host);
    _render(_all);
    _filter();
}

void Catalog::_filter() {
    if (!live_filter) return;
    if (_built.isEmpty() && _all.isEmpty() && !_note) {
        // Typed before any shelf arrived: the empty list and its note.
        _render(_all);
    }
    const QString q = trim_ws(box->text()).toLower();
    QList<Track> shown;
    QList<TrackRow*> rows;
    QVector<bool> block_shows(_blocks.size(), false);
    QuietRows quiet(host);
    for (int i = 0; i < _built.size(); ++i) {
        TrackRow* row = _built[i];
        const bool match = q.isEmpty() || _all[i].blob().contains(q);
        row->setVisible(match);
        if (!match) continue;
        block_shows[i / BLOCK_ROWS] = true;
        if (_numbered) {
            const QString number = row_number(rows.size());
            if (row->num->text() != number) row->num->setText(number);
        }
        shown.append(_all[i]);
        rows.append(row);
    }
    if (_note) _note->setVisible(shown.isEmpty());
    // A block with no row on show takes no room.
    for (int b = 0; b < _blocks.size(); ++b) _blocks[b]->setVisible(block_shows.value(b));
    _shown = shown;
    _rows = rows;
}

void Catalog::_render(const QList<Track>& tracks) {
    _shown = tracks;
    QuietRows quiet(host);
    take_rows(list);
    _rows.clear();
    _built.clear();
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
    _rows.reserve(tracks.size());
    _blocks.clear();
    QVBoxLayout* block = nullptr;
    for (int i = 0; i < tracks.size(); ++i) {
        // Rows sit in blocks of BLOCK_ROWS: when a shown row moves, Qt looks at the rows
        // beside it, so a flat list of n rows would cost n × n at every layout pass.
        if (i % BLOCK_ROWS == 0) {
            auto* holder = new QWidget(host);
            block = new QVBoxLayout(holder);
            block->setContentsMargins(0, 0, 0, 0);
            block->setSpacing(0);
            list->addWidget(holder);
            _blocks.append(holder);
        }
        auto* row = new TrackRow(tracks[i], _numbered ? row_number(i) : QString(), block->parentWidget());
        connect(row, &TrackRow::picked, this, &Catalog::_pick);
        block->addWidget(row);
        _rows.append(row);
        row->restyle();
        const auto have = _pix.find(tracks[i].photo);
        if (have != _pix.end()) row->set_cover(*have);
    }
    _built = _rows;
    list->addStretch(1);
}

void Catalog::_emit_look() { emit look(trim_ws(box->text())); }

void Catalog::set_busy(bool on) {
    action->setEnabled(!on);
    action->setText(on ? QStringLiteral("Looking…") : QStringLiteral("Look"));
}

void Catalog::_pick(const Track& track) { emit chosen(track, _shown); }

void Catalog::mark(const QString& track_id) {
    // Rows the filter hides keep their mark for when they show again.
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
    kick->setStyleSheet(QStringLiteral("color:") + th.primary +
                        QStringLiteral("; font-size:11px; letter-spacing:0px; background:transparent;"));
    headline->setStyleSheet(QStringLiteral("color:") + th.text +
                            QStringLiteral("; font-family:Georgia; font-size:34px; background:transparent;"));
    blurb->setStyleSheet(QStringLiteral("color:") + th.muted + QStringLiteral("; font-size:13px; background:transparent;"));
    box->setStyleSheet(QStringLiteral("QLineEdit { background:transparent; color:") + th.text +
                       QStringLiteral("; border:none; border-bottom:1px solid ") + th.line +
                       QStringLiteral("; padding:4px 2px; font-size:15px; }"));
    action->setStyleSheet(QStringLiteral("QPushButton { background:") + th.primary + QStringLiteral("; color:") + th.ink +
                          QStringLiteral("; border:none; font-size:13px; font-weight:600; }QPushButton:disabled { background:") +
                          th.card + QStringLiteral("; color:") + th.muted + QStringLiteral("; }"));
    host->setStyleSheet(QStringLiteral("background:transparent;"));
    for (TrackRow* row : std::as_const(_built)) row->restyle();
}

}  // namespace daza

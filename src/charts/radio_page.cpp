/*
 * Builds a page of radio stations, loads a first list by itself after a short delay, and plays the
 * station whose row is clicked. A request from either button, from Return in the box or from the
 * timer goes through _ask, which numbers it and passes on a result only while that number is
 * current. The answer reaches _show, which stores it in _rows and calls _render if the stations or
 * colours changed. The row callbacks read _rows and _sheet at the time they run, so both must be
 * up to date before the pool is told its count.
 */
#include "charts/radio_page.h"

#include "window/palette.h"
#include "base/text.h"
#include "pages_base/list_helpers.h"
#include "pages_base/page_helpers.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "window/row_pool.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace daza {

RadioPage::RadioPage(WindowOps* desk) : QWidget(nullptr), daza(desk) {
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the colour set in restyle would not show.
    setAttribute(Qt::WA_StyledBackground, true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(28, 22, 28, 12);

    kicker = plain_label(QStringLiteral("LIVE"));
    align_reading(kicker);
    title = plain_label(t("radio"));
    sub = plain_label(t("radio_sub"));
    sub->setWordWrap(true);
    root->addWidget(kicker);
    root->addWidget(title);
    root->addWidget(sub);

    auto* row = new QHBoxLayout;
    box = new QLineEdit;
    // On the side the field is typed from, though its words are English.
    box->setPlaceholderText(reading_line(QStringLiteral("A city, a name")));
    connect(box, &QLineEdit::returnPressed, this, &RadioPage::_search);
    look = _btn(QStringLiteral("Look"));
    connect(look, &QPushButton::clicked, this, [this] { _search(); });
    top = _btn(QStringLiteral("Top"));
    connect(top, &QPushButton::clicked, this, [this] { _top(); });
    row->addWidget(box, 1);
    row->addWidget(look);
    row->addWidget(top);
    root->addLayout(row);

    scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    host = new QWidget;
    list = new QVBoxLayout(host);
    pool = new RowPool(
        [this](QWidget* parent) -> QWidget* {
            auto* b = new QPushButton(parent);
            b->setCursor(Qt::PointingHandCursor);
            connect(b, &QPushButton::clicked, this, [this, b] {
                // The button holds no station of its own, because the pool can give it another row
                // while scrolling. Its row is looked up at the click, and an index outside _rows
                // is ignored.
                const int k = pool->index_of(b);
                if (k < 0 || k >= _rows.size()) return;
                const StationRow& row = _rows[k];
                daza->play_stream(row.name, row.meta.isEmpty() ? QStringLiteral("Radio") : row.meta, row.url);
            });
            return b;
        },
        [this](QWidget* w, int k) {
            auto* b = static_cast<QPushButton*>(w);
            const StationRow& row = _rows[k];
            // Two lines are used exactly when meta is not empty, the same test that picks the row
            // height in _render; the two must agree or text is cut off.
            b->setText(as_typed(row.meta.isEmpty() ? row.name : row.name + QLatin1Char('\n') + row.meta));
            // Setting a sheet makes Qt style the widget again, so a reused row that already has
            // the current one skips it.
            if (b->styleSheet() != _sheet) b->setStyleSheet(_sheet);
        });
    list->addWidget(pool);
    list->addStretch(1);
    scroll->setWidget(host);
    root->addWidget(scroll, 1);

    // Every widget restyle colours must exist by now. No rows are built here, since _rendered is
    // still false.
    restyle();
    QTimer::singleShot(FIRST_LOAD_MS, this, [this] { _top(true); });
}

// The theme colours the station rows are painted in.
static QString rows_look() {
    const DazaTheme& th = themes::current();
    // The first three colours go into the row sheet and muted into the note for an empty answer. A
    // colour newly used in _render must be added here too, or a theme differing only in it would
    // leave the old rows standing.
    return th.text + th.line + th.card + th.muted;
}

void RadioPage::restyle() {
    const DazaTheme th = themes::current();
    // Without a selector this rule reaches the child widgets as well, which is why they set
    // transparent backgrounds of their own.
    setStyleSheet(QStringLiteral("background:") + th.bg + QStringLiteral(";"));
    kicker->setStyleSheet(QStringLiteral("color:") + seen_on(th.primary, th.bg) +
                          QStringLiteral("; font-size:11px; letter-spacing:0px; background:transparent;"));
    title->setStyleSheet(QStringLiteral("color:") + th.text +
                         QStringLiteral("; font-family:Georgia; font-size:32px; background:transparent;"));
    sub->setStyleSheet(QStringLiteral("color:") + th.muted + QStringLiteral("; font-size:13px; background:transparent;"));
    box->setStyleSheet(QStringLiteral("QLineEdit { background:transparent; color:") + th.text +
                       QStringLiteral("; border:none; border-bottom:1px solid ") + th.line +
                       QStringLiteral("; padding:6px 2px; font-size:14px; }"));
    const QString button = QStringLiteral("QPushButton { background:") + th.primary + QStringLiteral("; color:") +
                           seen_on(th.ink, th.primary) + QStringLiteral("; border:none; font-weight:600; padding:0 12px; }");
    look->setStyleSheet(button);
    top->setStyleSheet(button);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background:transparent; border:none; }"));
    host->setStyleSheet(QStringLiteral("background:transparent;"));
    // Rows shown before a theme change are painted again in the new colours.
    if (_rendered && rows_look() != _rendered_look) {
        _render();
        _rendered_look = rows_look();
    }
}

// For example, with request 1 running, a refused search also gets 1 and both outcomes are handled;
// a new search then gets 2, and whatever still comes back for 1 is dropped, failures included.
void RadioPage::_ask(std::function<QList<StationRow>()> work, Ask kind) {
    // A query refused before any request takes the number of the request running: that one's
    // answer is still shown when it comes, and the refusal is dropped once a newer one runs.
    const int ask = kind == Ask::refused ? _asks : ++_asks;
    const bool routine = kind == Ask::routine;
    daza->_start([work = std::move(work)](const Job::Emit&) { return QVariant::fromValue(work()); },
                 [this, ask, routine](const QVariant& v) {
                     if (ask == _asks) _show(v.value<QList<StationRow>>(), routine);
                 },
                 [this, ask](const QString& text) {
                     if (ask == _asks) _fail(text);
                 },
                 this);
}

void RadioPage::_top(bool routine) {
    const QString opening = QString::fromUtf8(u8"Opening radio…");
    if (routine)
        daza->_set_routine_status(opening);
    else
        daza->_set_status(opening);
    _ask([] { return radio_top(); }, routine ? Ask::routine : Ask::newest);
}

void RadioPage::_search() {
    daza->_set_status(QString::fromUtf8(u8"Asking radio…"));
    // The text is copied before the job starts, so typing on while it runs does not change the
    // query.
    const QString query = trim_ws(box->text());
    _ask([query] { return radio_search(query); }, radio_query_refused(query) ? Ask::refused : Ask::newest);
}

// The stations on show stay in place and can still be played.
void RadioPage::_fail(const QString& message) { daza->_set_status(message, true); }

void RadioPage::_show(const QList<StationRow>& rows, bool routine) {
    // The same stations in the same colours as on show: the list stays as it is.
    if (!_rendered || rows != _rows || rows_look() != _rendered_look) {
        // _render reads _rows, so it is filled first. An empty first answer equals the empty
        // _rows, and only the _rendered test lets it through to show the note.
        _rows = rows;
        _render();
        _rendered = true;
        _rendered_look = rows_look();
    }
    const QString count = QString::number(_rows.size()) + QStringLiteral(" stations");
    if (routine)
        daza->_set_routine_status(count);
    else
        daza->_set_status(count);
}

void RadioPage::_render() {
    const DazaTheme th = themes::current();
    if (_rows.isEmpty() && !none) {
        none = plain_label(QStringLiteral("No station under that name."));
        list->insertWidget(0, none);
    } else if (!_rows.isEmpty() && none) {
        list->removeWidget(none);
        // deleteLater acts once control is back in the event loop, so the label is hidden at once;
        // the null pointer then lets a later empty answer make a new one.
        none->hide();
        none->deleteLater();
        none = nullptr;
    }
    if (none)
        none->setStyleSheet(QStringLiteral("color:") + th.muted + QStringLiteral("; background:transparent; padding:12px;"));
    _sheet = QStringLiteral("QPushButton { background:transparent; color:") + th.text +
             QStringLiteral("; text-align:left; border:none; border-bottom:1px solid ") + th.line +
             QStringLiteral("; padding:10px 8px; font-size:14px; }QPushButton:hover { background:") + th.card +
             QStringLiteral("; }");
    // A station with a second line (its place, its tags) stands taller; both heights as the sheet makes them.
    QPushButton probe(pool);
    probe.hide();
    probe.setStyleSheet(_sheet);
    probe.setText(QStringLiteral("X"));
    _one_line = probe.sizeHint().height();
    probe.setText(QStringLiteral("X\nX"));
    _two_lines = probe.sizeHint().height();
    // Heights are looked up by row: stations with, without and with a meta text give _two_lines,
    // _one_line, _two_lines. This and the sheet are set before the count, as rows are filled from
    // them.
    pool->set_heights([this](int k) { return _rows[k].meta.isEmpty() ? _one_line : _two_lines; });
    // The widgets near the view show the new stations; the rest are made as the user scrolls.
    pool->set_count(_rows.size());
}

}  // namespace daza

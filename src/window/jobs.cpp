// Background jobs, the status line and the sign-in card's place.
#include "window/daza_window.h"

#include "base/text.h"
#include "window/dim.h"
#include "window/gate.h"
#include "window/helpers.h"
#include "window/palette.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>

namespace daza {

void DazaWindow::_start(Job::Work work, Ok ok, Fail fail, QObject* context) {
    auto* job = new Job(std::move(work));
    // Handlers run on the UI thread, and not at all once their receiver is gone.
    QObject* receiver = context ? context : this;
    connect(job, &Job::ok, receiver, [ok = std::move(ok)](const QVariant& v) {
        if (ok) ok(v);
    });
    connect(job, &Job::fail, receiver, [fail = std::move(fail)](const QString& text) {
        if (fail) fail(text);
    });
    _track_job(job);
    job->start();
}

void DazaWindow::_track_job(Job* job) {
    _jobs.append(job);
    _busy += 1;
    _flowers();
    // ok and fail were emitted before finished, so their handlers have run by now.
    connect(job, &QThread::finished, this, [this, job] {
        _jobs.removeOne(job);
        _busy = std::max(0, _busy - 1);
        _flowers();
        job->deleteLater();
    });
}

void DazaWindow::_set_status(const QString& text, bool bad) {
    if (_routine_status && !bad) {
        // The line ends on the newest text given to it: the last waiting, else the one shown.
        const bool waiting = _status_pace && _status_pace->isActive() && !_status_queue.isEmpty();
        if (waiting ? _status_queue.last().bad : _status_bad) return;
    }
    const StatusText entry{text, bad, false};
    if (_status_pace && _status_pace->isActive()) {
        // The same line twice in a row (a failure handler after the hook that told it) is
        // told once, whether the first is still waiting or already on the line.
        const bool repeat = _status_queue.isEmpty()
                                ? _status_held && bad && status->text() == text
                                : _status_queue.last().text == text && _status_queue.last().bad == bad;
        if (!repeat) _status_queue.append(entry);
        return;
    }
    _show_status(entry);
}

void DazaWindow::_set_routine_status(const QString& text) {
    _as_routine([&] { _set_status(text); });
}

void DazaWindow::_as_routine(const std::function<void()>& fn) {
    const QScopedValueRollback<bool> routine(_routine_status, true);
    fn();
}

void DazaWindow::_hold_status(const QString& text, bool bad) {
    const StatusText entry{text, bad, true};
    if (_status_pace && _status_pace->isActive()) {
        // A failure that repeats (every save while the data folder stays unwritable) is
        // told once: not again while it is on the line or waiting for it.
        const bool on_line = _status_held && status->text() == text;
        const bool waiting = std::any_of(_status_queue.cbegin(), _status_queue.cend(),
                                         [&](const StatusText& e) { return e.held && e.text == text; });
        if (!on_line && !waiting) _status_queue.append(entry);
        return;
    }
    _show_status(entry);
}

void DazaWindow::_show_status(const StatusText& entry) {
    const QString& color = entry.bad ? ROSE : MIST;
    // Restyled only on a change of colour: a sync sets the line twice.
    set_sheet(status, QStringLiteral("color:") + color +
                          QStringLiteral("; font-family:'Segoe UI'; font-size:12px; background:transparent;"));
    status->setText(entry.text);
    _status_bad = entry.bad;
    _status_held = entry.held;
    if (!entry.held) return;
    if (!_status_pace) {
        _status_pace = new QTimer(this);
        _status_pace->setSingleShot(true);
        connect(_status_pace, &QTimer::timeout, this, &DazaWindow::_next_status);
    }
    _status_pace->start(_status_hold_ms);
}

void DazaWindow::_next_status() {
    if (_status_queue.isEmpty()) return;
    const StatusText entry = _status_queue.takeFirst();
    _show_status(entry);
    // Each waiting text is on the line for a moment before the next one takes it.
    if (!entry.held && !_status_queue.isEmpty()) _status_pace->start(_status_step_ms);
}

void DazaWindow::_elide(QLabel* widget, const QString& text, int width) {
    const QString pinned = _pin_left(text);
    const QString shown = QFontMetrics(widget->font()).elidedText(pinned, Qt::ElideRight, width);
    widget->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    widget->setTextFormat(Qt::PlainText);
    widget->setText(shown);
    // Titles come from outside: the tooltip shows them as written, never as markup.
    widget->setToolTip(plain_tip(text));
}

void DazaWindow::_place_gate() {
    const QSize area = stage->size();
    dim->setGeometry(0, 0, area.width(), area.height());
    gate->setGeometry(gate_geometry(area));
}

void DazaWindow::show_gate() {
    _place_gate();
    dim->show();
    gate->show();
    gate->raise();
    gate->who->setFocus();
}

void DazaWindow::hide_gate() {
    dim->hide();
    gate->hide();
}

void DazaWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (dim && dim->isVisible()) _place_gate();
}

}  // namespace daza

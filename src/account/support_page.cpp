/*
 * Builds the support page and runs its service calls. Each action copies what it needs, hands the
 * call to run as a job and paints the outcome in the callback. Reads are turned into rows or lines
 * inside the job; the sending actions bring back a reply pair, after which the list or thread may
 * be loaded again. topic and ticket_id hold the current choice: _pick sets the first, _open the
 * second, and _reply and _close need a ticket id. The two row pools draw from _tickets and
 * _messages, which must be filled before the pools get their counts.
 */
#include "account/support_page.h"

#include "account/cards.h"
#include "account/reply_pair.h"
#include "account/support_lines.h"
#include "base/text.h"
#include "pages_base/list_helpers.h"
#include "pages_base/page_helpers.h"
#include "service/ops_support.h"
#include "window/helpers.h"
#include "lang/i18n.h"
#include "window/reading_side.h"
#include "window/row_pool.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace daza {

namespace {
constexpr int MESSAGE_MIN = 2;

// A line of the thread card laid out as the other message cards are: it opens on the interface's
// reading side, and the words after a sender's "name: " keep their own order, so that in Persian
// a Persian reply's full stop ends it on the left and a Latin one's on the right.
QString thread_line_shown(const QString& line) {
    // The first separator counts: "Ann: Hi: there" gives the sender "Ann" and the words "Hi:
    // there". A separator at place 0 means an empty sender, and -1 means none; both times the
    // whole line is treated as words.
    const QString gap = QStringLiteral(": ");
    const int at = line.indexOf(gap);
    if (at <= 0) return reading_line(ltr_value(line));
    return reading_line(line.left(at) + gap + ltr_value(line.mid(at + gap.size())));
}

QString thread_text_shown(const QString& text) {
    if (text.isEmpty()) return text;
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) lines << thread_line_shown(line);
    return lines.join(QLatin1Char('\n'));
}
}  // namespace

SupportPage::SupportPage(WindowOps* daza)
    : DazaPage(daza, QStringLiteral("DAZA"), t("support"), t("support_sub")) {
    auto* topics = new QHBoxLayout;
    for (const QString& key : support_topics()) {
        QPushButton* b = _ghost(t(QStringLiteral("support_topic_") + key));
        connect(b, &QPushButton::clicked, this, [this, key] { _pick(key); });
        topics->addWidget(b);
    }

    text = new QLineEdit;
    text->setPlaceholderText(t("support_hint"));

    auto* actions = new QHBoxLayout;
    QPushButton* create = _go(t("support_new"));
    QPushButton* reply = _ghost(t("support_reply"));
    QPushButton* close = _ghost(t("support_close"));
    QPushButton* report = _ghost(t("support_report"));
    connect(create, &QPushButton::clicked, this, [this] { _create(); });
    connect(reply, &QPushButton::clicked, this, [this] { _reply(); });
    connect(close, &QPushButton::clicked, this, [this] { _close(); });
    connect(report, &QPushButton::clicked, this, [this] { _report(); });
    for (QPushButton* b : {create, reply, close, report}) actions->addWidget(b);

    list_host = new QWidget;
    list = new QVBoxLayout(list_host);
    list->setContentsMargins(0, 0, 0, 0);
    ticket_pool = new RowPool(
        [this](QWidget* parent) -> QWidget* {
            auto* b = new QPushButton(parent);
            b->setObjectName(QStringLiteral("ghost"));
            // Made after the page was styled: styled here, and again by every restyle.
            style_role(b);
            // The button is not tied to one ticket: the pool is asked at click time which row it
            // stands for, and the answer is checked against _tickets before it is used.
            connect(b, &QPushButton::clicked, this, [this, b] {
                const int k = ticket_pool->index_of(b);
                if (k >= 0 && k < _tickets.size()) _open(_tickets[k].id);
            });
            return b;
        },
        [this](QWidget* w, int k) {
            // Qt takes a single "&" in a button's text as a shortcut mark, so it is doubled to
            // show as itself. The change is made on a copy, and the stored caption stays as it
            // was.
            static_cast<QPushButton*>(w)->setText(QString(_tickets[k].caption).replace(QLatin1Char('&'), QStringLiteral("&&")));
        },
        list_host);
    list->addWidget(ticket_pool);

    thread = new QLabel;
    thread->setObjectName(QStringLiteral("card"));
    thread->setWordWrap(true);
    thread->setTextFormat(Qt::PlainText);

    // A thread of any length costs the messages on screen.
    message_pool = new RowPool(
        [](QWidget* parent) -> QWidget* {
            auto* line = new QLabel(parent);
            line->setObjectName(QStringLiteral("card"));
            line->setWordWrap(true);
            line->setTextFormat(Qt::PlainText);
            // The label's own size hint must not decide the row's size; the height comes from the
            // function given to set_heights below.
            line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
            style_role(line);
            return line;
        },
        [this](QWidget* w, int k) {
            auto* line = static_cast<QLabel*>(w);
            line->setText(thread_text_shown(_messages[k]));
            align_reading(line);
        });
    // A row beyond the heights worked out so far reads as 0 instead of running off the vector.
    // That can matter between a change of _messages and the next _message_heights.
    message_pool->set_heights([this](int k) { return k < _message_h.size() ? _message_h[k] : 0; });
    // Row heights depend on the pool's width, so its resizes are watched in eventFilter.
    message_pool->installEventFilter(this);

    body->addLayout(topics);
    body->addWidget(text);
    body->addLayout(actions);
    body->addWidget(list_host);
    body->addWidget(thread);
    body->addWidget(message_pool);
    restyle();
}

void SupportPage::on_show() {
    if (signed_()) _load();
}

void SupportPage::on_signed_out() {
    DazaPage::on_signed_out();
    topic = QStringLiteral("other");
    ticket_id.clear();
    text->clear();
    // Empty values go through the same paint methods as real replies, so the backing lists and the
    // pools' counts are emptied together.
    _show_tickets(TicketList{});
    _show_thread(ThreadView{});
}

void SupportPage::_pick(const QString& name) {
    // A name outside support_topics becomes "other", so a new ticket is not sent under a topic set
    // here that the page does not offer.
    topic = support_topics().contains(name) ? name : QStringLiteral("other");
    status->setText(t("support_topic") + QStringLiteral(" · ") + topic);
}

void SupportPage::_load() {
    // The job gets the API pointer and not the page; the page's own members are touched in the
    // callback.
    DazaApi* api = &daza->api();
    // The list is read in the job: a desk of any size reaches the page as its rows.
    run([api] {
            const Reply pair = support_tickets(*api);
            return QVariant::fromValue(ticket_rows(pair.status, pair.payload));
        },
        [this](const QVariant& v) { _show_tickets(v.value<TicketList>()); });
}

// Reads and paints a reply already in hand, on the calling thread and without a job.
void SupportPage::_loaded(const Reply& pair) { _show_tickets(ticket_rows(pair.status, pair.payload)); }

// The layout is walked from its end because taking a widget out moves the later items down by one.
void SupportPage::_show_tickets(const TicketList& tl) {
    // The card of the last list goes; the pool stays, with the new rows.
    for (int i = list->count() - 1; i >= 0; --i) {
        QWidget* w = list->itemAt(i)->widget();
        if (w && w != ticket_pool) {
            // Leaving the layout does not hide a widget, and deleteLater acts only once the event
            // loop runs again, so it is hidden at once.
            list->removeWidget(w);
            w->hide();
            w->deleteLater();
        }
    }
    // Replaced before set_count, because the pool's fill function reads _tickets by row number. A
    // card means zero rows.
    _tickets = tl.card ? QList<TicketRow>{} : tl.rows;
    if (tl.card) list->insertWidget(0, _card(*tl.card));
    ticket_pool->set_count(_tickets.size());
    restyle();
}

void SupportPage::_open(const QString& id) {
    if (id.isEmpty()) return;
    // Set before the thread arrives, so a reply sent while it is still loading already goes to
    // this ticket.
    ticket_id = first_chars(id, TICKET_ID_MAX);
    DazaApi* api = &daza->api();
    // The job works on its own copy, so opening another ticket meanwhile does not change which
    // thread it asks for.
    const QString taken = ticket_id;
    // The thread is read in the job: a thread of any length reaches the page as its lines.
    run([api, taken] {
            const Reply pair = support_ticket_get(*api, taken);
            return QVariant::fromValue(thread_view(pair.status, pair.payload));
        },
        [this](const QVariant& v) { _show_thread(v.value<ThreadView>()); });
}

void SupportPage::_thread(const Reply& pair) { _show_thread(thread_view(pair.status, pair.payload)); }

void SupportPage::_show_thread(const ThreadView& view) {
    thread->setText(thread_text_shown(view.card));
    _messages = view.messages;
    // No widget has a width of -1, so the heights are worked out anew even when the new thread has
    // as many messages as the old one and the pool's width is unchanged.
    _message_w = -1;
    _message_heights();
    restyle();
}

// Estimates a height for each message, then gives the pool its count. When neither the width nor
// the number of messages has changed it returns early, so whoever swaps the messages must reset
// _message_w first.
void SupportPage::_message_heights() {
    const int width = message_pool->width();
    if (width == _message_w && _message_h.size() == _messages.size()) return;
    _message_w = width;
    // A row is as tall as its words wrapped at the row's width, judged from the count of
    // characters (measuring every line of a long thread would cost the window), with room to
    // spare; a line of the style's own padding is measured once.
    QLabel probe(QStringLiteral("X"), message_pool);
    probe.setObjectName(QStringLiteral("card"));
    probe.setWordWrap(true);
    probe.hide();
    style_role(&probe);
    probe.ensurePolished();
    const QFontMetrics fm(probe.font());
    const int line_h = fm.lineSpacing();
    // The probe holds a single "X": what its size hint has beyond one line's height and that
    // letter's width is the style's padding.
    const int pad_h = std::max(0, probe.sizeHint().height() - line_h);
    const int pad_w = std::max(0, probe.sizeHint().width() - fm.horizontalAdvance(QLatin1Char('X')));
    // Until the pool has a width, 600 is used; the first resize then brings a recount. With 600 of
    // room and an average character width of 10, the next step allows 600 * 3 / 40 = 45 characters
    // a line, not 60.
    const int room = std::max(1, (width > 0 ? width : 600) - pad_w);
    // Characters on a line: the font's average width with a third to spare.
    const int per_line = std::max(1, room * 3 / (std::max(1, fm.averageCharWidth()) * 4));
    _message_h.resize(_messages.size());
    for (int k = 0; k < _messages.size(); ++k) {
        const QString& m = _messages[k];
        int lines = 0;
        // Characters since the last line feed. Inside this loop the name hides the run that starts
        // jobs.
        int run = 0;
        for (const QChar c : m) {
            if (c == QLatin1Char('\n')) {
                // At 45 characters a line, a paragraph of 100 takes 100 / 45 + 1 = 3 lines. One of
                // exactly 90 also gets 3, a line more than it fills, and an empty one still gets
                // 1.
                lines += run / per_line + 1;
                run = 0;
            } else {
                ++run;
            }
        }
        // The text after the last line feed, or the whole message when it has none, is counted the
        // same way.
        lines += run / per_line + 1;
        _message_h[k] = pad_h + lines * line_h;
    }
    // Comes last, so every row has its height when the pool learns how many there are.
    message_pool->set_count(_messages.size());
}

// Comparing widths keeps a change of height alone from starting a recount, including one that
// follows from setting the count. The event is still passed on to the base class.
bool SupportPage::eventFilter(QObject* watched, QEvent* event) {
    // A new width wraps the messages anew.
    if (watched == message_pool && event->type() == QEvent::Resize && message_pool->width() != _message_w)
        _message_heights();
    return DazaPage::eventFilter(watched, event);
}

// Shows nothing itself: the callers put the refusal in the status line when this returns empty.
QString SupportPage::_message() {
    const QString msg = trim_ws(text->text());
    if (char_count(msg) < MESSAGE_MIN) return QString();
    return msg;
}

void SupportPage::_create() {
    const QString msg = _message();
    if (msg.isEmpty()) {
        status->setText(t("support_short"));
        return;
    }
    if (!signed_()) return;
    DazaApi* api = &daza->api();
    // Copied now, so picking another topic while the job runs does not move this ticket.
    const QString chosen = topic;
    run([api, chosen, msg] { return pair_value(support_ticket(*api, chosen, msg)); },
        [this](const QVariant& v) {
            const Reply r = reply_of(v);
            status->setText(result_line(r));
            // The typed text is cleared on success alone, so after a failure it can be sent again.
            if (r.ok()) {
                text->clear();
                _load();
            }
        });
}

void SupportPage::_reply() {
    const QString msg = _message();
    if (ticket_id.isEmpty() || msg.isEmpty()) {
        status->setText(t("support_short"));
        return;
    }
    DazaApi* api = &daza->api();
    const QString id = ticket_id;
    run([api, id, msg] { return pair_value(support_reply(*api, id, msg)); },
        [this, id](const QVariant& v) {
            const Reply r = reply_of(v);
            status->setText(result_line(r));
            if (r.ok()) {
                text->clear();
                // The captured id reopens the thread that was answered, even if another ticket was
                // opened in the meantime.
                _open(id);
            }
        });
}

void SupportPage::_close() {
    if (ticket_id.isEmpty()) return;
    if (!signed_()) return;
    DazaApi* api = &daza->api();
    const QString id = ticket_id;
    run([api, id] { return pair_value(support_close(*api, id)); },
        [this](const QVariant& v) {
            const Reply r = reply_of(v);
            status->setText(r.ok() ? t("support_closed") : result_line(r));
            // The list is read again whatever the reply said. ticket_id and the thread on screen
            // stay as they are.
            _load();
        });
}

void SupportPage::_report() {
    const QString msg = _message();
    if (msg.isEmpty()) {
        status->setText(t("support_short"));
        return;
    }
    if (!signed_()) return;
    DazaApi* api = &daza->api();
    // Neither topic nor ticket id goes along, and no list or thread is loaded afterwards.
    run([api, msg] { return pair_value(support_report(*api, msg)); },
        [this](const QVariant& v) {
            const Reply r = reply_of(v);
            status->setText(result_line(r));
            if (r.ok()) text->clear();
        });
}

}  // namespace daza

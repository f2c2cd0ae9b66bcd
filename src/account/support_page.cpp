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

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace daza {

namespace {
constexpr int MESSAGE_MIN = 2;

// A line of the thread card laid out as the other message cards are: it opens on the interface's
// reading side, and the words after a sender's "name: " keep their own order, so that in Persian
// a Persian reply's full stop ends it on the left and a Latin one's on the right.
QString thread_line_shown(const QString& line) {
    const QString gap = QStringLiteral(": ");
    const int at = line.indexOf(gap);
    if (at <= 0) return reading_line(ltr_value(line));
    return reading_line(line.left(at) + gap + ltr_value(line.mid(at + gap.size())));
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

    thread = new QLabel;
    thread->setObjectName(QStringLiteral("card"));
    thread->setWordWrap(true);
    thread->setTextFormat(Qt::PlainText);

    body->addLayout(topics);
    body->addWidget(text);
    body->addLayout(actions);
    body->addWidget(list_host);
    body->addWidget(thread);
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
    _wipe(list);
    thread->clear();
}

void SupportPage::_pick(const QString& name) {
    topic = support_topics().contains(name) ? name : QStringLiteral("other");
    status->setText(t("support_topic") + QStringLiteral(" · ") + topic);
}

void SupportPage::_load() {
    DazaApi* api = &daza->api();
    run([api] { return pair_value(support_tickets(*api)); }, [this](const QVariant& v) { _loaded(reply_of(v)); });
}

void SupportPage::_loaded(const Reply& pair) {
    _wipe(list);
    const TicketList tl = ticket_rows(pair.status, pair.payload);
    if (tl.card) {
        list->addWidget(_card(*tl.card));
    } else {
        for (const TicketRow& row : tl.rows) {
            auto* b = new QPushButton(QString(row.caption).replace(QLatin1Char('&'), QStringLiteral("&&")));
            b->setObjectName(QStringLiteral("ghost"));
            const QString id = row.id;
            connect(b, &QPushButton::clicked, this, [this, id] { _open(id); });
            list->addWidget(b);
        }
        if (QLabel* past = rows_more_label(tl.more)) list->addWidget(past);
    }
    restyle();
}

void SupportPage::_open(const QString& id) {
    if (id.isEmpty()) return;
    ticket_id = first_chars(id, TICKET_ID_MAX);
    DazaApi* api = &daza->api();
    const QString taken = ticket_id;
    run([api, taken] { return pair_value(support_ticket_get(*api, taken)); },
        [this](const QVariant& v) { _thread(reply_of(v)); });
}

void SupportPage::_thread(const Reply& pair) {
    QStringList lines;
    const QString text = thread_text(pair.status, pair.payload);
    if (!text.isEmpty())
        for (const QString& line : text.split(QLatin1Char('\n'))) lines << thread_line_shown(line);
    thread->setText(lines.join(QLatin1Char('\n')));
    restyle();
}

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
    const QString chosen = topic;
    run([api, chosen, msg] { return pair_value(support_ticket(*api, chosen, msg)); },
        [this](const QVariant& v) {
            const Reply r = reply_of(v);
            status->setText(result_line(r));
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
    run([api, msg] { return pair_value(support_report(*api, msg)); },
        [this](const QVariant& v) {
            const Reply r = reply_of(v);
            status->setText(result_line(r));
            if (r.ok()) text->clear();
        });
}

}  // namespace daza

#pragma once
// The support page: open a ticket under one of four topics, list the tickets, read one
// ticket's thread, answer it, close it, and send a problem report that belongs to no ticket.

#include "account/support_lines.h"
#include "pages_base/daza_page.h"
#include "transport/http.h"

#include <QMetaType>
#include <QVector>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace daza {

class RowPool;

class SupportPage : public DazaPage {
    Q_OBJECT
public:
    explicit SupportPage(WindowOps* daza);

    void on_show() override;
    // The ticket list, the open thread and the typed message were the account's.
    void on_signed_out() override;

    void _pick(const QString& name);
    void _load();
    void _loaded(const Reply& pair);
    // The list read in the load's job, shown.
    void _show_tickets(const TicketList& list);
    void _open(const QString& ticket_id);
    void _thread(const Reply& pair);
    // The thread read in the open's job, shown.
    void _show_thread(const ThreadView& view);
    void _create();
    void _reply();
    void _close();
    void _report();

    QString topic = QStringLiteral("other");
    QString ticket_id;
    QLineEdit* text = nullptr;
    QWidget* list_host = nullptr;
    QVBoxLayout* list = nullptr;
    // The ticket rows, every ticket: widgets only for the rows near the view.
    RowPool* ticket_pool = nullptr;
    QList<TicketRow> _tickets;
    // The thread card (topic and status, or a failure) and the messages below it, pooled.
    QLabel* thread = nullptr;
    RowPool* message_pool = nullptr;
    QStringList _messages;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The messages' rows as tall as their lines need at the pool's width.
    void _message_heights();
    int _message_w = -1;
    QVector<int> _message_h;
    // The message line trimmed, or empty (with the refusal shown) when it is too short.
    QString _message();
};

}  // namespace daza

Q_DECLARE_METATYPE(daza::TicketList)
Q_DECLARE_METATYPE(daza::ThreadView)

#pragma once
// The support page: open a ticket under one of four topics, list the tickets, read one
// ticket's thread, answer it, close it, and send a problem report that belongs to no ticket.

#include "pages_base/daza_page.h"
#include "transport/http.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace daza {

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
    void _open(const QString& ticket_id);
    void _thread(const Reply& pair);
    void _create();
    void _reply();
    void _close();
    void _report();

    QString topic = QStringLiteral("other");
    QString ticket_id;
    QLineEdit* text = nullptr;
    QWidget* list_host = nullptr;
    QVBoxLayout* list = nullptr;
    QLabel* thread = nullptr;

private:
    // The message line trimmed, or empty (with the refusal shown) when it is too short.
    QString _message();
};

}  // namespace daza

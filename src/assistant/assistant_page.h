#pragma once
// The assistant page of the service: short questions sent with a filtered snapshot of the
// VPN state, a conversation of at most 40 lines, one suggested action that runs only after
// the user says yes, and files announced by name and size (their content is never read).

#include "base/json.h"
#include "pages_base/daza_page.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class QLineEdit;
class QPushButton;

namespace daza {

// The text that may leave the program: the first 180 characters of raw, or the empty text
// when they hold a link, a secret-looking word or a run of 16 hexadecimal digits.
QString scrub(const QString& raw);

// The state snapshot sent with every question.
Json safe_state(const QString& screen, bool connected, const QString& server, const QString& volume,
                const QString& last_error);

// The action ids the page may run after a yes.
const QStringList& ALLOWED();

class AssistantPage : public DazaPage {
    Q_OBJECT
public:
    explicit AssistantPage(WindowOps* desk);

    // Dialog seams; tests replace them so nothing blocks.
    // The confirmation box: true when the user pressed Yes.
    static std::function<bool(QWidget* parent, const QString& text)> confirm;
    // The open-file dialog: the chosen path, or the empty text.
    static std::function<QString(QWidget* parent, const QString& caption)> choose_file;

    void on_show() override;
    void restyle() override;
    // The conversation and the box were the account's.
    void on_signed_out() override;

    void _status(const QVariant& pair);
    void _paint_status(int code, const Json& body);
    Json _state() const;

    void _ask();
    void _offer(const Json& body, const QString& reply);
    void _run(const QString& action_id);
    void _upload();

    void _add(const QString& who, const QString& text);
    // Gives the line with this id a new text; a line trimmed away is left alone.
    void _replace(int line_id, const QString& text);
    void _paint();
    void _toggle_fold();

    struct Line {
        int id;
        QString who;
        QString text;
    };
    QList<Line> _lines;
    int _next_id = 0;
    bool _open = false;
    QLineEdit* box = nullptr;
    QPushButton* go = nullptr;
    QPushButton* up = nullptr;
    QPushButton* fold = nullptr;
};

}  // namespace daza

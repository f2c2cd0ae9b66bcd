#pragma once
// The assistants page: the row of the service's eight personas above the chat widget.
// Picking one makes it answer the chat's next questions.

#include "window/window_ops.h"

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace daza {

class VuzorPage;

struct Persona {
    const char* id;
    const char* title;
    const char* hint;
};

// The personas, in the order of their chips.
const QList<Persona>& TEAM();

class AiPage : public QWidget, public PageProtocol {
    Q_OBJECT
public:
    AiPage(WindowOps* desk, QWidget* velky);

    void pick(const QString& who, const QString& title);
    void restyle() override;

    WindowOps* daza;
    QWidget* vuzor;
    QLabel* kicker = nullptr;
    QList<QPushButton*> _chips;
};

}  // namespace daza

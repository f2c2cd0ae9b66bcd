#pragma once
// The translucent sheet laid over the content area behind the sign-in card; a press on
// it asks for the card to close.

#include <QWidget>

namespace daza {

class Dim : public QWidget {
    Q_OBJECT
public:
    explicit Dim(QWidget* parent = nullptr);

signals:
    void pressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace daza

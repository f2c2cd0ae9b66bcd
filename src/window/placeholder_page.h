#pragma once
// A page that has not been built yet: its title and a "soon" line, in the theme's colours.
// It keeps the page protocol so the window treats it as it will treat the real page.

#include "window/window_ops.h"

#include <QString>
#include <QWidget>

class QLabel;

namespace daza {

class PlaceholderPage : public QWidget, public PageProtocol {
    Q_OBJECT
public:
    // `inner`, when given, is shown under the title (the assistants page holds the
    // assistant chat widget this way).
    PlaceholderPage(const QString& key, WindowOps* desk, QWidget* inner = nullptr, QWidget* parent = nullptr);

    void restyle() override;

    const QString& key() const { return _key; }

private:
    QString _key;
    QLabel* _title = nullptr;
    QLabel* _line = nullptr;
};

}  // namespace daza

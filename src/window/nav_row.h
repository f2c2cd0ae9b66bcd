#pragma once
// One painted row of the sidebar: a page title (and an optional hint line), the mark of
// the page shown, and a highlight under the pointer. Colours come from the theme in use
// each time it paints, so a theme change needs only a repaint.

#include <QString>
#include <QWidget>

namespace daza {

class NavRow : public QWidget {
    Q_OBJECT
public:
    NavRow(const QString& title, const QString& hint, QWidget* parent = nullptr);

    void set_active(bool on);

signals:
    void clicked();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString _title;
    QString _hint;
    bool _on = false;
    bool _hover = false;
};

}  // namespace daza

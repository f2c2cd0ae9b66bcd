#pragma once
// A status line: a label of plain text that keeps the interface's reading side whatever
// script its text opens with. A Persian window shows "+5 silver" or "Payment failed: card
// declined" on the same side as its Persian lines, in their own left-to-right order, and an
// English window a Persian line on the same side as its English ones.
//
// Without word wrap the text stays on one line: a text too long for the label is cut at its
// end with an ellipsis (never at its start), and the whole text is the label's tooltip. With
// word wrap a long text takes more lines instead. text() is the text as it was set.

#include <QLabel>
#include <QString>

namespace daza {

class StatusLine : public QLabel {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);

    // The text as it is painted at the label's current width: in the reading direction of
    // the label's layout, cut at its end when it does not fit on one line.
    QString shown_text() const;
    // The tooltip over the line: the whole text when the line cuts it, else empty.
    QString tip() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The room the text has on one line, in pixels.
    int room() const;
    // The text wrapped in the marks that hold it to the label's reading direction.
    QString in_reading_order(const QString& text) const;
};

}  // namespace daza

#pragma once
// Filling a long list without laying it out once per row.
//
// A widget added to a shown layout is shown on its own, and each such show makes Qt lay out
// the whole list again: n rows cost n layout passes over up to n rows. While a QuietRows lives,
// the list's widget is hidden and does not paint, so rows added to it are shown together with
// it at the end, in one layout pass.

class QLayout;
class QWidget;

namespace daza {

class QuietRows {
public:
    explicit QuietRows(QWidget* host);
    ~QuietRows();
    QuietRows(const QuietRows&) = delete;
    QuietRows& operator=(const QuietRows&) = delete;

private:
    QWidget* _host;
    bool _shown;
    bool _updates;
};

// Takes every item out of the layout; widgets are hidden at once and deleted on the next turn
// of the event loop, so the caller may refill the layout at once. Items from index `keep` on
// are taken (the first `keep` stay). A nested layout's content is not visited.
void take_rows(QLayout* layout, int keep = 0);

}  // namespace daza

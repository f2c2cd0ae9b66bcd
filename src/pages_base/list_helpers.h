#pragma once
// Two small helpers the pages share: the newest part of a long list, and the standard
// action button.

#include <QList>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <vector>

class QLabel;
class QPushButton;

namespace daza {

// A new list of the last `limit` elements of `items`, in their order; `items` itself is
// never changed. A limit of zero or below gives an empty list.
template <class T>
std::vector<T> last_items(const std::vector<T>& items, int limit = 80) {
    if (limit <= 0) return {};
    const std::size_t keep = std::min(items.size(), static_cast<std::size_t>(limit));
    return std::vector<T>(items.end() - static_cast<std::ptrdiff_t>(keep), items.end());
}

template <class T>
QList<T> last_items(const QList<T>& items, int limit = 80) {
    if (limit <= 0) return {};
    return items.mid(std::max(0, items.size() - limit));
}

// "and N more" in the current language, for the entries of a list past the head that is
// shown of it; N in the language's digits.
QString rows_more_text(std::size_t more);

// The standard action button: the caption exactly as given ("&" shows as typed), the
// pointing-hand cursor and a fixed height of 34 pixels. No parent, style or connection:
// the caller places, styles and connects it.
QPushButton* _btn(const QString& text);

// A caption for a push button that shows `text` as typed: "&" would otherwise mark a
// shortcut letter and vanish.
QString as_typed(const QString& text);

}  // namespace daza

#include "base/json_text.h"

#include "base/text.h"

#include <algorithm>
#include <cstddef>

namespace daza {

QString text_head(const Json& v, int n) {
    if (n <= 0) return {};
    if (!v.is_string()) return first_chars(qs(text_form(v)), n);
    const std::string& text = v.get_ref<const std::string&>();
    // A character takes at most four bytes of UTF-8, and a byte that is no character reads as
    // one: the first 4n bytes hold the first n characters whole.
    const std::size_t take = std::min(text.size(), std::size_t(n) * 4);
    return first_chars(QString::fromUtf8(text.data(), int(take)), n);
}

QString shown_head(const Json& v, int n) {
    if (n <= 0) return {};
    const QString head = text_head(v, n + 1);
    if (char_count(head) <= n) return head;
    return first_chars(head, n) + QChar(0x2026);
}

}  // namespace daza

/*
 * Builds the sticker list once, on the first call, and gives every caller the same read-only list.
 */
#include "chat/stickers.h"

namespace daza {

const QStringList& STICKERS() {
    static const QStringList all = [] {
        // Texts rather than single code points, because the heart needs two: U+2764 and the
        // selector U+FE0F.
        const char32_t* const codes[] = {
            U"\U0001F600", U"\U0001F602", U"\U0001F60D", U"\U0001F60E", U"\U0001F914", U"\U0001F62D", U"\U0001F44D",
            U"\U0001F64F", U"\u2764\uFE0F", U"\U0001F525", U"\u2B50",     U"\U0001F389", U"\U0001F3B5", U"\U0001F3A7",
            U"\U0001F3B8", U"\U0001F339", U"\U0001F48E", U"\U0001F451", U"\u2728",     U"\U0001F91D",
        };
        QStringList out;
        for (const char32_t* c : codes) out << QString::fromUcs4(c);
        return out;
    }();
    return all;
}

}  // namespace daza

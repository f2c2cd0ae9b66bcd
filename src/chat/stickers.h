#pragma once
// The stickers of the chat: 20 fixed emoji, sent as ordinary message texts.

#include <QString>
#include <QStringList>

namespace daza {

// In picker order, the first at the leading edge.
const QStringList& STICKERS();

}  // namespace daza

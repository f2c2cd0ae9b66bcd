#pragma once
// The device id the service knows this installation by: derived from the machine's
// identity, never drawn at random, so it survives a lost session file.

#include <QString>

namespace daza {

// The machine GUID, trimmed; or "node|host|architecture" when there is none.
QString _machine_raw();

// 32 upper-case hexadecimal digits: the first half of SHA-256("qobta-lims|" + identity).
QString fresh_mid();

}  // namespace daza

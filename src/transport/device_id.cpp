#include "transport/device_id.h"

#include "base/text.h"
#include "platform/machine_id.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <mutex>

namespace daza {

namespace {

// A stand-in node number when the system has no adapter address: random, with the
// multicast bit set so it can never equal a real hardware address; one per run.
std::uint64_t node_number() {
    if (auto n = hardware_node()) return *n & 0xFFFFFFFFFFFFull;
    static std::once_flag once;
    static std::uint64_t random_node = 0;
    std::call_once(once, [] {
        random_node = (QRandomGenerator::system()->generate64() & 0xFFFFFFFFFFFFull) | (1ull << 40);
    });
    return random_node;
}

}  // namespace

QString _machine_raw() {
    if (auto guid = machine_guid()) {
        QString t = trim_ws(QString::fromUtf8(guid->data(), static_cast<int>(guid->size())));
        if (!t.isEmpty()) return t;
    }
    return QString::number(node_number()) + QLatin1Char('|') + QString::fromStdString(host_name()) +
           QLatin1Char('|') + QString::fromStdString(processor_arch());
}

QString fresh_mid() {
    const QByteArray raw = (QStringLiteral("qobta-lims|") + _machine_raw()).toUtf8();
    const QByteArray hex = QCryptographicHash::hash(raw, QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(hex.left(32)).toUpper();
}

}  // namespace daza

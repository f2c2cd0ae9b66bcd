#include "vpn/vpn_core.h"

namespace daza {

const QStringList& _SCHEMES() {
    static const QStringList schemes{QStringLiteral("vless"), QStringLiteral("vmess"), QStringLiteral("trojan"),
                                     QStringLiteral("ss")};
    return schemes;
}

Core::Core() = default;

bool Core::running() const {
    // One read of the field; the process is asked outside the engine's lock.
    const std::shared_ptr<Process> p = proc.get();
    return p && p->running();
}

void Core::push_line(const QString& line, const std::optional<QString>& error) {
    std::lock_guard<std::mutex> hold(mu_);
    lines.value_.append(line);
    while (lines.value_.size() > LINES_KEPT) lines.value_.removeFirst();
    if (error) last_error.value_ = *error;
}

Core& core() {
    // Never freed: the exit hook and the console thread may reach it during teardown.
    static Core* const engine = new Core();
    return *engine;
}

}  // namespace daza

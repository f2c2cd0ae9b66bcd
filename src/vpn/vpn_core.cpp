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

CoreView Core::snapshot() const {
    CoreView view;
    std::shared_ptr<Process> p;
    {
        std::lock_guard<std::mutex> hold(mu_);
        view.lines = lines.value_;
        view.last_error = last_error.value_;
        view.using_proxy = using_proxy.value_;
        view.active_lane = active_lane.value_;
        view.picked_scheme = picked_scheme.value_;
        view.picked_cls = picked_cls.value_;
        view.proxy_note = proxy_note.value_;
        p = proc.value_;
    }
    view.running = p && p->running();
    return view;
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

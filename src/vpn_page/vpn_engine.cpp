/*
 * Adapts the engine interface to the process-wide core(), which is looked up again on every call,
 * so the adapter itself holds no state.
 */
#include "vpn_page/vpn_engine.h"

namespace daza {

VpnEngine::~VpnEngine() = default;

namespace {

class RealEngine final : public VpnEngine {
public:
    void set_links(const QStringList& links) override { core().set_links(links); }
    QString start(int index) override { return core().start(index); }
    void cancel() override { core().cancel(); }
    void stop() override { core().stop(false); }
    QString set_system_proxy(bool on) override { return core().set_system_proxy(on); }
    CoreView view() const override { return core().snapshot(); }
};

}  // namespace

// The static local is built on the first call, and only once even if several threads arrive
// together.
VpnEngine& real_engine() {
    // Never freed, like the engine it stands for.
    static RealEngine* const engine = new RealEngine();
    return *engine;
}

}  // namespace daza

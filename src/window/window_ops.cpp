#include "window/window_ops.h"

#include "service/daza_api.h"

#include <utility>

namespace daza {

void WindowOps::_start_for_account(Job::Work work, Ok ok, Fail fail, QObject* context) {
    // The client lives as long as the window, and the handlers only run while it does.
    DazaApi* client = &api();
    const std::uint64_t era = client->sign_outs();
    _start(
        std::move(work),
        [client, era, ok = std::move(ok)](const QVariant& v) {
            if (ok && client->sign_outs() == era) ok(v);
        },
        [client, era, fail = std::move(fail)](const QString& text) {
            if (fail && client->sign_outs() == era) fail(text);
        },
        context);
}

}  // namespace daza

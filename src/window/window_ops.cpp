#include "window/window_ops.h"

#include "service/daza_api.h"

#include <atomic>
#include <memory>
#include <utility>

namespace daza {

void WindowOps::_start_for_account(Job::Work work, Ok ok, Fail fail, QObject* context) {
    // The client lives as long as the window, and the handlers only run while it does.
    DazaApi* client = &api();
    const std::uint64_t era = client->sign_outs();
    // Set on the job when the session ended while the work ran, by the service refusing the
    // account's key: the failure that follows is that account's own last word (the sign-in
    // card and "not on the desk anymore"), not a reply for an account that left.
    auto ended_here = std::make_shared<std::atomic<bool>>(false);
    _start(
        [client, ended_here, work = std::move(work)](const Job::Emit& progress) -> QVariant {
            const std::uint64_t before = client->automatic_sign_outs();
            try {
                return work(progress);
            } catch (...) {
                if (client->automatic_sign_outs() != before) ended_here->store(true);
                throw;
            }
        },
        [client, era, ok = std::move(ok)](const QVariant& v) {
            if (ok && client->sign_outs() == era) ok(v);
        },
        [client, era, ended_here, fail = std::move(fail)](const QString& text) {
            const std::uint64_t now = client->sign_outs();
            if (fail && (now == era || (now == era + 1 && ended_here->load()))) fail(text);
        },
        context);
}

}  // namespace daza

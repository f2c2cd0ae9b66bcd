// Connects through the engine in a process of its own, says so on its output, and waits
// to be signalled or killed. Arguments: optional switches, then the share links to hand
// to the engine.
//   --exit               return from main once connected instead of waiting
//   --cycles             connect and stop over and over ("UP n" / "DOWN n") until killed
//   --die-after-write N  the process kills itself right after its N-th registry write
//   --hold-up N          with --cycles: stay connected after "UP N" until killed
#include "platform/console_events.h"
#include "platform/registry.h"
#include "vpn/proxy_guard.h"
#include "vpn/vpn_core.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    daza::hold_console_signals();
    daza::arm([] { daza::core().stop(true); });
    bool exit_after = false;
    bool cycles = false;
    int hold_up = 0;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--exit") {
            exit_after = true;
        } else if (arg == "--cycles") {
            cycles = true;
        } else if (arg == "--hold-up" && i + 1 < argc) {
            hold_up = std::atoi(argv[++i]);
        } else if (arg == "--die-after-write" && i + 1 < argc) {
            daza::registry_standin::die_after_write(std::atoi(argv[++i]));
        } else {
            break;
        }
    }
    QStringList links;
    for (; i < argc; ++i) links << QString::fromLocal8Bit(argv[i]);
    daza::core().set_links(links);
    for (int round = 1; cycles; ++round) {
        const QString result = daza::core().start(0);
        std::printf("UP %d %s\n", round, result.isEmpty() ? "connected" : result.toUtf8().constData());
        std::fflush(stdout);
        if (round == hold_up)
            for (;;) ::pause();
        daza::core().stop();
        std::printf("DOWN %d\n", round);
        std::fflush(stdout);
    }
    QString result = daza::core().start(0);
    std::printf("RESULT %s\n", result.isEmpty() ? "connected" : result.toUtf8().constData());
    std::fflush(stdout);
    if (exit_after) return 0;
    for (;;) ::pause();
}

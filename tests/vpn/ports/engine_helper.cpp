// Connects through the engine in a process of its own, says so on its output, and waits
// to be signalled or killed. Arguments: the share links to hand to the engine; a first
// argument "--exit" makes it return from main instead of waiting.
#include "platform/console_events.h"
#include "vpn/proxy_guard.h"
#include "vpn/vpn_core.h"

#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    daza::hold_console_signals();
    daza::arm([] { daza::core().stop(true); });
    bool exit_after = argc > 1 && std::string(argv[1]) == "--exit";
    QStringList links;
    for (int i = exit_after ? 2 : 1; i < argc; ++i) links << QString::fromLocal8Bit(argv[i]);
    daza::core().set_links(links);
    QString result = daza::core().start(0);
    std::printf("RESULT %s\n", result.isEmpty() ? "connected" : result.toUtf8().constData());
    std::fflush(stdout);
    if (exit_after) return 0;
    for (;;) ::pause();
}

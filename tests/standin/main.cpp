// The stand-in service as a program: every route, in-memory state, 127.0.0.1 only.
//   daza_standin [--port N]     (default 18787)
#include "routes.h"
#include "standin.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>

int main(int argc, char** argv) {
    int port = 18787;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            char* end = nullptr;
            long p = std::strtol(argv[++i], &end, 10);
            if (!end || *end || p < 1 || p > 65535) {
                std::fprintf(stderr, "daza_standin: bad port %s\n", argv[i]);
                return 2;
            }
            port = static_cast<int>(p);
        } else {
            std::fprintf(stderr, "usage: daza_standin [--port N]\n");
            return 2;
        }
    }

    // Quit on SIGINT/SIGTERM, taken by sigwait below rather than in a handler.
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGINT);
    sigaddset(&quit, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &quit, nullptr);

    daza::standin::Options options;
    options.port = port;
    daza::standin::StandIn server(options);
    daza::standin::seed_demo_chat(server.state());
    if (!server.start()) {
        std::fprintf(stderr, "daza_standin: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("daza_standin: serving %s\n", server.origin().c_str());
    std::fflush(stdout);

    int sig = 0;
    sigwait(&quit, &sig);
    server.stop();
    return 0;
}

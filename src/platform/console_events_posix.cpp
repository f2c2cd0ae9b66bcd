/*
 * Turns SIGINT, SIGTERM and SIGHUP into ordinary function calls on one detached thread, and runs
 * stored routines at normal exit. The signals have to be blocked in the other threads first: one
 * that leaves them open could be picked for delivery, and the default action would end the process
 * before a handler ran. Both lists share one mutex, held only to add an entry or copy a list.
 */
#ifndef _WIN32
#include "platform/console_events.h"

#include <csignal>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace daza {

namespace {

sigset_t console_set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

// Never freed: the console thread and the exit hook may use them during teardown.
std::mutex& handlers_mu() {
    static std::mutex* mu = new std::mutex();
    return *mu;
}
std::vector<std::function<int(unsigned)>>& handlers() {
    static auto* list = new std::vector<std::function<int(unsigned)>>();
    return *list;
}
std::vector<std::function<void()>>& exit_routines() {
    static auto* list = new std::vector<std::function<void()>>();
    return *list;
}

// Handlers run in registration order from a copy, without the lock, so one may register another
// without deadlock; the first non-zero result ends the round, and one that throws counts as 0.
int run_handlers(unsigned code) {
    std::vector<std::function<int(unsigned)>> copy;
    {
        std::lock_guard<std::mutex> hold(handlers_mu());
        copy = handlers();
    }
    for (auto& h : copy) {
        int r = 0;
        try {
            r = h(code);
        } catch (...) {
            r = 0;
        }
        if (r != 0) return r;
    }
    return 0;
}

void console_thread() {
    sigset_t set = console_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        if (run_handlers(static_cast<unsigned>(sig)) != 0) continue;
        // Not handled: the default action, as if nobody had been listening.
        std::signal(sig, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, sig);
        // raise() signals the calling thread, so unblocking here alone is enough: an unhandled
        // SIGTERM then ends the process with that signal as its status.
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        raise(sig);
    }
}

void run_exit_routines() {
    std::vector<std::function<void()>> copy;
    {
        std::lock_guard<std::mutex> hold(handlers_mu());
        copy = exit_routines();
    }
    for (auto& r : copy) {
        // An exception leaving an atexit function would call std::terminate and skip the remaining
        // routines.
        try {
            r();
        } catch (...) {
        }
    }
}

}  // namespace

void hold_console_signals() {
    sigset_t set = console_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool add_console_handler(std::function<int(unsigned)> handler) {
    static std::once_flag started;
    {
        std::lock_guard<std::mutex> hold(handlers_mu());
        handlers().push_back(std::move(handler));
    }
    bool ok = true;
    std::call_once(started, [&ok] {
        hold_console_signals();  // the new thread inherits the mask
        try {
            std::thread(console_thread).detach();
        } catch (...) {
            ok = false;
        }
    });
    return ok;
}

void at_process_exit(std::function<void()> routine) {
    static std::once_flag hooked;
    {
        std::lock_guard<std::mutex> hold(handlers_mu());
        exit_routines().push_back(std::move(routine));
    }
    std::call_once(hooked, [] { std::atexit(run_exit_routines); });
}

}  // namespace daza
#endif

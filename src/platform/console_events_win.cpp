/*
 * Passes console events and normal process exit to handlers kept in two lists under one mutex. One
 * system callback and one atexit hook are registered on first use and walk their list in
 * registration order, from a copy, so that a handler may add another without deadlock. A handler
 * is listed before the callback is registered, so an event arriving right after already finds it.
 */
#ifdef _WIN32
#include "platform/console_events.h"

#include <windows.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace daza {

namespace {

// Never freed: the system's console thread and the exit hook may use them at teardown.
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

BOOL WINAPI on_console_event(DWORD code) {
    std::vector<std::function<int(unsigned)>> copy;
    {
        std::lock_guard<std::mutex> hold(handlers_mu());
        copy = handlers();
    }
    for (auto& h : copy) {
        int r = 0;
        try {
            r = h(static_cast<unsigned>(code));
        } catch (...) {
            r = 0;
        }
        // TRUE ends the system's search for a handler; FALSE passes the event on, in the end to
        // the default one.
        if (r != 0) return TRUE;
    }
    return FALSE;
}

void run_exit_routines() {
    std::vector<std::function<void()>> copy;
    {
        std::lock_guard<std::mutex> hold(handlers_mu());
        copy = exit_routines();
    }
    for (auto& r : copy) {
        try {
            r();
        } catch (...) {
        }
    }
}

}  // namespace

void hold_console_signals() {}

bool add_console_handler(std::function<int(unsigned)> handler) {
    static std::once_flag registered;
    // Static so that later calls, which skip the registration, still report how it went.
    static bool ok = true;
    {
        std::lock_guard<std::mutex> hold(handlers_mu());
        handlers().push_back(std::move(handler));
    }
    std::call_once(registered, [] { ok = SetConsoleCtrlHandler(on_console_event, TRUE) != 0; });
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

#pragma once
// Console control events (Ctrl+C, closing the console, log-off, shutdown; here SIGINT,
// SIGTERM and SIGHUP) and the process-exit hook.

#include <functional>

namespace daza {

// Call first thing in main, before any thread exists: keeps SIGINT, SIGTERM and SIGHUP
// from every thread so that only the console thread takes them. No-op on Windows.
void hold_console_signals();

// Runs `handler` with the event code on a thread of its own (Windows: the system's thread
// for the event; here one thread that waits for the held signals, never an asynchronous
// signal handler). A result of 0 means "not handled": the event's default action
// follows and the process ends; the handler has then already done its work. Handlers
// stay registered for the life of the process. Gives false when registering failed.
bool add_console_handler(std::function<int(unsigned)> handler);

// Runs `routine` when the process ends normally (after main returns or on exit()).
void at_process_exit(std::function<void()> routine);

}  // namespace daza

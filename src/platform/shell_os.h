#pragma once
// Operating-system calls of the program's start-up: taskbar identity, DPI awareness,
// the one-copy-per-session lock, raising the running copy, and the call stack for crash
// reports. None of them throws.

#include <string>
#include <vector>

namespace daza::os {

// Sets the taskbar identity "Velk.Velk V Daza" where the system offers the call.
void set_taskbar_identity();

// Asks for system DPI awareness; any failure is ignored.
void set_dpi_awareness();

// Creates or opens the single-instance lock and keeps it for the life of the process.
// True only when another copy of the program already holds it; false on any failure.
bool already_running();

// Brings the running copy's window ("Velk V Daza") to normal size and to the front.
// Returns true when the system did it itself; false when the caller has to ask the
// running copy by other means (this platform has no window lookup by title).
bool raise_existing();

// The current call stack, outermost call first, one frame per line, leaving out the
// innermost `skip` frames. Empty when the platform cannot give it.
std::vector<std::string> call_stack(int skip);

}  // namespace daza::os

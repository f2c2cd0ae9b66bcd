#pragma once
// Tells WinINet, and through it every program that takes the system proxy from it,
// that the proxy settings changed.

#include <vector>

namespace daza {

// InternetSetOptionW(nullptr, option, nullptr, 0); a missing WinINet or a failed call is
// ignored. A no-op stand-in elsewhere that only records the options it was given.
void inet_set_option(unsigned option);

#ifndef _WIN32
// The options the stand-in was given since the last clear, oldest first (for tests).
std::vector<unsigned> inet_options_seen();
void clear_inet_options_seen();
#endif

}  // namespace daza

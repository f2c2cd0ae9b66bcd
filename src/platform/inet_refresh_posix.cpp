/*
 * Appends options to one process-wide list under a mutex; a reader gets a copy, so later calls do
 * not change what it holds.
 */
#ifndef _WIN32
#include "platform/inet_refresh.h"

#include <mutex>

namespace daza {

namespace {
std::mutex g_mu;
std::vector<unsigned> g_seen;
}  // namespace

void inet_set_option(unsigned option) {
    std::lock_guard<std::mutex> hold(g_mu);
    g_seen.push_back(option);
}

std::vector<unsigned> inet_options_seen() {
    std::lock_guard<std::mutex> hold(g_mu);
    return g_seen;
}

void clear_inet_options_seen() {
    std::lock_guard<std::mutex> hold(g_mu);
    g_seen.clear();
}

}  // namespace daza
#endif

#pragma once
// What the plain requests (http.cpp) and the streamed download (http_stream.cpp) share:
// libcurl's set-up, the default headers and the transfer loop with its watchdog.

#include "transport/http.h"

#include <curl/curl.h>

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace daza::http_detail {

using Clock = std::chrono::steady_clock;

// Beyond this many redirects the redirect reply itself comes back.
constexpr int MAX_REDIRECTS = 10;

// Set at quit (set_transport_quitting).
extern std::atomic<bool> g_quitting;

// Initialises libcurl once per program.
void ensure_curl();
// The extra certificate authority a test set, or empty.
std::string test_ca();

// A time limit in seconds as libcurl's milliseconds, at least one.
long limit_ms(double seconds);
// What every request of the program keeps to: a new connection of its own, HTTP/1.1, only
// http and https, no proxy for this machine's own addresses, certificates always checked, and
// at most connect_ms to connect. Redirects are the caller's choice.
void set_connection_options(CURL* c, long connect_ms);

using HeaderRows = std::vector<std::pair<QString, QString>>;

void remove_header(HeaderRows& rows, const QString& name);
HeaderRows merged(const QString& accept, const Headers& caller);

struct CurlDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Callback state: the body and the inactivity watchdog.
struct Transfer {
    CURL* handle = nullptr;
    std::string body;
    // The most body bytes taken; over it the transfer stops with too_big set.
    std::int64_t cap = REPLY_BODY_MAX;
    std::int64_t taken = 0;
    bool too_big = false;
    Clock::duration limit{};
    Clock::time_point last{};
    // When set, the whole exchange ends here however steadily the data comes.
    std::optional<Clock::time_point> deadline;
    bool connected = false;
    curl_off_t sent = -1;
    curl_off_t got = -1;
    bool timed_out = false;
    bool quit = false;

    void touched() {
        connected = true;
        last = Clock::now();
    }
    // Counts n more body bytes; false (and too_big) once they would pass the cap.
    bool take(std::size_t n) {
        if (std::int64_t(n) > cap - taken) {
            too_big = true;
            return false;
        }
        taken += std::int64_t(n);
        return true;
    }
};

void set_cap(CURL* c, Transfer& t, std::int64_t cap);
CURLcode run_transfer(CURL* c, Transfer& t);

}  // namespace daza::http_detail

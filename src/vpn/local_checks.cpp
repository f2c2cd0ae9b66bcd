/*
 * Checks the core from outside: TCP probes of the local ports, an HTTP request through a local
 * proxy, and a separate run that prints the version. probe_via_proxy calls get_once for one
 * address at a time and follows redirects itself, and _probe_tunnel is that check on HTTP_PORT.
 * Each curl handle lives for a single request or probe; the version cache, guarded by its own
 * mutex, is what stays between calls. The probes and the version run block their caller, in the
 * worst case for seconds.
 */
#include "vpn/local_checks.h"

#include "base/text.h"
#include "lang/i18n.h"
#include "platform/process.h"
#include "vpn/vpn_core.h"

#include <QMap>

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace daza {

const char* const CHECK_URL = "http://cp.cloudflare.com/generate_204";

namespace {

struct CurlDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;

struct CurlUrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// Stops a transfer that waits longer than the time-out for data.
struct Watchdog {
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    // No byte count equals -1, so the first progress call always registers as a change and
    // restarts the clock.
    curl_off_t seen = -1;
    double timeout_s = 6;
};

// Any change in the byte total restarts the wait, so a slow transfer that keeps moving is never
// stopped. With a time-out of 6 and the last byte at second 10, the first call after second 16
// returns 1; curl then aborts and get_once reports 0.
int on_progress(void* p, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* w = static_cast<Watchdog*>(p);
    auto now = std::chrono::steady_clock::now();
    if (dlnow + ulnow != w->seen) {
        w->seen = dlnow + ulnow;
        w->last = now;
        return 0;
    }
    return std::chrono::duration<double>(now - w->last).count() > w->timeout_s ? 1 : 0;
}

// Curl treats a smaller return value as a write error and would abort the transfer, so the full
// size is claimed.
size_t discard_body(char*, size_t size, size_t n, void*) { return size * n; }

// One GET through the proxy: the status (0 for none) and, for a redirect, its target.
long get_once(const std::string& url, int proxy_port, double timeout_s, std::string& location) {
    CurlPtr h(curl_easy_init());
    if (!h) return 0;
    std::string proxy = "http://127.0.0.1:" + std::to_string(proxy_port);
    Watchdog dog;
    dog.timeout_s = timeout_s;
    curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(h.get(), CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(h.get(), CURLOPT_NOPROXY, "");
    // This holds for redirect targets too, as each hop comes through here; another scheme makes
    // the transfer fail with status 0.
    curl_easy_setopt(h.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h.get(), CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h.get(), CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h.get(), CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(h.get(), CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout_s * 1000));
    // Curl leaves the progress callback uncalled by default, and without it the watchdog would
    // never fire.
    curl_easy_setopt(h.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h.get(), CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h.get(), CURLOPT_XFERINFODATA, &dog);
    curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, discard_body);
    if (curl_easy_perform(h.get()) != CURLE_OK) return 0;
    long status = 0;
    curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &status);
    char* loc = nullptr;
    // Curl resolves the target to an absolute address but does not follow it here. The string
    // belongs to the handle, so it is copied before the handle is freed.
    if (curl_easy_getinfo(h.get(), CURLINFO_REDIRECT_URL, &loc) == CURLE_OK && loc) location = loc;
    return status;
}

}  // namespace

bool _port_open(int port) {
    CurlPtr h(curl_easy_init());
    if (!h) return false;
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
    // Stops once connected, so no HTTP request reaches whatever listens there.
    curl_easy_setopt(h.get(), CURLOPT_CONNECT_ONLY, 1L);
    // Bypasses any proxy set in the environment, which could otherwise answer in place of the
    // local port.
    curl_easy_setopt(h.get(), CURLOPT_NOPROXY, "*");
    curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h.get(), CURLOPT_CONNECTTIMEOUT_MS, 250L);
    return curl_easy_perform(h.get()) == CURLE_OK;
}

QString port_taken_note(int port) {
    return fill(t("port_taken"), {{QStringLiteral("port"), QString::number(port)}});
}

// Looks up to five times with 150 ms between looks, so a port is reported as taken only after
// about 600 ms, while two free ports return at once. PORT is named first when both are busy.
int taken_local_port() {
    // A core we ended a moment ago may take a few milliseconds to let go of its ports.
    for (int attempt = 0; attempt < 5; ++attempt) {
        int taken = 0;
        if (_port_open(PORT))
            taken = PORT;
        else if (_port_open(HTTP_PORT))
            taken = HTTP_PORT;
        if (!taken) return 0;
        if (attempt == 4) return taken;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    return 0;
}

// The time-out applies to each hop afresh, not to the whole chain. A redirect without a target is
// judged by its own status and so fails.
bool probe_via_proxy(int proxy_port, double timeout_s) {
    std::string url = CHECK_URL;
    // Redirects are followed like a standard client: up to 10 addresses.
    for (int hop = 0; hop < 10; ++hop) {
        std::string location;
        long status = get_once(url, proxy_port, timeout_s, location);
        bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        if (!redirect || location.empty()) return status == 204 || status == 200;
        url = location;
    }
    return false;
}

bool _probe_tunnel() { return probe_via_proxy(HTTP_PORT, 6.0); }

QString _redact(const QString& line) {
    QString folded = fold_ws(line);
    if (folded.contains(QStringLiteral("://"))) return QStringLiteral("core note hidden");
    QString lower = folded.toLower();
    // The whole line is searched before it is shortened; otherwise a credential word could be cut
    // away while its value stayed visible.
    for (const char* word : {"password", "id=", "pbk", "publickey", "uuid"})
        if (lower.contains(QLatin1String(word))) return QStringLiteral("core note hidden");
    return last_chars(folded, 180);
}

namespace {
std::mutex& version_mu() {
    static auto* mu = new std::mutex();
    return *mu;
}
QMap<QString, QString>& version_cache() {
    static auto* cache = new QMap<QString, QString>();
    return *cache;
}

QString run_version(const QString& path) {
    Process::Options opts;
    opts.program = path.toStdString();
    opts.args = {"version"};
    opts.discard_stderr = true;
    std::string err;
    auto proc = Process::start(opts, err);
    if (!proc) return QStringLiteral("Xray");
    std::string out;
    // A separate thread drains the output: a core that filled the pipe would never exit, and
    // reading here would put the 8 s limit out of reach. The buffer is borrowed by reference, so
    // the thread must be joined before this function returns.
    std::thread reader([&out, proc] {
        char buf[4096];
        while (std::size_t n = proc->read_some(buf, sizeof(buf))) out.append(buf, n);
    });
    bool ended = proc->wait_for(8.0);
    if (!ended) proc->kill();
    // The kill comes before the join because the reader loops until the output ends.
    reader.join();
    if (!ended || proc->exit_code().value_or(-1) != 0) return QStringLiteral("Xray");
    QString text = decode_utf8(QByteArray(out.data(), static_cast<int>(out.size())));
    int nl = text.indexOf(QLatin1Char('\n'));
    // A core that prints nothing at all is taken as one that could not say its version.
    if (text.isEmpty()) return QStringLiteral("Xray");
    return trim_ws(nl < 0 ? text : text.left(nl));
}
}  // namespace

// The lock is not held while the core runs, so two first callers may both run it and the later
// result replaces the earlier one. The fallback "Xray" is cached like any other label, while an
// empty label is stored but leads to a new run next time.
QString _version_of(const QString& path) {
    {
        std::lock_guard<std::mutex> hold(version_mu());
        QString cached = version_cache().value(path);
        if (!cached.isEmpty()) return cached;
    }
    QString label = first_chars(run_version(path), 56);
    std::lock_guard<std::mutex> hold(version_mu());
    version_cache().insert(path, label);
    return label;
}

}  // namespace daza

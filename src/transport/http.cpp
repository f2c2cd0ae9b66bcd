#include "transport/http.h"

#include "base/text.h"
#include "lang/i18n.h"
#include "transport/constants.h"
#include "transport/errors.h"
#include "transport/http_internal.h"
#include "transport/reply.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace daza {

using namespace http_detail;

namespace http_detail {

std::atomic<bool> g_quitting{false};
std::mutex g_ca_mutex;
std::string g_test_ca;

void ensure_curl() {
    // On Windows main initialises libcurl before any thread starts, elsewhere loading it
    // does (curl_late.cpp); this covers programs that do neither.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string test_ca() {
    std::lock_guard<std::mutex> lock(g_ca_mutex);
    return g_test_ca;
}

void remove_header(HeaderRows& rows, const QString& name) {
    for (auto it = rows.begin(); it != rows.end();)
        it = it->first.compare(name, Qt::CaseInsensitive) == 0 ? rows.erase(it) : it + 1;
}

void put_header(HeaderRows& rows, const QString& name, const QString& value) {
    for (auto& row : rows) {
        if (row.first.compare(name, Qt::CaseInsensitive) == 0) {
            row = {name, value};
            return;
        }
    }
    rows.emplace_back(name, value);
}

// The defaults with the caller's headers merged over them (names compared without case).
long limit_ms(double seconds) {
    const double ms = seconds * 1000.0;
    return ms < 1.0 ? 1L : static_cast<long>(ms);
}

void set_connection_options(CURL* c, long connect_ms) {
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // Addresses also come from replies (subscriptions, covers, stations): never file:// and the like.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
    curl_easy_setopt(c, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
    // libcurl keeps its own copy of the path.
    const std::string ca = test_ca();
    if (!ca.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
}

HeaderRows merged(const QString& accept, const Headers& caller) {
    HeaderRows rows{{QStringLiteral("User-Agent"), UA()}, {QStringLiteral("Accept"), accept}};
    for (auto it = caller.cbegin(); it != caller.cend(); ++it) put_header(rows, it.key(), it.value());
    // The client itself writes the length of what it sends.
    remove_header(rows, QStringLiteral("Content-Length"));
    remove_header(rows, QStringLiteral("Transfer-Encoding"));
    return rows;
}

// The cap also goes to libcurl, which refuses an announced length above it before any of
// the body arrives.
void set_cap(CURL* c, Transfer& t, std::int64_t cap) {
    t.cap = cap;
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(cap));
}

// The time-out counts each wait for data, not the whole exchange: a long upload or
// download that keeps moving never times out, a stalled one does. Also ends the transfer
// when the program quits. True when the transfer must stop.
bool must_stop(Transfer& t) {
    if (g_quitting.load()) {
        t.quit = true;
        return true;
    }
    if (!t.connected) {
        // Until the connection stands, CONNECTTIMEOUT is the limit.
        curl_off_t pre = 0;
        long request_size = 0;
        curl_easy_getinfo(t.handle, CURLINFO_PRETRANSFER_TIME_T, &pre);
        curl_easy_getinfo(t.handle, CURLINFO_REQUEST_SIZE, &request_size);
        if (pre <= 0 && request_size <= 0) return false;
        t.touched();
    }
    curl_off_t up = 0;
    curl_off_t down = 0;
    curl_easy_getinfo(t.handle, CURLINFO_SIZE_UPLOAD_T, &up);
    curl_easy_getinfo(t.handle, CURLINFO_SIZE_DOWNLOAD_T, &down);
    if (up != t.sent || down != t.got) {
        t.sent = up;
        t.got = down;
        t.last = Clock::now();
    }
    if (Clock::now() - t.last > t.limit || (t.deadline && Clock::now() >= *t.deadline)) {
        t.timed_out = true;
        return true;
    }
    return false;
}

struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// Runs the transfer, looking at the watchdog at least every 50 ms (libcurl's own progress
// calls can be a second apart while nothing arrives).
CURLcode run_transfer(CURL* c, Transfer& t) {
    std::unique_ptr<CURLM, MultiDeleter> m(curl_multi_init());
    if (!m || curl_multi_add_handle(m.get(), c) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(m.get(), &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(m.get(), &queued))
                if (msg->msg == CURLMSG_DONE) result = msg->data.result;
            break;
        }
        if (must_stop(t)) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_multi_poll(m.get(), nullptr, 0, 50, nullptr);
    }
    curl_multi_remove_handle(m.get(), c);
    return result;
}

}  // namespace http_detail

namespace {

// What one request/reply exchange on one connection gave.
struct Exchange {
    CURLcode code = CURLE_OK;
    int status = 0;
    std::string body;
    std::string redirect_url;
    std::string error;
    bool timed_out = false;
    bool quit = false;
    bool too_big = false;
    bool sent = false;  // the request (its head at least) went out to the peer
};

size_t on_body(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->touched();
    if (!t->take(size * n)) return 0;  // any other count ends the transfer
    t->body.append(data, size * n);
    return size * n;
}

size_t on_header(char*, size_t size, size_t n, void* user) {
    static_cast<Transfer*>(user)->touched();
    return size * n;
}

Exchange perform_once(const std::string& method, const std::string& url, const std::string* body,
                      const HeaderRows& rows, double timeout,
                      std::optional<Clock::time_point> deadline = std::nullopt) {
    ensure_curl();
    Exchange ex;
    if (g_quitting.load()) {
        ex.code = CURLE_ABORTED_BY_CALLBACK;
        ex.quit = true;
        return ex;
    }
    std::unique_ptr<CURL, CurlDeleter> h(curl_easy_init());
    if (!h) throw std::runtime_error("cannot start a request");

    curl_slist* raw_list = nullptr;
    for (const auto& [name, value] : rows) {
        // "Name;" is how libcurl sends a header with an empty value ("Name:" would remove it).
        std::string line = value.isEmpty() ? name.toStdString() + ";" : name.toStdString() + ": " + value.toStdString();
        raw_list = curl_slist_append(raw_list, line.c_str());
    }
    // One connection per request, closed after the reply, nothing compressed, and no
    // 100-continue round trip before large bodies.
    for (const char* line : {"Accept-Encoding: identity", "Connection: close", "Expect:"})
        raw_list = curl_slist_append(raw_list, line);
    std::unique_ptr<curl_slist, ListDeleter> list(raw_list);

    Transfer t;
    t.handle = h.get();
    const long timeout_ms = limit_ms(timeout);
    t.limit = std::chrono::milliseconds(timeout_ms);
    t.deadline = deadline;
    char errbuf[CURL_ERROR_SIZE] = {0};

    CURL* c = h.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (method == "HEAD") curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    set_connection_options(c, timeout_ms);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
    set_cap(c, t, REPLY_BODY_MAX);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    if (body) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->data());
    }

    ex.code = run_transfer(c, t);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    ex.status = static_cast<int>(status);
    char* location = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) ex.redirect_url = location;
    ex.body = std::move(t.body);
    ex.timed_out = t.timed_out;
    ex.quit = t.quit;
    ex.too_big = t.too_big || ex.code == CURLE_FILESIZE_EXCEEDED;
    long request_size = 0;
    curl_easy_getinfo(c, CURLINFO_REQUEST_SIZE, &request_size);
    ex.sent = request_size > 0;
    ex.error = errbuf[0] ? errbuf : curl_easy_strerror(ex.code);
    return ex;
}

// Failures that are the address's or the reply's fault rather than the network's.
bool is_protocol_fault(CURLcode code) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_PARTIAL_FILE:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_BAD_FUNCTION_ARGUMENT:
        case CURLE_FAILED_INIT:
        case CURLE_NOT_BUILT_IN:
        case CURLE_UNKNOWN_OPTION:
        case CURLE_OUT_OF_MEMORY:
        case CURLE_WRITE_ERROR:
        case CURLE_FILESIZE_EXCEEDED:
            return true;
        default:
            return false;
    }
}

bool is_error_status(int status) { return status > 0 && (status < 200 || status > 299); }

// The final reply after our own redirect handling. body_read is false when an error
// reply's body could not be read.
struct Outcome {
    int status = 0;
    std::string body;
    bool body_read = true;
};

Outcome exchange(const QString& method, const QString& url, std::optional<std::string> body,
                 const QString& content_type, HeaderRows rows, double timeout,
                 std::optional<Clock::time_point> deadline = std::nullopt) {
    std::string cur_method = method.toStdString();
    std::string cur_url = url.toStdString();
    for (int redirects = 0;; ++redirects) {
        HeaderRows hop = rows;
        if (body) {
            remove_header(hop, QStringLiteral("Content-Type"));
            hop.emplace_back(QStringLiteral("Content-Type"), content_type);
        } else if (cur_method == "POST" || cur_method == "PUT" || cur_method == "PATCH") {
            // Without this, a server may wait for a body that never comes.
            hop.emplace_back(QStringLiteral("Content-Length"), QStringLiteral("0"));
        }
        Exchange ex = perform_once(cur_method, cur_url, body ? &*body : nullptr, hop, timeout, deadline);
        if (ex.code != CURLE_OK) {
            // An error reply whose body could not be read is still a reply.
            if (is_error_status(ex.status)) return {ex.status, {}, false};
            // Nothing of an oversized body is kept: the caller gets a failure, not a part.
            if (ex.too_big) throw ReplyTooBig(t("reply_too_big"));
            if (ex.quit || ex.timed_out || !is_protocol_fault(ex.code)) {
                // Once the request went out the peer may have acted on it: the caller must not
                // take the failure for a refusal (a second payment, say).
                if (ex.sent && !ex.quit) throw ReplyLost(t("net_down"));
                throw DazaError(t("net_down"));
            }
            throw ProtocolError(ex.error);
        }
        const int s = ex.status;
        const bool redirect = s == 301 || s == 302 || s == 303 || s == 307 || s == 308;
        if (redirect && !ex.redirect_url.empty() && redirects < MAX_REDIRECTS) {
            const bool plain_read = cur_method == "GET" || cur_method == "HEAD";
            if (s == 307 || s == 308) {
                // Repeating a POST elsewhere is the caller's decision: the status comes back.
                if (!plain_read) return {s, std::move(ex.body), true};
            } else if (cur_method == "POST") {
                cur_method = "GET";
                body.reset();
                remove_header(rows, QStringLiteral("Content-Type"));
            } else if (!plain_read) {
                return {s, std::move(ex.body), true};
            }
            cur_url = ex.redirect_url;
            continue;
        }
        return {s, std::move(ex.body), true};
    }
}

// The payload of a reply body: an object as is, an array under "items", anything else
// (empty, not UTF-8, not JSON, a scalar) no value.
std::optional<Json> _read_json(const std::string& body) {
    if (body.empty()) return std::nullopt;
    std::optional<Json> v = parse_strict(body);
    if (!v) return std::nullopt;
    if (v->is_object()) return v;
    if (v->is_array()) {
        Json wrapped = Json::object();
        wrapped["items"] = std::move(*v);
        return wrapped;
    }
    return std::nullopt;
}

}  // namespace

namespace {
std::atomic<double> g_request_total{0};

std::optional<Clock::time_point> deadline_after(double total) {
    if (total <= 0) return std::nullopt;
    return Clock::now() + std::chrono::milliseconds(std::max<long long>(1, static_cast<long long>(total * 1000.0)));
}
}  // namespace

double request_total(double timeout) {
    const double set = g_request_total.load();
    if (set > 0) return set;
    return std::max(REQUEST_TOTAL_SECONDS, 3 * timeout);
}

void set_request_total_for_tests(double seconds) { g_request_total.store(seconds); }

Reply request_json(const QString& method, const QString& url, const std::optional<Json>& body,
                   const Headers& headers, double timeout, bool drop_auth) {
    HeaderRows rows = merged(QStringLiteral("application/json"), headers);
    std::optional<std::string> bytes;
    if (body) bytes = dump_line(*body, true);
    Outcome out = exchange(method, url, std::move(bytes), QStringLiteral("application/json"), rows, timeout,
                           deadline_after(request_total(timeout)));
    Reply reply;
    reply.status = out.status;
    if (out.body_read) reply.payload = _read_json(out.body);
    if (drop_auth) _maybe_drop(reply.status, url, body, reply.payload);
    return reply;
}

namespace {
std::atomic<double> g_public_total{0};
}  // namespace

double public_total() {
    const double set = g_public_total.load();
    return set > 0 ? set : PUBLIC_TOTAL_SECONDS;
}

void set_public_total_for_tests(double seconds) { g_public_total.store(seconds); }

TextReply request_text(const QString& method, const QString& url, const std::optional<Json>& body,
                       const Headers& headers, double timeout) {
    return request_text_within(method, url, body, headers, timeout, request_total(timeout));
}

TextReply request_text_within(const QString& method, const QString& url, const std::optional<Json>& body,
                              const Headers& headers, double timeout, double total) {
    HeaderRows rows = merged(QStringLiteral("application/json, text/plain, */*"), headers);
    std::optional<std::string> bytes;
    if (body) bytes = dump_line(*body, true);
    Outcome out = exchange(method, url, std::move(bytes), QStringLiteral("application/json"), rows, timeout,
                           deadline_after(total));
    TextReply reply;
    reply.status = out.status;
    // Not QString::fromUtf8: it drops a leading byte-order mark and replaces a cut-off
    // sequence byte by byte.
    if (out.body_read) reply.text = decode_utf8(QByteArray::fromStdString(out.body));
    return reply;
}

Reply _post_raw(const QString& url, const QByteArray& body, const QString& content_type, double timeout,
                const std::optional<QString>& token) {
    // Callers cannot add headers to an upload.
    HeaderRows rows{{QStringLiteral("User-Agent"), UA()},
                    {QStringLiteral("Accept"), QStringLiteral("application/json")}};
    Outcome out = exchange(QStringLiteral("POST"), url, body.toStdString(), content_type, rows, timeout);
    Reply reply;
    reply.status = out.status;
    if (out.body_read) reply.payload = _read_json(out.body);
    // An upload counts as a request that carried a sign-in token: the one named, or some token.
    _maybe_drop(reply.status, url, Json{{"key", token ? ss(*token) : std::string("1")}}, reply.payload);
    return reply;
}

QString _safe_name(const QString& name) {
    QString out;
    out.reserve(name.size());
    for (QChar ch : name) {
        const char16_t u = ch.unicode();
        out += (u == u'\r' || u == u'\n' || u == u'"' || u == u'\\' || u == u'/') ? QChar(u'_') : ch;
    }
    out = first_chars(out, 80);
    return out.isEmpty() ? QStringLiteral("file.bin") : out;
}

void load_transport() {
    // The first call into libcurl loads it (outside Windows, curl_late.cpp) and initialises it.
    curl_easy_cleanup(curl_easy_init());
}

void set_transport_quitting(bool quitting) { g_quitting.store(quitting); }
bool transport_quitting() { return g_quitting.load(); }

void set_test_ca_file(const QString& pem_path) {
    std::lock_guard<std::mutex> lock(g_ca_mutex);
    g_test_ca = pem_path.toStdString();
}

}  // namespace daza

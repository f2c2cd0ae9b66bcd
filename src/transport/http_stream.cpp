/*
 * Runs one HTTP GET through libcurl and hands the body to the caller piece by piece instead of
 * collecting it. request_stream sets up the handle and a Stream on its own stack, and libcurl
 * passes that Stream to on_stream_header and on_stream_body during the transfer. The reply head
 * goes to on_head just before the first piece, or after a successful transfer that had no body.
 * Transport failures come back as a StreamEnd with a kind and a detail, while an exception from a
 * callback is thrown on to the caller.
 */
#include "transport/http.h"
#include "transport/http_internal.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace daza {

using namespace http_detail;

namespace {

// Callback state of a streamed exchange.
struct Stream {
    Transfer t;
    // Both point at functions request_stream was given by reference, so a Stream must not outlive
    // that call.
    const std::function<void(const StreamHead&)>* on_head = nullptr;
    const std::function<void(const char*, std::size_t)>* on_piece = nullptr;
    std::string content_length;  // of the latest reply head (redirect heads reset it)
    bool head_given = false;
    // An exception from on_head or on_piece waits here, because it must not unwind through
    // libcurl's C frames.
    std::exception_ptr failure;

    void give_head() {
        // The flag goes up before on_head runs, so a head whose callback throws still counts as
        // given.
        head_given = true;
        long status = 0;
        curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &status);
        StreamHead head;
        head.status = static_cast<int>(status);
        head.content_length = QString::fromStdString(content_length);
        (*on_head)(head);
    }
};

size_t on_stream_header(char* data, size_t size, size_t n, void* user) {
    auto* s = static_cast<Stream*>(user);
    s->t.touched();
    std::string_view line(data, size * n);
    // A 302 with length 154 followed by a 200 that states no length leaves this empty, not 154.
    if (line.substr(0, 5) == "HTTP/") s->content_length.clear();
    const std::string_view name = "content-length:";
    if (line.size() >= name.size()) {
        bool same = true;
        // Header names ignore case; the name above is already lower case, so only the received
        // side is folded. "Content-Length: 42" with its line end is stored as "42".
        for (size_t i = 0; i < name.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(line[i])) == name[i];
        if (same) {
            std::string_view v = line.substr(name.size());
            while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
            while (!v.empty() && (v.back() == '\r' || v.back() == '\n' || v.back() == ' ' || v.back() == '\t'))
                v.remove_suffix(1);
            s->content_length = std::string(v);
        }
    }
    return size * n;
}

size_t on_stream_body(char* data, size_t size, size_t n, void* user) {
    auto* s = static_cast<Stream*>(user);
    s->t.touched();
    if (!s->t.take(size * n)) return 0;
    try {
        // Headers arrive before the body, so the status and content_length are settled by the
        // first piece.
        if (!s->head_given) s->give_head();
        (*s->on_piece)(data, size * n);
    } catch (...) {
        s->failure = std::current_exception();
        return 0;  // any other count ends the transfer
    }
    return size * n;
}

QString stream_kind(CURLcode code, const Transfer& t) {
    // The flags are asked before the code: a transfer stopped from a callback ends with a general
    // code such as CURLE_WRITE_ERROR, which alone would come out as "network".
    if (t.quit) return QStringLiteral("quit");
    if (t.too_big || code == CURLE_FILESIZE_EXCEEDED) return QStringLiteral("too big");
    if (t.timed_out || code == CURLE_OPERATION_TIMEDOUT) return QStringLiteral("time-out");
    switch (code) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return QStringLiteral("refused");
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            return QStringLiteral("cut short");
        default:
            return QStringLiteral("network");
    }
}

}  // namespace

StreamEnd request_stream(const QString& url, const Headers& headers, double timeout,
                         const std::function<void(const StreamHead&)>& on_head,
                         const std::function<void(const char*, std::size_t)>& on_piece, std::int64_t limit,
                         double total) {
    ensure_curl();
    StreamEnd end;
    if (g_quitting.load()) {
        end.kind = QStringLiteral("quit");
        return end;
    }
    std::unique_ptr<CURL, CurlDeleter> h(curl_easy_init());
    if (!h) throw std::runtime_error("cannot start a request");
    CURL* c = h.get();

    HeaderRows rows = merged(QStringLiteral("*/*"), headers);
    curl_slist* raw_list = nullptr;
    for (const auto& [name, value] : rows) {
        // For libcurl "Name;" sends a header with an empty value, whereas "Name:" with nothing
        // after it would send no such header.
        std::string line = value.isEmpty() ? name.toStdString() + ";" : name.toStdString() + ": " + value.toStdString();
        raw_list = curl_slist_append(raw_list, line.c_str());
    }
    // An identity body is not compressed, so the length told to on_head counts the same bytes that
    // on_piece receives.
    for (const char* line : {"Accept-Encoding: identity", "Connection: close"})
        raw_list = curl_slist_append(raw_list, line);
    // CURLOPT_HTTPHEADER keeps the pointer and copies nothing, so this owner has to live until the
    // transfer is over.
    std::unique_ptr<curl_slist, ListDeleter> list(raw_list);

    Stream s;
    s.t.handle = c;
    s.on_head = &on_head;
    s.on_piece = &on_piece;
    const long timeout_ms = limit_ms(timeout);
    s.t.limit = std::chrono::milliseconds(timeout_ms);
    // A total of 2.5 gives 2500 ms, and 0.0004 would truncate to 0 and is raised to 1 ms. Zero or
    // less sets no deadline here.
    if (total > 0)
        s.t.deadline = Clock::now() + std::chrono::milliseconds(std::max<long long>(1, static_cast<long long>(total * 1000.0)));
    // libcurl may fail without writing a text; the zeroed first byte then selects
    // curl_easy_strerror below.
    char errbuf[CURL_ERROR_SIZE] = {0};

    const std::string u = url.toStdString();
    curl_easy_setopt(c, CURLOPT_URL, u.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    set_connection_options(c, timeout_ms);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(MAX_REDIRECTS));
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 65536L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
    set_cap(c, s.t, limit);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_stream_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &s);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_stream_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &s);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);

    const CURLcode code = run_transfer(c, s.t);
    // This comes before the code is looked at: a callback that threw also made the transfer fail,
    // and its own exception would otherwise be lost behind a network kind.
    if (s.failure) std::rethrow_exception(s.failure);
    if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL)
        throw std::invalid_argument(errbuf[0] ? errbuf : curl_easy_strerror(code));
    if (code != CURLE_OK) {
        end.kind = stream_kind(code, s.t);
        end.detail = QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(code));
        return end;
    }
    // A reply without a body still has a head.
    if (!s.head_given) s.give_head();
    end.ok = true;
    return end;
}

}  // namespace daza

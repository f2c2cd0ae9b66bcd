#include "standin.h"

#include "routes.h"
#include "tls.h"

#include <httplib.h>

#include <QFile>
#include <QSaveFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <thread>

namespace daza::standin {

namespace {

// Bounds a single wait on a peer, not a whole request: a client that keeps sending or taking bytes
// may stay connected much longer than five seconds.
constexpr int IO_TIMEOUT_MS = 5000;
// A stall nobody released still ends, so a forgotten one cannot hang a test run.
constexpr auto STALL_CAP = std::chrono::seconds(60);

// Header names compare without regard to case. The casts to unsigned char matter, because
// std::tolower is undefined for a negative char, which a byte above 127 can be.
bool same_name(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Turns %XX into its byte and leaves everything else alone: "a%2Fb" gives "a/b", while a cut-off
// "a%2" or a malformed "%zz" stays as it is. A plus sign is not turned into a space.
std::string percent_decoded(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // The bound on i + 2 keeps both hex digits inside the string, so std::stoi below is given
        // exactly two valid digits and cannot throw.
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Splits at slashes after dropping one leading slash: "/api/phone/awg" gives three segments. Empty
// segments are kept, so "/a/" gives "a" and "" and does not match a route for "/a". The result has
// at least one entry, since "/" and "" both give a single empty segment. Patterns and request
// paths both go through here, which is what makes their segment counts comparable.
std::vector<std::string> split_path(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    if (!path.empty() && path[0] == '/') start = 1;
    while (true) {
        size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

// Needed where deliver() writes the status line by hand. A status outside the table, such as 429,
// gets the neutral word "Status"; clients go by the number.
std::string reason_of(int status) {
    static const std::map<int, const char*> reasons = {
        {200, "OK"}, {201, "Created"}, {204, "No Content"}, {301, "Moved Permanently"}, {302, "Found"},
        {303, "See Other"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"}, {400, "Bad Request"},
        {401, "Unauthorized"}, {403, "Forbidden"}, {404, "Not Found"}, {413, "Payload Too Large"},
        {500, "Internal Server Error"}, {502, "Bad Gateway"}, {503, "Service Unavailable"}};
    auto it = reasons.find(status);
    return it == reasons.end() ? "Status" : it->second;
}

// One accepted connection: reads through a buffer and keeps every byte it read, so the
// request can be handed to tests exactly as it arrived. Plain or TLS.
class ConnStream : public httplib::Stream {
public:
    // Borrows both handles: process_and_close_socket frees the SSL object and closes the
    // descriptor, and must do so after this stream is gone. A null ssl means plain HTTP.
    ConnStream(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}

    // Looks in three places, nearest first: bytes already buffered here, bytes OpenSSL has
    // decrypted but not handed over, and then the socket. Polling alone would miss the first two
    // and could wait the full timeout with data at hand.
    bool is_readable() const override {
        if (pos_ < buf_.size()) return true;
        if (ssl_ && SSL_pending(ssl_) > 0) return true;
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, IO_TIMEOUT_MS) > 0;
    }
    bool is_writable() const override {
        pollfd p{fd_, POLLOUT, 0};
        return ::poll(&p, 1, IO_TIMEOUT_MS) > 0;
    }

    // Refills the buffer when it is used up, then hands out at most size bytes of it. Since a
    // refill takes up to 16384 bytes, `recorded` can run ahead of what the library has consumed
    // and may already hold the start of the body once the headers are parsed. Returns 0 at the end
    // of the stream and -1 on failure or timeout.
    ssize_t read(char* ptr, size_t size) override {
        if (pos_ >= buf_.size()) {
            char tmp[16384];
            ssize_t n = fill(tmp, sizeof tmp);
            if (n <= 0) return n < 0 ? -1 : 0;
            buf_.assign(tmp, static_cast<size_t>(n));
            pos_ = 0;
            recorded.append(tmp, static_cast<size_t>(n));
        }
        size_t n = std::min(size, buf_.size() - pos_);
        std::copy_n(buf_.data() + pos_, n, ptr);
        pos_ += n;
        return static_cast<ssize_t>(n);
    }

    // Reads the next piece from the peer straight into `recorded` (what the buffer
    // still held is already there). False at the end of the stream or on failure.
    bool pull() {
        char tmp[16384];
        ssize_t n = fill(tmp, sizeof tmp);
        if (n <= 0) return false;
        // Marks the buffered bytes as consumed, because they are in `recorded` already and the new
        // piece bypasses the buffer. A read() after this goes to the peer and does not hand out
        // older bytes again.
        pos_ = buf_.size();
        recorded.append(tmp, static_cast<size_t>(n));
        return true;
    }

    ssize_t write(const char* ptr, size_t size) override {
        // Claims full success, so the library finishes the exchange in its normal way while
        // nothing more reaches the client.
        if (muted) return static_cast<ssize_t>(size);
        return send_all(ptr, size) ? static_cast<ssize_t>(size) : -1;
    }

    // Loops because one call may take just part of the data. Returns false as soon as the peer is
    // gone or accepts nothing within the timeout, which is what ends the open-ended replies in
    // deliver(). It ignores `muted`, so hand-written replies must come through here and not
    // through write().
    bool send_all(const char* ptr, size_t size) {
        size_t done = 0;
        while (done < size) {
            ssize_t n;
            if (ssl_) {
                n = SSL_write(ssl_, ptr + done, static_cast<int>(size - done));
            } else {
                if (!is_writable()) return false;
                // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE.
                // SSL_write takes no such flag, so TLS connections depend on start() ignoring the
                // signal.
                n = ::send(fd_, ptr + done, size - done, MSG_NOSIGNAL);
            }
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(false, ip, port); }
    socket_t socket() const override { return fd_; }

    // The raw bytes received so far, after TLS decryption: request line, headers, and body with
    // any chunk framing still in it. take_request() parses this instead of relying on the
    // library's view of the request.
    std::string recorded;
    // Set once a reply was written by hand: what the server would still write is dropped.
    bool muted = false;

private:
    // The one place that reads from the peer, shared by read() and pull(). Returns the byte count,
    // 0 when the peer closed in an orderly way, and -1 for an error or a timeout.
    ssize_t fill(char* tmp, size_t size) {
        if (ssl_) {
            // Decrypted bytes waiting inside OpenSSL do not make the descriptor readable, so the
            // poll is skipped when there are some.
            if (SSL_pending(ssl_) <= 0) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, IO_TIMEOUT_MS) <= 0) return -1;
            }
            int n = SSL_read(ssl_, tmp, static_cast<int>(size));
            return n > 0 ? n : (SSL_get_error(ssl_, n) == SSL_ERROR_ZERO_RETURN ? 0 : -1);
        }
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, IO_TIMEOUT_MS) <= 0) return -1;
        return ::recv(fd_, tmp, size, 0);
    }

    void address_of(bool remote, std::string& ip, int& port) const {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        int rc = remote ? getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &len)
                        : getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        if (rc != 0 || addr.ss_family != AF_INET) return;
        auto* in = reinterpret_cast<sockaddr_in*>(&addr);
        char buf[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf);
        ip = buf;
        port = ntohs(in->sin_port);
    }

    int fd_;
    SSL* ssl_;
    std::string buf_;
    size_t pos_ = 0;
};

// The connection the current worker thread is serving (one request per connection).
thread_local ConnStream* t_conn = nullptr;

struct Route {
    std::string method;
    std::vector<std::string> segments;
    // How many segments are fixed text and not a {name}. answer_for() uses it to prefer the more
    // specific of several matching routes.
    int literals = 0;
    RouteHandler handler;
};

}  // namespace

struct StandIn::Impl {
    class Server : public httplib::Server {
    public:
        explicit Server(SSL_CTX* tls) : tls_(tls) {}

    private:
        // Our own connection handling: one request per connection, every byte kept.
        bool process_and_close_socket(socket_t sock) override {
            SSL* ssl = nullptr;
            if (tls_) {
                ssl = SSL_new(tls_);
                SSL_set_fd(ssl, sock);
                // Set before the handshake, because SSL_accept blocks on the socket and a client
                // that connects and says nothing would otherwise tie up this worker.
                timeval tv{IO_TIMEOUT_MS / 1000, 0};
                setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
                setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
                if (SSL_accept(ssl) != 1) {
                    SSL_free(ssl);
                    ::shutdown(sock, SHUT_RDWR);
                    ::close(sock);
                    return false;
                }
            }
            bool ok = false;
            {
                // The inner scope ends the stream before the SSL object it borrows is freed, and
                // t_conn is cleared before the stream goes, so no later connection on this thread
                // can see a dead one.
                ConnStream stream(sock, ssl);
                t_conn = &stream;
                bool closed = false;
                // The `true` asks the library to close after this exchange. Without it a second
                // request on the connection would be appended to the same `recorded` bytes, and
                // take_request() would read the first one again.
                ok = process_request(stream, true, closed, nullptr);
                t_conn = nullptr;
            }
            if (ssl) {
                SSL_shutdown(ssl);
                SSL_free(ssl);
            }
            ::shutdown(sock, SHUT_RDWR);
            ::close(sock);
            return ok;
        }

        SSL_CTX* tls_;
    };

    Options options;
    std::shared_ptr<TestAuthority> authority;
    SSL_CTX* tls = nullptr;
    std::unique_ptr<Server> server;
    std::thread listener;
    int port = 0;
    bool running = false;

    // Guards the request log, both script maps, the stop flag and the hold and release counters.
    // It is let go before a route handler runs, so handlers may call back into the StandIn.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<Received> received;
    std::map<std::string, Answer> scripts;
    // Answers used up in the order they were queued, ahead of any standing script for the same
    // path.
    std::map<std::string, std::deque<Answer>> once;
    // Not covered by the mutex: answer_for() walks it and keeps a pointer into it while the
    // handler runs, so adding a route during a request could move the entries under it.
    std::vector<Route> routes;
    bool stopping = false;
    // Counts release_stalls() calls. A waiter remembers the value it started with and leaves when
    // it changes, so a release made before the wait began does not end it.
    unsigned release_gen = 0;
    // Paths whose replies wait (hold): how many more to hold (-1: every one), the count of
    // releases so far, and how many wait now.
    std::map<std::string, int> holds;
    std::map<std::string, unsigned> releases;
    std::map<std::string, int> held_now;

    // Locked through its own mutex, by route handlers and by the two state file methods.
    // std::mutex is not recursive, so do not call keep_state() while holding it.
    DemoState state;
    // The state file: the text last written (or read), so unchanged state is not rewritten.
    std::mutex state_file_mutex;
    std::string state_written;
    bool state_file_failed = false;

    void restore_state();
    bool keep_state();

    // Waits until the server stops or stalls are released.
    void wait_stall() {
        std::unique_lock<std::mutex> lock(mutex);
        unsigned gen = release_gen;
        changed.wait_for(lock, STALL_CAP, [&] { return stopping || release_gen != gen; });
    }
    // A reply to a held path waits for its release.
    void wait_held(const std::string& path) {
        std::unique_lock<std::mutex> lock(mutex);
        auto it = holds.find(path);
        if (it == holds.end() || it->second == 0) return;
        if (it->second > 0) --it->second;
        const unsigned gen = releases[path];
        ++held_now[path];
        changed.notify_all();
        changed.wait_for(lock, STALL_CAP, [&] { return stopping || releases[path] != gen; });
        --held_now[path];
    }
    // A sleep that stop() can cut short. It returns nothing, so callers that loop must check
    // `stopping` themselves.
    void wait_delay(std::chrono::milliseconds d) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, d, [&] { return stopping; });
    }

    void handle(const httplib::Request& hreq, httplib::Response& res, const httplib::ContentReader* reader);
    Received take_request(const httplib::Request& hreq, const httplib::ContentReader* reader);
    Answer answer_for(const Received& req, StandIn& self);
    void deliver(const Answer& a, httplib::Response& res);

    StandIn* self = nullptr;
};

// Rebuilds the request from the recorded bytes, which keeps header order, spelling and repeats as
// sent. It first makes sure that the whole body has arrived, then parses the head, then splits the
// target into path and query.
Received StandIn::Impl::take_request(const httplib::Request& hreq, const httplib::ContentReader* reader) {
    ConnStream* conn = t_conn;
    Received r;
    std::string chunked_body;
    size_t length = 0;
    bool has_length = hreq.has_header("Content-Length");
    if (has_length)
        length = static_cast<size_t>(std::strtoull(hreq.get_header_value("Content-Length").c_str(), nullptr, 10));
    if (reader && conn) {
        if (has_length) {
            // The body is read here, untouched, instead of through the form parser.
            const std::string& rec = conn->recorded;
            const size_t head_end = rec.find("\r\n\r\n");
            if (head_end != std::string::npos)
                while (rec.size() - (head_end + 4) < length && conn->pull()) {
                }
        } else if (lower(hreq.get_header_value("Transfer-Encoding")).find("chunked") != std::string::npos &&
                   !hreq.is_multipart_form_data()) {
            (*reader)([&](const char* data, size_t n) {
                chunked_body.append(data, n);
                return true;
            });
        }
    }
    if (conn) {
        const std::string& rec = conn->recorded;
        size_t head_end = rec.find("\r\n\r\n");
        std::string head = rec.substr(0, head_end);
        size_t line_end = head.find("\r\n");
        std::string request_line = head.substr(0, line_end);
        // Takes the target between the first and the last space. For "GET /a?x=1 HTTP/1.1" these
        // are at 3 and 10, so six characters from position 4 give "/a?x=1"; the end of this method
        // splits that into "/a" and "x=1". Taking the last space keeps a target that itself
        // contains spaces in one piece.
        size_t sp1 = request_line.find(' ');
        size_t sp2 = request_line.rfind(' ');
        r.method = request_line.substr(0, sp1);
        if (sp1 != std::string::npos && sp2 > sp1) r.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
        size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
        while (pos < head.size()) {
            size_t next = head.find("\r\n", pos);
            std::string line = head.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
            size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string value = line.substr(colon + 1);
                // Strips blanks before the value but keeps those after it, so a test sees trailing
                // blanks that the client sent.
                size_t a = value.find_first_not_of(" \t");
                value = a == std::string::npos ? std::string() : value.substr(a);
                r.headers.emplace_back(line.substr(0, colon), value);
            }
            if (next == std::string::npos) break;
            pos = next + 2;
        }
        // Cutting at the declared length drops extra bytes that arrived behind the body.
        if (has_length && head_end != std::string::npos) r.body = rec.substr(head_end + 4, length);
        else r.body = chunked_body.empty() ? hreq.body : chunked_body;
    } else {
        r.method = hreq.method;
        r.target = hreq.target;
        for (const auto& [k, v] : hreq.headers) r.headers.emplace_back(k, v);
        r.body = hreq.body;
    }
    size_t q = r.target.find('?');
    r.path = r.target.substr(0, q);
    if (q != std::string::npos) r.query = r.target.substr(q + 1);
    return r;
}

// Chooses the reply. Scripts match on the path alone, whatever the method or query, and return
// before any handler runs, so a scripted request leaves the demo state and its file untouched.
Answer StandIn::Impl::answer_for(const Received& req, StandIn& owner) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto q = once.find(req.path);
        if (q != once.end() && !q->second.empty()) {
            Answer a = q->second.front();
            q->second.pop_front();
            return a;
        }
        auto s = scripts.find(req.path);
        if (s != scripts.end()) return s->second;
    }
    const std::vector<std::string> segs = split_path(req.path);
    const Route* best = nullptr;
    std::map<std::string, std::string> best_params;
    for (const Route& route : routes) {
        // An empty method on a route accepts every method.
        if (!route.method.empty() && route.method != req.method) continue;
        if (route.segments.size() != segs.size()) continue;
        std::map<std::string, std::string> params;
        bool match = true;
        for (size_t i = 0; i < segs.size() && match; ++i) {
            const std::string& p = route.segments[i];
            // A {name} segment takes whatever stands in its place, decoded, while fixed segments
            // are compared undecoded. Splitting came before decoding, so a %2F inside a parameter
            // does not create another segment.
            if (p.size() >= 2 && p.front() == '{' && p.back() == '}')
                params[p.substr(1, p.size() - 2)] = percent_decoded(segs[i]);
            else
                match = p == segs[i];
        }
        // More fixed segments win: for "/a/b", the pattern "/a/b" with two beats "/a/{id}" with
        // one, whichever was added first. The strict comparison means that on a tie the route
        // registered earlier stays.
        if (match && (!best || route.literals > best->literals)) {
            best = &route;
            best_params = std::move(params);
        }
    }
    if (!best) return Answer::json(404, {{"detail", "Not found"}});

    std::optional<Json> body;
    Identity id;
    // The identity fields come from either kind of body, but the parsed body is passed on just for
    // a JSON object. With a form, Call::field() therefore returns its fallback, and a handler that
    // wants form values must call multipart_fields().
    if (lower(req.header("Content-Type")).rfind("multipart/form-data", 0) == 0) {
        auto fields = multipart_fields(req);
        id.mark = fields["mark"];
        id.mid = fields["mid"];
        id.client = fields["client"];
        id.key = fields["key"];
    } else if (auto j = req.json(); j && j->is_object()) {
        body = std::move(j);
        id.mark = str_of(*body, "mark");
        id.mid = str_of(*body, "mid");
        id.client = str_of(*body, "client");
        id.key = str_of(*body, "key");
    }
    Call call{req, std::move(best_params), std::move(body), id, state, owner};
    Answer answer;
    // An exception from a handler becomes a 500 with its message, so the failing test can show the
    // cause and the server carries on.
    try {
        answer = best->handler(call);
    } catch (const std::exception& e) {
        answer = Answer::json(500, {{"detail", std::string("stand-in route failed: ") + e.what()}});
    }
    // Runs after the handler has returned, so a lock it held on the state in a local guard is free
    // again; keep_state() takes that same lock. It also runs after a handler threw, which saves
    // whatever had changed by then.
    keep_state();
    return answer;
}

namespace {

// The state file's text: indented, UTF-8 as is (a text that is not UTF-8 is written with
// replacement characters rather than not at all).
std::string state_text(const Json& record) {
    try {
        return record.dump(1);
    } catch (const Json::type_error&) {
        return record.dump(1, ' ', false, Json::error_handler_t::replace);
    }
}

}  // namespace

// Called from the constructor after the demo data is seeded. A missing file is normal and leaves
// that data in place; a file that exists but cannot be opened, parsed or accepted is moved aside.
void StandIn::Impl::restore_state() {
    const QString path = QString::fromStdString(options.state_file);
    QFile f(path);
    if (!f.exists()) return;
    std::optional<Json> record;
    if (f.open(QIODevice::ReadOnly)) record = parse_strict(f.readAll().toStdString());
    f.close();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (record && state.from_json(*record)) {
        // Stores our own rendering of the state and not the file's text, because keep_state()
        // compares against that rendering. A file that merely has other spacing is then not
        // rewritten until something changes.
        state_written = state_text(state.to_json());
        return;
    }
    // Not ours to read: kept aside for a look, and the demo data starts afresh.
    const QString aside = path + QStringLiteral(".bad");
    // QFile::rename does not replace an existing file, so an older .bad copy has to go first.
    QFile::remove(aside);
    QFile::rename(path, aside);
    std::fprintf(stderr, "daza_standin: %s could not be read; kept as %s, starting from the demo data\n",
                 options.state_file.c_str(), aside.toStdString().c_str());
}

// Returns true when the file is up to date or none is configured, false when writing failed. The
// lock order is the file mutex first, then the state's, and the state's is let go before the disk
// is touched so that handlers need not wait for the write.
bool StandIn::Impl::keep_state() {
    if (options.state_file.empty()) return true;
    // One writer at a time, and the copy taken inside: an older state never lands last.
    std::lock_guard<std::mutex> writing(state_file_mutex);
    std::string text;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        text = state_text(state.to_json());
    }
    if (text == state_written) return true;
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failure part way
    // leaves the previous state file whole. The permissions are narrowed before any content is
    // written.
    QSaveFile f(QString::fromStdString(options.state_file));
    const bool ok = f.open(QIODevice::WriteOnly) &&
                    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                    f.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) &&
                    f.commit();
    if (!ok) {
        // Reports the first failure of a row and then keeps quiet until a write succeeds.
        // `state_written` stays unchanged on failure, so the next call tries again even if the
        // state has not changed since.
        if (!state_file_failed)
            std::fprintf(stderr, "daza_standin: cannot write %s: %s\n", options.state_file.c_str(),
                         f.errorString().toStdString().c_str());
        state_file_failed = true;
        return false;
    }
    state_file_failed = false;
    state_written = std::move(text);
    return true;
}

// The checks run in a fixed order and the first that applies wins, after the common delay: raw
// bytes, drop, stall, endless, trickle, then a partial or dripped body. Those branches write to
// the connection themselves and must set `muted` before returning, or the library would add a
// second reply behind theirs. An ordinary answer falls through to the end and is written by the
// library.
void StandIn::Impl::deliver(const Answer& a, httplib::Response& res) {
    ConnStream* conn = t_conn;
    if (a.delay.count() > 0) wait_delay(a.delay);
    if (conn && !a.raw.empty()) {
        conn->send_all(a.raw.data(), a.raw.size());
        conn->muted = true;
        return;
    }
    if (conn && a.close_without_reply) {
        conn->muted = true;
        return;
    }
    if (conn && a.stall_before_reply) {
        wait_stall();
        conn->muted = true;
        return;
    }
    if (conn && a.endless) {
        std::string head = "HTTP/1.1 " + std::to_string(a.status) + " " + reason_of(a.status) + "\r\n";
        if (!a.content_type.empty()) head += "Content-Type: " + a.content_type + "\r\n";
        for (const auto& [k, v] : a.headers) head += k + ": " + v + "\r\n";
        head += "Connection: close\r\n\r\n";
        // An empty body is replaced by 65536 spaces; sending an empty piece would succeed without
        // touching the socket, and the loop would spin without noticing that the client has gone.
        const std::string piece = a.body.empty() ? std::string(65536, ' ') : a.body;
        bool going = conn->send_all(head.data(), head.size());
        while (going) {
            {
                // The lock is held for the check alone, since send_all() may block for seconds and
                // would otherwise stall every other user of the mutex.
                std::lock_guard<std::mutex> lock(mutex);
                if (stopping) break;
            }
            going = conn->send_all(piece.data(), piece.size());
        }
        conn->muted = true;
        return;
    }
    // Sends one byte per interval and gives no Content-Length. After the body it goes on with
    // spaces, so the reply ends when the client gives up or the server stops, not when the text is
    // complete.
    if (conn && a.trickle.count() > 0) {
        std::string head = "HTTP/1.1 " + std::to_string(a.status) + " " + reason_of(a.status) + "\r\n";
        if (!a.content_type.empty()) head += "Content-Type: " + a.content_type + "\r\n";
        for (const auto& [k, v] : a.headers) head += k + ": " + v + "\r\n";
        head += "Connection: close\r\n\r\n";
        bool going = conn->send_all(head.data(), head.size());
        for (size_t at = 0; going; ++at) {
            wait_delay(a.trickle);
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (stopping) break;
            }
            const char byte = at < a.body.size() ? a.body[at] : ' ';
            going = conn->send_all(&byte, 1);
        }
        conn->muted = true;
        return;
    }
    if (conn && (a.stall_after_bytes >= 0 || a.drip.count() > 0)) {
        std::string head = "HTTP/1.1 " + std::to_string(a.status) + " " + reason_of(a.status) + "\r\n";
        if (!a.content_type.empty()) head += "Content-Type: " + a.content_type + "\r\n";
        for (const auto& [k, v] : a.headers) head += k + ": " + v + "\r\n";
        // Promises the full body length even if the reply then stalls, so the client knows that
        // more is due and keeps waiting. A stall point beyond the end of the body just sends all
        // of it.
        head += "Content-Length: " + std::to_string(a.body.size()) + "\r\nConnection: close\r\n\r\n";
        if (a.stall_after_bytes >= 0) {
            head += a.body.substr(0, static_cast<size_t>(a.stall_after_bytes));
            conn->send_all(head.data(), head.size());
            wait_stall();
        } else {
            conn->send_all(head.data(), head.size());
            // Makes at most eight pieces: 100 bytes give a piece size of 13, so seven full pieces
            // and one of 9. The added 1 keeps the step above zero for bodies under eight bytes,
            // where the loop would never advance.
            const size_t piece = a.body.size() / 8 + 1;
            for (size_t at = 0; at < a.body.size(); at += piece) {
                wait_delay(a.drip);
                if (!conn->send_all(a.body.data() + at, std::min(piece, a.body.size() - at))) break;
            }
        }
        conn->muted = true;
        return;
    }
    res.status = a.status;
    for (const auto& [k, v] : a.headers) res.set_header(k, v);
    if (!a.content_type.empty()) res.set_header("Content-Type", a.content_type);
    res.body = a.body;
}

// The request is logged before it is answered, so a test woken by wait_received() may run before
// the handler has done its work. The handler then runs before the hold, so a held request has
// already changed and saved the state; what is held back is the reply alone.
void StandIn::Impl::handle(const httplib::Request& hreq, httplib::Response& res, const httplib::ContentReader* reader) {
    Received req = take_request(hreq, reader);
    {
        std::lock_guard<std::mutex> lock(mutex);
        received.push_back(req);
    }
    changed.notify_all();
    const Answer answer = answer_for(req, *self);
    wait_held(req.path);
    deliver(answer, res);
}

// ---- Received, Answer, Call ----

std::string Received::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (same_name(k, name)) return v;
    return {};
}
bool Received::has_header(const std::string& name) const { return header_count(name) > 0; }
int Received::header_count(const std::string& name) const {
    int n = 0;
    for (const auto& h : headers)
        if (same_name(h.first, name)) ++n;
    return n;
}
std::optional<Json> Received::json() const { return parse_strict(body); }

Answer Answer::json(int status, const Json& value) {
    Answer a;
    a.status = status;
    a.body = dump_line(value, false);
    a.content_type = "application/json";
    return a;
}
Answer Answer::text(int status, std::string body, std::string content_type) {
    Answer a;
    a.status = status;
    a.body = std::move(body);
    a.content_type = std::move(content_type);
    return a;
}
Answer Answer::bytes(int status, std::string body, std::string content_type) {
    return text(status, std::move(body), std::move(content_type));
}
Answer Answer::empty(int status) {
    Answer a;
    a.status = status;
    return a;
}
Answer Answer::redirect(int status, std::string location) {
    Answer a;
    a.status = status;
    a.headers.emplace_back("Location", std::move(location));
    return a;
}
// Status, headers and body are ignored for such an answer. An empty string does not count as raw,
// and deliver() would then send an ordinary reply.
Answer Answer::raw_bytes(std::string bytes) {
    Answer a;
    a.raw = std::move(bytes);
    return a;
}
// Declares 100000 bytes more than it sends: a 20-byte start is announced as 100020. The connection
// then closes, so the client sees a body that broke off and not a short but complete one.
Answer Answer::cut_short(std::string body_start, std::string content_type) {
    return raw_bytes("HTTP/1.1 200 OK\r\nContent-Type: " + content_type +
                     "\r\nContent-Length: " + std::to_string(body_start.size() + 100000) +
                     "\r\nConnection: close\r\n\r\n" + body_start);
}

Answer Answer::dropped() {
    Answer a;
    a.close_without_reply = true;
    return a;
}

// Gives the fallback when the request carried no JSON object.
std::string Call::field(const std::string& name, const std::string& fallback) const {
    return body ? str_of(*body, name, fallback) : fallback;
}

// ---- StandIn ----

StandIn::StandIn(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->self = this;
    impl_->options = std::move(options);
    impl_->state.seed_demo();
    if (!impl_->options.state_file.empty()) impl_->restore_state();
    if (impl_->options.tls) {
        // Passing in an authority lets several servers share one, so a client that trusts its CA
        // file accepts them all. Without one, this server makes its own.
        impl_->authority = impl_->options.authority ? impl_->options.authority : std::make_shared<TestAuthority>();
        impl_->tls = impl_->authority->impl().server_context(impl_->options.cert_names);
    }
    if (impl_->options.with_routes) add_all_routes(*this);
}

const Options& StandIn::options() const { return impl_->options; }

// Stops first, because open connections still use the TLS context. SSL_CTX_free accepts null,
// which is the plain HTTP case.
StandIn::~StandIn() {
    stop();
    SSL_CTX_free(impl_->tls);
}

// Returns true at once when already running and false when the port cannot be bound. Nothing is
// stored in impl_ until the bind has worked, so a failed start can be tried again.
bool StandIn::start() {
    if (impl_->running) return true;
    // A client that goes away mid-reply must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    auto server = std::make_unique<Impl::Server>(impl_->tls);
    Impl* impl = impl_.get();
    auto plain = [impl](const httplib::Request& req, httplib::Response& res) { impl->handle(req, res, nullptr); };
    // Methods that may carry a body get the variant with a content reader, because the library
    // then leaves the body unread and take_request() can collect it unaltered.
    auto with_reader = [impl](const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& reader) { impl->handle(req, res, &reader); };
    server->Get(".*", plain);
    server->Options(".*", plain);
    server->Post(".*", with_reader);
    server->Put(".*", with_reader);
    server->Patch(".*", with_reader);
    server->Delete(".*", with_reader);
    // Only SO_REUSEADDR (a restart may bind while old connections linger). The library's
    // default also sets SO_REUSEPORT, which lets a second server bind a port that is in
    // use and share its connections without a word.
    server->set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server->set_read_timeout(IO_TIMEOUT_MS / 1000);
    server->set_write_timeout(IO_TIMEOUT_MS / 1000);

    int port = impl_->options.port;
    // Port 0 takes any free port. The option itself stays 0, so a stop and start may land on
    // another port, and an origin() fetched earlier may be out of date.
    if (port == 0) {
        port = server->bind_to_any_port("127.0.0.1");
        if (port <= 0) return false;
    } else if (!server->bind_to_port("127.0.0.1", port)) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // Cleared before the listener starts; left over from an earlier stop(), it would end
        // delays and stalls at once.
        impl_->stopping = false;
    }
    impl_->port = port;
    impl_->server = std::move(server);
    httplib::Server* s = impl_->server.get();
    impl_->listener = std::thread([s] { s->listen_after_bind(); });
    // stop() does nothing until the listen loop runs: wait for it so a quick stop cannot hang.
    for (int i = 0; i < 5000 && !s->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    impl_->running = true;
    return true;
}

// Raises the flag and wakes the waiters before stopping the library, since its listen loop waits
// for its workers to finish and a stalled reply could otherwise hold up the join until the stall
// cap. The server object is destroyed after the join because the listener thread uses a bare
// pointer to it. The request log and the scripts survive for later checks.
void StandIn::stop() {
    if (!impl_->running) return;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->changed.notify_all();
    impl_->server->stop();
    if (impl_->listener.joinable()) impl_->listener.join();
    impl_->server.reset();
    impl_->running = false;
}

int StandIn::port() const { return impl_->port; }

// Meaningful after a successful start(); before that the port is still 0.
std::string StandIn::origin() const {
    return std::string(impl_->options.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port);
}

QString StandIn::url(const std::string& path) const { return QString::fromStdString(origin() + path); }

std::string StandIn::ca_file() const { return impl_->authority ? impl_->authority->ca_file() : std::string(); }

// Stays in force until replaced or cleared. Answers queued with script_once() for the same path go
// first, and this one takes over when they run out.
void StandIn::script(const std::string& path, Answer answer) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->scripts[path] = std::move(answer);
}

void StandIn::script_once(const std::string& path, Answer answer) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->once[path].push_back(std::move(answer));
}

void StandIn::clear_scripts() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->scripts.clear();
    impl_->once.clear();
}

// Counts the fixed segments now, so that matching can compare routes by a stored number. Write
// parameters as a whole segment such as "{id}"; something like "x{id}" is taken as literal text.
void StandIn::route(const std::string& method, const std::string& pattern, RouteHandler handler) {
    Route r;
    r.method = method;
    r.segments = split_path(pattern);
    for (const auto& s : r.segments)
        if (!(s.size() >= 2 && s.front() == '{' && s.back() == '}')) ++r.literals;
    r.handler = std::move(handler);
    impl_->routes.push_back(std::move(r));
}

std::vector<Received> StandIn::received() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->received;
}

// Searches from the newest request back; an empty path accepts any. Returns a copy, which stays
// valid after clear_received().
std::optional<Received> StandIn::last(const std::string& path) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    for (auto it = impl_->received.rbegin(); it != impl_->received.rend(); ++it)
        if (path.empty() || it->path == path) return *it;
    return std::nullopt;
}

// Counts everything logged since the last clear_received(), not just new arrivals: with three
// requests in the log, pass 4 to wait for one more. Returns false when the time runs out.
bool StandIn::wait_received(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->received.size() >= count; });
}

bool StandIn::wait_received(const std::string& path, size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] {
        return static_cast<size_t>(std::count_if(impl_->received.begin(), impl_->received.end(),
                                                  [&](const Received& r) { return r.path == path; })) >= count;
    });
}

void StandIn::clear_received() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->received.clear();
}

void StandIn::release_stalls() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        ++impl_->release_gen;
    }
    impl_->changed.notify_all();
}

// Affects replies that reach the hold from now on. Setting 0 lets later ones pass but does not
// free those already waiting; that takes release_held().
void StandIn::hold(const std::string& path, int count) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->holds[path] = count < 0 ? -1 : count;
}

// Removes the hold and raises the release number under one lock, so the waiting replies go out and
// later ones pass freely until hold() is called again.
void StandIn::release_held(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->holds.erase(path);
        ++impl_->releases[path];
    }
    impl_->changed.notify_all();
}

int StandIn::held(const std::string& path) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto it = impl_->held_now.find(path);
    return it == impl_->held_now.end() ? 0 : it->second;
}

DemoState& StandIn::state() { return impl_->state; }

bool StandIn::keep_state() { return impl_->keep_state(); }

// ---- helpers ----

namespace {
// A loopback port bound for the life of the process (listening or not), so that no one
// else can take it.
int held_port(bool listening) {
    static std::mutex m;
    static std::vector<int> held;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 1;
    if (listening && ::listen(fd, 64) != 0) return 1;
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    std::lock_guard<std::mutex> lock(m);
    held.push_back(fd);
    return ntohs(addr.sin_port);
}
}  // namespace

// Bound but never listening: every connection to it is refused.
int closed_port() { return held_port(false); }

// Listening but never accepting: a connection is made and then nothing is answered.
int silent_port() { return held_port(true); }

// Maps field names to raw part contents. A body that breaks off keeps the complete parts before
// the break, and a repeated name keeps its last value. A request without a boundary gives an empty
// map.
std::map<std::string, std::string> multipart_fields(const Received& req) {
    std::map<std::string, std::string> out;
    std::string ct = req.header("Content-Type");
    size_t b = lower(ct).find("boundary=");
    if (b == std::string::npos) return out;
    // The lower-cased copy serves to find the parameter, but the value is cut from the original
    // text, because boundaries are case-sensitive. The 9 is the length of "boundary=".
    std::string boundary = ct.substr(b + 9);
    size_t semi = boundary.find(';');
    if (semi != std::string::npos) boundary = boundary.substr(0, semi);
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
        boundary = boundary.substr(1, boundary.size() - 2);
    const std::string delim = "--" + boundary;
    const std::string& body = req.body;
    if (body.compare(0, delim.size(), delim) != 0) return out;
    size_t pos = delim.size();
    // Here pos stands just behind a delimiter: "--" marks the end and a line break starts another
    // part. With boundary X, "--X", break, head, blank line, "7", break, "--X--" gives pos 3, then
    // a part from 5 up to the break before the second "--X", with the value "7", and stops at the
    // closing "--".
    while (pos + 2 <= body.size() && body.compare(pos, 2, "--") != 0) {
        if (body.compare(pos, 2, "\r\n") != 0) break;
        pos += 2;
        size_t next = body.find("\r\n" + delim, pos);
        if (next == std::string::npos) break;
        std::string part = body.substr(pos, next - pos);
        size_t head_end = part.find("\r\n\r\n");
        if (head_end != std::string::npos) {
            std::string head = part.substr(0, head_end);
            // The leading "; " keeps this from matching inside filename=", which also ends in
            // name=". The 8 below is the length of this search text.
            size_t n = head.find("; name=\"");
            if (n != std::string::npos) {
                size_t e = head.find('"', n + 8);
                if (e != std::string::npos) out[head.substr(n + 8, e - n - 8)] = part.substr(head_end + 4);
            }
        }
        pos = next + 2 + delim.size();
    }
    return out;
}

}  // namespace daza::standin

#pragma once
// The local stand-in of the service: a real HTTP(S) server on 127.0.0.1.
//
// Tests script it per path (status, body, headers, delays, stalls, redirects, raw bytes)
// and read back every request exactly as it arrived. Areas add their own endpoints in
// routes_<area>.cpp through StandIn::route (see routes.h for the one list of them);
// endpoints share the in-memory DemoState of state.h, which the run command's stand-in
// also keeps in a file between runs (Options::state_file).

#include "base/json.h"
#include "state.h"

#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace daza::standin {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request as the server received it.
struct Received {
    std::string method;
    std::string target;  // as sent: path plus any query
    std::string path;    // without the query, not decoded
    std::string query;   // after "?", not decoded
    HeaderList headers;  // in arrival order, names as sent
    std::string body;    // the raw body bytes

    // First value of a header, name compared without case; empty when absent.
    std::string header(const std::string& name) const;
    bool has_header(const std::string& name) const;
    // How many times a header name occurs (case-insensitive).
    int header_count(const std::string& name) const;
    // The body as JSON when it parses strictly, else no value.
    std::optional<Json> json() const;
};

// A reply, scripted by a test or returned by a route.
struct Answer {
    int status = 200;
    std::string body;
    std::string content_type;  // empty: no Content-Type header
    HeaderList headers;        // extra headers, sent as given

    // Wait this long before answering.
    std::chrono::milliseconds delay{0};
    // Read the request and never answer (until the server stops or release_stalls()).
    bool stall_before_reply = false;
    // >= 0: send the head with the full Content-Length and this many body bytes, then
    // stall; the rest never comes.
    int stall_after_bytes = -1;
    // Non-empty: these exact bytes are the whole reply, then the connection closes.
    std::string raw;
    // Read the request, then close the connection without a byte of reply.
    bool close_without_reply = false;
    // > 0: send the body in 8 pieces with this pause before each (a slow but moving reply).
    std::chrono::milliseconds drip{0};
    // Send the head without a length, then `body` again and again until the peer goes away
    // or the server stops: a reply without end.
    bool endless = false;
    // > 0: send the head without a length, then one byte at a time with this pause before
    // each (the bytes of `body`, then spaces), never finishing, until the peer goes away or
    // the server stops: a source that holds the line open.
    std::chrono::milliseconds trickle{0};

    static Answer json(int status, const Json& value);
    static Answer text(int status, std::string body, std::string content_type = "text/plain; charset=utf-8");
    static Answer bytes(int status, std::string body, std::string content_type = "application/octet-stream");
    static Answer empty(int status);
    static Answer redirect(int status, std::string location);
    static Answer raw_bytes(std::string bytes);
    // Status 200 promising 100,000 bytes more than `body_start`, then the connection closes
    // after body_start: a reply cut short.
    static Answer cut_short(std::string body_start, std::string content_type = "application/json");
    // The request is read and the connection closed with no reply at all.
    static Answer dropped();
};

// The identity fields every service body begins with.
struct Identity {
    std::string mark;
    std::string mid;
    std::string client;
    std::string key;  // empty when signed out; accounts are found by this, never by "mid"
};

class StandIn;

// What a route handler gets.
struct Call {
    const Received& req;
    std::map<std::string, std::string> params;  // "{name}" segments of the pattern, percent-decoded
    std::optional<Json> body;                   // the JSON body when it is an object
    Identity id;                                // from the JSON body, or the multipart fields
    DemoState& state;
    StandIn& server;

    // Text of a body field when it is a JSON string, else the fallback.
    std::string field(const std::string& name, const std::string& fallback = {}) const;
};

using RouteHandler = std::function<Answer(Call&)>;

// A test certificate authority, made at run time and trusted only where a test says so.
class TestAuthority {
public:
    TestAuthority();
    ~TestAuthority();
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

    // PEM file of the authority's certificate (removed with the object).
    const std::string& ca_file() const;

    struct Impl;
    Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

struct Options {
    // 0: any free port.
    int port = 0;
    // HTTPS with a certificate from `authority` (a new authority of its own when null).
    bool tls = false;
    std::shared_ptr<TestAuthority> authority;
    // Names the server certificate is issued for: IP addresses and host names.
    std::vector<std::string> cert_names = {"127.0.0.1", "localhost"};
    // Register every area's routes (routes.h) at construction.
    bool with_routes = true;
    // Non-empty: the demo state is read from this file at construction (when it is there)
    // and written back, in one replacing step, after every route call that changed it.
    // Tests leave it empty and keep their state in memory.
    std::string state_file;
    // A large account for trying long lists: 0 keeps the demo plan (one link of each scheme)
    // and the eight-track tonight shelf; N repeats them to N links or N tracks, each named apart.
    int plan_links = 0;
    int shelf_tracks = 0;
    // Covers of the tonight shelf: the first `own_covers` tracks each have a 300 x 300 cover
    // of their own (/music/cover/own/N.png) instead of one of the eight repeated; the first
    // `covers16` have a 4096 x 4096 cover at 16 bits a channel (/music/cover/deep/N.png).
    int own_covers = 0;
    int covers16 = 0;
    // A hostile service, for trying the program's bounds; 0 keeps the demo. Every account's
    // friends list holds `friends` names, its file inbox `inbox` entries and its support
    // desk `tickets` tickets, each with a thread of `tickets` messages; every pulse reply
    // carries a broadcast text that makes it `pulse_bytes` long.
    int friends = 0;
    int inbox = 0;
    int tickets = 0;
    // The threads of those tickets hold this many messages instead (one ticket at least), and
    // every account has received `gifts` more gifts.
    int ticket_messages = 0;
    int gifts = 0;
    int pulse_bytes = 0;
    // The chat made long: every stories list holds `stories` more stories (by sara); every
    // chat book's presence holds `presence` more names ("f0", "f1", ..., every odd one
    // online: the names of the extra friends), its direct messages `thread` more messages
    // of 4,000 characters between the caller and sara, and, with `long_message` > 0, one
    // more from sara that many bytes long. They are the newest of the thread.
    int stories = 0;
    int presence = 0;
    int thread = 0;
    int long_message = 0;
};

class StandIn {
public:
    explicit StandIn(Options options = {});
    ~StandIn();
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    // Binds 127.0.0.1 and starts serving; false when the port cannot be bound.
    bool start();
    // Releases stalled replies and stops; also done by the destructor.
    void stop();

    int port() const;
    const Options& options() const;
    // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
    std::string origin() const;
    // origin() + path, as the program's code takes it.
    QString url(const std::string& path) const;
    // PEM file of the authority that issued the server certificate (empty for plain HTTP).
    std::string ca_file() const;

    // Every request to `path` (query ignored) gets this reply until cleared; overrides routes.
    void script(const std::string& path, Answer answer);
    // The next request to `path` gets this reply; queued replies go before script().
    void script_once(const std::string& path, Answer answer);
    void clear_scripts();

    // Endpoint for `method` ("" for any) and a path pattern whose segments may be "{name}"
    // (one segment, possibly empty). Patterns with more literal segments win; otherwise
    // the earlier registration wins. Register before start(). A handler that throws
    // answers 500 with the message under "detail".
    void route(const std::string& method, const std::string& pattern, RouteHandler handler);

    std::vector<Received> received() const;
    // The newest request to `path` ("" for any path).
    std::optional<Received> last(const std::string& path = {}) const;
    // Waits until at least `count` requests have arrived.
    bool wait_received(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // Waits until at least `count` requests to `path` (query ignored) have arrived.
    bool wait_received(const std::string& path, size_t count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    void clear_received();

    // Lets every stalled reply end (their connections close without the rest).
    void release_stalls();

    // Replies to `path` (query ignored) are made as usual when a request arrives, from the
    // state of that moment, but sent only after release_held(path) or when the server
    // stops (at most 60 s): replies that come late, after the program has moved on. With a
    // count, only the next `count` replies are held and later ones go out at once.
    void hold(const std::string& path, int count = -1);
    // Sends the held replies of `path` and stops holding it.
    void release_held(const std::string& path);
    // How many replies to `path` are being held now.
    int held(const std::string& path) const;

    DemoState& state();
    // Writes the state file now when the state changed since it was last written (route
    // calls do this by themselves; a test that changes state() directly may call it).
    // False when the file could not be written.
    bool keep_state();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// A free loopback port with nothing listening on it (connections are refused).
int closed_port();
// A loopback port that takes connections (into the system's backlog) but never reads
// from them or answers: not even a TLS handshake.
int silent_port();

// Fields of a multipart/form-data body: name -> value (file parts give their bytes).
std::map<std::string, std::string> multipart_fields(const Received& req);

}  // namespace daza::standin

#pragma once
// Blocking HTTP(S) requests (libcurl), run on background jobs.

#include "base/json.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace daza {

using Headers = QMap<QString, QString>;

// The largest reply bodies taken, by kind; a longer body stops the transfer. JSON and text
// replies (the service, feeds, mirrors, subscriptions, the version file) are held whole
// and read at once.
constexpr std::int64_t REPLY_BODY_MAX = 4 * 1024 * 1024;
// A picture (a cover) is held whole and decoded.
constexpr std::int64_t PICTURE_BODY_MAX = 1500000;
// A song streamed to the audio cache: the largest file the service itself takes.
constexpr std::int64_t DOWNLOAD_BODY_MAX = 209715200;

// (status, payload): status 0 only when no status was read; payload is the reply's JSON
// object, {"items": [...]} for an array, or no value.
struct Reply {
    int status = 0;
    std::optional<Json> payload;
    bool ok() const { return status >= 200 && status <= 299; }
};

// Whether the peer may have carried out a request whose reply this is, for all the reply
// tells: a gateway in front of the service answers 502, 503 or 504 with a page of its own
// when the service's answer did not reach it (the service itself answers with a JSON
// object). Like a lost reply (errors.h, outcome_unknown of a failure), it is no refusal.
inline bool outcome_unknown(const Reply& reply) {
    const bool gateway = reply.status == 502 || reply.status == 503 || reply.status == 504;
    return gateway && !(reply.payload && reply.payload->is_object());
}

struct TextReply {
    int status = 0;
    QString text;
};

// Besides the time-out, which counts each wait for data, every request_json and request_text
// exchange must end within request_total(time-out) seconds in all, so a peer that drips a
// byte at a time cannot hold a sync, a plan or a subscription fetch for good; past it the
// request fails like a lost network.
//
// Failures to reach the peer throw DazaError(t("net_down")), ReplyLost (same text) when the
// request went out and its reply was lost (errors.h, outcome_unknown); a body longer than
// REPLY_BODY_MAX throws ReplyTooBig (a DazaError, t("reply_too_big")) (an error status still comes back,
// without its body); a reply that breaks HTTP throws ProtocolError; error statuses are
// replies.
Reply request_json(const QString& method, const QString& url, const std::optional<Json>& body = std::nullopt,
                   const Headers& headers = {}, double timeout = 25, bool drop_auth = true);
TextReply request_text(const QString& method, const QString& url, const std::optional<Json>& body = std::nullopt,
                       const Headers& headers = {}, double timeout = 25);
// The same, and the whole exchange (redirects included) must also end within `total`
// seconds, however steadily the data comes: for public feeds and mirrors, where a peer
// that drips a byte at a time would otherwise hold its page for minutes. Past it, the
// request fails like a lost network. A total of 0 or less sets no such limit.
TextReply request_text_within(const QString& method, const QString& url, const std::optional<Json>& body,
                              const Headers& headers, double timeout, double total);

// The total limit of a service request or a subscription fetch with the given idle
// time-out: REQUEST_TOTAL_SECONDS, or three times the time-out when that is longer; no
// honest reply takes that long. Tests may set a shorter one.
constexpr double REQUEST_TOTAL_SECONDS = 120;
double request_total(double timeout);
// Tests only: the total limit of request_json and request_text (0 or less: the rule above).
void set_request_total_for_tests(double seconds);

// The total limit of a request to a public feed, a radio mirror or the version file, in
// seconds: PUBLIC_TOTAL_SECONDS unless a test set a shorter one.
constexpr double PUBLIC_TOTAL_SECONDS = 20;
double public_total();
// Tests only: the total limit of public requests (0 or less: PUBLIC_TOTAL_SECONDS again).
void set_public_total_for_tests(double seconds);

// The start of a streamed reply: its status and its raw "Content-Length" value (empty
// when the header is missing).
struct StreamHead {
    int status = 0;
    QString content_length;
};

// How a streamed exchange ended. ok: the body came whole, as far as the peer announced it.
// Otherwise `kind` names what broke ("time-out", "refused", "cut short", "network", "quit",
// "too big").
struct StreamEnd {
    bool ok = false;
    QString kind;
    QString detail;
};

// A GET whose body is handed over piece by piece (at most 64 KiB each) as it arrives and
// never held whole; redirects are followed. A body longer than `limit` bytes (announced or
// counted) stops the transfer: the result's kind is "too big". on_head runs once before the first piece (at
// the end for an empty body). An exception thrown by either callback stops the transfer
// and reaches the caller unchanged. Network failures do not throw: the result tells; an
// address that cannot be requested at all throws std::invalid_argument before anything
// is sent. The time-out counts each wait for data, not the whole transfer; with a `total`
// above 0 the whole transfer must also end within that many seconds (kind "time-out").
StreamEnd request_stream(const QString& url, const Headers& headers, double timeout,
                         const std::function<void(const StreamHead&)>& on_head,
                         const std::function<void(const char*, std::size_t)>& on_piece,
                         std::int64_t limit = DOWNLOAD_BODY_MAX, double total = 0);

// Sends ready-made bytes (a multipart form) and reads the reply like request_json. token:
// the sign-in token the form carries, for the automatic sign-out; without it the upload
// counts as carrying some token.
Reply _post_raw(const QString& url, const QByteArray& body, const QString& content_type, double timeout = 120,
                const std::optional<QString>& token = std::nullopt);
// File-name cleaning for multipart bodies.
QString _safe_name(const QString& name);

// Loads and initialises libcurl ahead of the first request, which otherwise does it. Any
// thread; safe to call more than once.
void load_transport();

// Set at quit: transfers under way end at their next progress check (as net_down) and
// new ones fail at once.
void set_transport_quitting(bool quitting);
bool transport_quitting();

// Tests only: trust this extra certificate authority (a PEM file) besides the system's
// roots; empty to stop. Verification itself always stays on.
void set_test_ca_file(const QString& pem_path);

}  // namespace daza

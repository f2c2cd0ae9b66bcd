/*
 * Carries out a request from its Endpoint description. send picks the body by the endpoint's Carry
 * value, request_body joins identity and fields, and send_body builds the address, tells the watch
 * and makes the request; send_form does the same for a ready-made form. The watch and the time-out
 * cap are shared by all requests, the first behind a mutex and the second as an atomic.
 */
#include "service/ops_table.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>

#include "base/text.h"
#include "transport/constants.h"

namespace daza {

namespace {

std::mutex g_watch_mu;
std::function<void(const Endpoint&, const QString&)> g_watch;

void tell_watch(const Endpoint& e, const QString& url) {
    std::function<void(const Endpoint&, const QString&)> watch;
    {
        // Only the copy is made under the lock. The watch runs outside it, so it may call
        // set_send_watch itself without a deadlock.
        std::lock_guard<std::mutex> lock(g_watch_mu);
        watch = g_watch;
    }
    if (watch) watch(e, url);
}

QString url_of(const Endpoint& e, const QString& tail) { return BASE() + QLatin1String(e.op.path) + tail; }

std::atomic<double> g_timeout_cap{0};

// The operation's own time-out, or the tests' shorter cap when one is set.
double timeout_of(const Endpoint& e) {
    const double cap = g_timeout_cap.load();
    // The cap can only shorten: with a cap of 2 a 30 second operation gets 2, with a cap of 60 it
    // keeps 30.
    return cap > 0 ? std::min(cap, e.op.timeout) : e.op.timeout;
}

}  // namespace

void set_timeout_cap_for_tests(double seconds) { g_timeout_cap.store(seconds); }

void set_send_watch(std::function<void(const Endpoint&, const QString&)> watch) {
    std::lock_guard<std::mutex> lock(g_watch_mu);
    g_watch = std::move(watch);
}

QString text_or_empty(const Text& t) { return t ? *t : QString(); }

// Null and "" differ here: a null field is dropped from the body, an empty text is sent.
Json json_text(const Text& t) { return t ? Json(ss(*t)) : Json(); }

// Cut before encoding, so the limit counts the id's own characters and no escape is split.
QString id_segment(const Text& id) { return path_segment(first_chars(text_or_empty(id), 40)); }

Json request_body(const DazaApi& api, const Endpoint& e, const Json& fields) {
    Json body = api._phone();
    const bool read = e.op.form == Form::Read;
    if (read) body["op"] = "get";
    // Fields that are not an object add nothing; the identity then goes alone.
    if (!fields.is_object()) return body;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const std::string& name = it.key();
        if (it.value().is_null()) continue;
        if (read) {
            // The identity and the read marker cannot be replaced by a read's items.
            if (name == "mark" || name == "mid" || name == "key" || name == "op") continue;
            body[name] = text_form(it.value());
        } else {
            body[name] = it.value();
        }
    }
    return body;
}

Reply send_body(const Endpoint& e, const std::optional<Json>& body, const QString& tail) {
    const QString url = url_of(e, tail);
    tell_watch(e, url);
    return request_json(QLatin1String(e.op.method), url, body, {}, timeout_of(e), e.op.drop_auth);
}

Reply send(const DazaApi& api, const Endpoint& e, const Json& fields, const QString& tail) {
    switch (e.carry) {
        case Carry::Nothing:
            return send_body(e, std::nullopt, tail);
        case Carry::FieldsOnly: {
            Json body = Json::object();
            if (fields.is_object())
                for (auto it = fields.begin(); it != fields.end(); ++it)
                    if (!it.value().is_null()) body[it.key()] = it.value();
            return send_body(e, body, tail);
        }
        case Carry::Multipart:
            // A programming error, not a network one: a form body cannot be built from fields.
            throw std::logic_error("a form is sent with send_form");
        case Carry::Identity:
            break;
    }
    return send_body(e, request_body(api, e, fields), tail);
}

Reply send_form(const Endpoint& e, const QByteArray& body, const QString& content_type, const QString& token) {
    const QString url = url_of(e, QString());
    tell_watch(e, url);
    // Only the path and time-out come from the description; the caller supplies the token.
    return _post_raw(url, body, content_type, timeout_of(e), token);
}

}  // namespace daza

/*
 * Turns a failed reply into a short message for the user and calls the sign-out hook when a
 * refusal concerns the sign-in token. detail_of takes a text from the payload through detail_whole
 * and cuts it with shown_text. _maybe_drop checks the status, the reply and the request before it
 * logs and calls the hook. Both setters fill the same slot, so the later call replaces the earlier
 * hook.
 */
#include "transport/reply.h"

#include "base/text.h"
#include "transport/data_dir.h"

#include <mutex>

namespace daza {

namespace {

std::mutex g_hook_mutex;
std::function<void(const QString&)> g_auth_drop;

bool is_scheme_char(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('-') ||
           c == QLatin1Char('.');
}

// The path of an address, without scheme, host, query or fragment; taken on the raw
// text so the log shows what was sent.
QString path_of(const QString& url) {
    QString rest = url;
    int cut = rest.indexOf(QLatin1Char('#'));
    if (cut >= 0) rest.truncate(cut);
    cut = rest.indexOf(QLatin1Char('?'));
    if (cut >= 0) rest.truncate(cut);
    const int colon = rest.indexOf(QLatin1Char(':'));
    if (colon > 0 && rest.at(0).isLetter() && rest.at(0).unicode() < 0x80) {
        bool scheme = true;
        for (int i = 0; i < colon && scheme; ++i) scheme = is_scheme_char(rest.at(i));
        if (scheme) rest = rest.mid(colon + 1);
    }
    if (rest.startsWith(QLatin1String("//"))) {
        const int slash = rest.indexOf(QLatin1Char('/'), 2);
        rest = slash < 0 ? QString() : rest.mid(slash);
    }
    return rest;
}

QString detail_whole(const Json& payload) {
    if (!payload.is_object()) return {};
    if (const Json* d = member(payload, "detail")) {
        // A string here is final even when blank; an empty list or another type falls through to
        // the names below.
        if (d->is_string()) return trim_ws(qs(d->get<std::string>()));
        if (d->is_array() && !d->empty()) {
            const Json& item = d->front();
            const Json* msg = member(item, "msg");
            // Only the first list entry is used: its "msg" when that is truthy, otherwise the
            // whole entry as text.
            const Json& chosen = truthy(msg) ? *msg : item;
            return trim_ws(qs(text_form(chosen)));
        }
    }
    for (const char* k : {"message", "error", "reply"}) {
        const Json* v = member(payload, k);
        if (v && v->is_string()) {
            QString t = trim_ws(qs(v->get<std::string>()));
            if (!t.isEmpty()) return t;
        }
    }
    return {};
}

}  // namespace

QString shown_text(const QString& text, int max) {
    if (max <= 0) return {};
    if (text.size() <= max) return text;
    int cut = max;
    // With max 300 and a high surrogate at index 299, the cut moves to 299 so that no half pair is
    // left. The ellipsis comes on top of max.
    if (text.at(cut - 1).isHighSurrogate()) cut -= 1;
    return text.left(cut) + QChar(0x2026);
}

QString detail_of(const Json& payload) { return shown_text(detail_whole(payload)); }

QString detail_of(const std::optional<Json>& payload) { return payload ? detail_of(*payload) : QString(); }

void _maybe_drop(int code, const QString& url, const std::optional<Json>& body, const std::optional<Json>& payload) {
    if (code != 401 && code != 403) return;
    // A 401 is enough by itself, while a 403 counts only when the reply has a truthy "need_login".
    if (code == 403 && !(payload && truthy(member(*payload, "need_login")))) return;
    // Only a request that carried a sign-in token can sign the user out.
    if (!(body && truthy(member(*body, "key")))) return;
    // The sign-in request itself never signs out.
    if (url.contains(QLatin1String("/api/phone/login"))) return;
    QString path = path_of(url);
    if (path.isEmpty()) path = url;
    log(QStringLiteral("FAILED \u2014 auth drop http ") + QString::number(code) + QLatin1Char(' ') + path);
    std::function<void(const QString&)> hook;
    {
        // The hook is copied under the lock and called after it is released, so a hook that calls
        // set_token_drop does not deadlock.
        std::lock_guard<std::mutex> lock(g_hook_mutex);
        hook = g_auth_drop;
    }
    if (hook) hook(trim_ws(qs(text_form(*member(*body, "key")))));
}

void set_token_drop(std::function<void(const QString& token)> hook) {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    g_auth_drop = std::move(hook);
}

void set_auth_drop(std::function<void()> hook) {
    // An empty hook must not be wrapped: the lambda would make a non-empty function that throws
    // std::bad_function_call when called.
    if (hook)
        set_token_drop([hook = std::move(hook)](const QString&) { hook(); });
    else
        set_token_drop({});
}

}  // namespace daza

/*
 * Sends chat messages, support reports and the assistant page's requests. For chat and reports the
 * reply is judged here and becomes a text or a DazaError, and a COMPLETE banner is logged before
 * each of those outcomes. report and crash_report_sender share report_fields and post_report: the
 * first posts on the calling thread and lets errors through, the second builds the body on the
 * calling thread, posts from the global pool and drops errors. The assistant_ functions hand the
 * raw reply to the caller.
 */
#include "service/ops_assistant.h"

#include <QThreadPool>

#include "base/text.h"
#include "base/version.h"
#include "lang/i18n.h"
#include "transport/data_dir.h"
#include "transport/errors.h"
#include "transport/reply.h"

namespace daza {

namespace {

const QString VUZOR_OP = QStringLiteral("VUZOR");
const QString REPORT_OP = QStringLiteral("REPORT");

std::string version_tag() { return std::string("daza-") + VERSION; }

// An empty text gets the fallback just like a missing one, so who = "" still becomes "velk" even
// though a default argument covers only an omitted one.
QString or_default(const Text& t, const char* fallback) {
    const QString s = text_or_empty(t);
    return s.isEmpty() ? QLatin1String(fallback) : s;
}

Json report_fields(const Text& text, const Text& kind) {
    Json fields = Json::object();
    fields["kind"] = ss(first_chars(or_default(kind, "problem"), 24));
    // Trimmed before the cut, so leading blanks do not use up the 800 characters.
    fields["text"] = ss(first_chars(trim_ws(text_or_empty(text)), 800));
    fields["version"] = version_tag();
    fields["device"] = "Windows Daza";
    return fields;
}

// Sends a built report body and judges the reply; the "START" banner is the caller's.
QString post_report(const Json& body) {
    // Takes a finished body and no DazaApi, which is what lets the crash path run this on another
    // thread after the client is gone.
    const Reply r = send_body(ops::REPORT, body);
    if (!r.ok()) {
        log(QStringLiteral("FAILED — report http ") + QString::number(r.status));
        banner(REPORT_OP, QStringLiteral("COMPLETE"));
        // The service's own message comes first; the fixed sentence is used only when there is
        // none, for example "The report did not land (503)."
        QString text = detail_of(r.payload);
        if (text.isEmpty()) text = QStringLiteral("The report did not land (") + QString::number(r.status) + QStringLiteral(").");
        throw DazaError(text);
    }
    log(QStringLiteral("WRITTEN — report: sent"));
    banner(REPORT_OP, QStringLiteral("COMPLETE"));
    return QStringLiteral("Sent. The desk on the phone can see it.");
}

}  // namespace

std::pair<QString, QStringList> vuzor(const DazaApi& api, const Text& text, const Text& who) {
    banner(VUZOR_OP, QStringLiteral("START"));
    if (api.key().isEmpty()) {
        banner(VUZOR_OP, QStringLiteral("COMPLETE"));
        throw DazaError(QStringLiteral("Enter with your Velk V account first."));
    }
    const QString persona = or_default(who, "velk");
    Json fields = Json::object();
    fields["text"] = ss(first_chars(trim_ws(text_or_empty(text)), 800));
    fields["op"] = "";
    fields["who"] = ss(first_chars(persona, 24));
    fields["version"] = version_tag();
    fields["device"] = "Windows Daza";
    fields["last_error"] = "";
    const Reply r = send(api, ops::VUZOR, fields);

    // A 401 is enough by itself, but a 403 means a new sign-in only when the payload says
    // need_login. Any other 403 is shown with the service's message.
    const bool asks_login = r.status == 401 || (r.status == 403 && r.payload && truthy(member(*r.payload, "need_login")));
    // Also catches a good status whose body is missing or not an object. The code below
    // dereferences the payload and relies on this.
    if (asks_login || !r.ok() || !r.payload || !r.payload->is_object()) {
        log(QStringLiteral("FAILED — velky http ") + QString::number(r.status));
        banner(VUZOR_OP, QStringLiteral("COMPLETE"));
        if (asks_login) throw DazaError(QStringLiteral("This account is not on the desk anymore. Enter again."));
        QString msg = detail_of(r.payload);
        if (msg.isEmpty()) msg = QStringLiteral("Vuzor did not answer (") + QString::number(r.status) + QStringLiteral(").");
        throw DazaError(msg);
    }
    const Json& p = *r.payload;
    const Json* reply_v = member(p, "reply");
    QString reply = truthy(reply_v) ? trim_ws(qs(text_form(*reply_v))) : QString();
    // A blank reply falls back to the detail text and then to a fixed sentence further down, so a
    // normal return carries a text to show.
    if (reply.isEmpty()) reply = detail_of(p);
    QStringList chips;
    if (const Json* c = member(p, "chips"); c && c->is_array()) {
        for (const Json& item : *c) {
            const QString chip = trim_ws(qs(text_form(item)));
            // Blank chips are skipped before the count, so with two blanks followed by eight good
            // items the first six good ones are kept.
            if (chip.isEmpty()) continue;
            chips << chip;
            if (chips.size() == 6) break;
        }
    }
    if (reply.isEmpty()) reply = QStringLiteral("Vuzor came back empty. Ask again.");
    log(QStringLiteral("FOUND — reply: ") + persona);
    banner(VUZOR_OP, QStringLiteral("COMPLETE"));
    return {reply, chips};
}

QString report(const DazaApi& api, const Text& text, const Text& kind) {
    banner(REPORT_OP, QStringLiteral("START"));
    if (api.key().isEmpty()) {
        banner(REPORT_OP, QStringLiteral("COMPLETE"));
        throw DazaError(QStringLiteral("Enter first, then send the report."));
    }
    return post_report(request_body(api, ops::REPORT, report_fields(text, kind)));
}

std::function<void(const QString&, const QString&)> crash_report_sender(ClientFinder find) {
    return [find = std::move(find)](const QString& text, const QString& kind) {
        // The finder runs at each crash and not once at set-up, so the client is the one current
        // at that moment. An empty finder counts as no client.
        const DazaApi* api = find ? find() : nullptr;
        // Without a signed-in client nothing is sent, and no banner is logged either.
        if (!api || !api->signed_in()) return;
        // A copy of the request travels to the pool; the UI thread never waits on it.
        const Json body = request_body(*api, ops::REPORT, report_fields(text, kind));
        QThreadPool::globalInstance()->start([body] {
            // post_report signals a refusal by throwing. Here no caller is left to receive it, and
            // an exception must not leave a pool task, as Qt does not support that.
            try {
                banner(REPORT_OP, QStringLiteral("START"));
                post_report(body);
            } catch (...) {
                // The user asked for nothing more than the attempt.
            }
        });
    };
}

Reply assistant_status(const DazaApi& api) { return send(api, ops::ASSISTANT_STATUS); }

Reply assistant_ask(const DazaApi& api, const Text& screen, const Json& state, const Text& text) {
    Json fields = Json::object();
    fields["screen"] = ss(first_chars(text_or_empty(screen), 40));
    // Anything but an object is replaced by {}, so the field has one shape whatever the page
    // passes.
    fields["state"] = state.is_object() ? state : Json::object();
    fields["text"] = ss(first_chars(text_or_empty(text), 500));
    return send(api, ops::ASSISTANT_ASK, fields);
}

Reply assistant_upload(const DazaApi& api, const Text& name, std::int64_t size) {
    // Exactly 2000000 still goes out; 2000001 is refused before a request is built.
    if (size > 2000000) throw DazaError(t("assistant_big"));
    Json fields = Json::object();
    fields["name"] = ss(first_chars(text_or_empty(name), 40));
    fields["bytes"] = size;
    return send(api, ops::ASSISTANT_UPLOAD, fields);
}

}  // namespace daza

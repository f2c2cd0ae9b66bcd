/*
 * Turns service replies and the session into the few values the pages need, treating every field
 * as possibly absent or of the wrong type. The status digest and the WireGuard summary filter what
 * they show, so keys, addresses and private configurations stay out of the visible text. need_ok
 * is the exception to the tolerant reading: it throws on a status outside 200 to 299.
 */
#include "vpn_page/link_facts.h"

#include "base/json_text.h"
#include "base/text.h"
#include "lang/i18n.h"
#include "transport/errors.h"
#include "transport/reply.h"

#include <QStringList>

#include <cmath>

namespace daza {

// Entries must be lower case, since public_status lowers a key before looking it up: "Token" is
// hidden by "token".
const QSet<QString>& _HIDE() {
    static const QSet<QString> hide{
        QStringLiteral("key"),     QStringLiteral("secret"), QStringLiteral("phone_key"),   QStringLiteral("pbk"),
        QStringLiteral("config"),  QStringLiteral("token"),  QStringLiteral("password"),    QStringLiteral("conf"),
        QStringLiteral("private_key"), QStringLiteral("mid"), QStringLiteral("links"),      QStringLiteral("mail"),
        QStringLiteral("peer"),    QStringLiteral("image"),  QStringLiteral("email")};
    return hide;
}

QString public_status(const Json& body) {
    if (!body.is_object()) return QString();
    QStringList lines;
    for (auto it = body.begin(); it != body.end(); ++it) {
        const QString key = qs(it.key());
        if (_HIDE().contains(key.toLower())) continue;
        const Json& v = it.value();
        if (v.is_number() || v.is_boolean()) {
            lines << key + QLatin1Char(' ') + qs(text_form(v));
        } else if (v.is_string()) {
            // A text is dropped whole, not shortened: 79 characters are shown, 80 are not.
            const QString shown = trim_ws(qs(v.get<std::string>()));
            if (!shown.isEmpty() && !shown.contains(QStringLiteral("://")) && !shown.contains(QStringLiteral("PrivateKey")) &&
                char_count(shown) < 80)
                lines << key + QLatin1Char(' ') + shown;
        } else if (v.is_array() || v.is_object()) {
            // Only the size is shown, so nested keys need no check against _HIDE.
            lines << key + QLatin1Char(' ') + QString::number(v.size());
        }
        // Counts lines shown, not entries read: hidden or dropped entries do not use up the 12.
        if (lines.size() >= 12) break;
    }
    return lines.join(QLatin1Char('\n'));
}

Json need_ok(int code, const Json& body) {
    if (code < 200 || code > 299) {
        QString why = detail_of(body);
        if (why.isEmpty()) why = t("server_silent");
        throw DazaError(why);
    }
    // Callers can look up members without checking the type first, even after a success with no
    // body.
    return body.is_object() ? body : Json::object();
}

std::int64_t file_cap_bytes(const Json& session) {
    const Json* sync_entry = member(session, "sync");
    const Json sync = sync_entry && sync_entry->is_object() ? *sync_entry : Json::object();
    const Json* p = member(sync, "pulse");
    const Json* h = member(sync, "header");
    const Json pulse = p && p->is_object() ? *p : Json::object();
    const Json header = h && h->is_object() ? *h : Json::object();
    Json quota;
    // The header's quota is preferred; the pulse's is read only when the header has none.
    if (const Json* q = member(header, "quota_bytes"))
        quota = *q;
    else if (const Json* q2 = member(pulse, "quota_bytes"))
        quota = *q2;

    double x = 0;
    // A quota may come as a boolean, a number or a text. Whatever cannot be read as a number gets
    // the smaller cap, so a malformed session never raises the limit.
    if (quota.is_boolean()) {
        x = quota.get<bool>() ? 1 : 0;
    } else if (quota.is_number()) {
        x = quota.get<double>();
    } else if (quota.is_string()) {
        bool ok = false;
        x = trim_ws(qs(quota.get<std::string>())).toDouble(&ok);
        if (!ok) return CAP_LIMITED;
    } else {
        return CAP_LIMITED;
    }
    // A text such as "inf" converts without an error, so it is caught here.
    if (!std::isfinite(x)) return CAP_LIMITED;
    // Zero or less means no volume limit. The fraction is cut first: 0, -1, false and "0.5" give
    // 200 MiB, while 1 and "1.5" give 50 MiB.
    return std::trunc(x) <= 0 ? CAP_UNLIMITED : CAP_LIMITED;
}

bool is_wg_conf(const QString& text) {
    return text.contains(QStringLiteral("[Interface]")) && text.contains(QStringLiteral("PrivateKey"));
}

std::pair<QString, QString> awg_view(const Json& body) {
    if (!body.is_object()) return {QString(), QString()};
    QStringList bits;
    if (const Json* ok = member(body, "ok"); ok && is_true(*ok)) bits << QStringLiteral("ok");
    const Json* n = member(body, "node");
    const QString node = truthy(n) ? qs(text_form(*n)) : QString();
    // Any other node value is left out of the summary.
    if (node == QLatin1String("de") || node == QLatin1String("tr")) bits << node;
    for (const char* key : {"expires", "limit_bytes", "used_bytes"}) {
        const Json* v = member(body, key);
        // Only null and the empty text are skipped, so a zero still shows, as in "used_bytes 0".
        if (!v || v->is_null() || (v->is_string() && v->get_ref<const std::string&>().empty())) continue;
        bits << QLatin1String(key) + QLatin1Char(' ') + text_head(*v, 24);
    }
    const QString note = detail_of(body);
    // The whole message is checked before it is cut to 180 characters, so an address further on
    // also drops it.
    if (!note.isEmpty() && !note.contains(QStringLiteral("://")) && !note.contains(QStringLiteral("PrivateKey")))
        bits << first_chars(note, 180);
    const Json* c = member(body, "conf");
    QString conf = truthy(c) ? qs(text_form(*c)) : QString();
    // The same test handoff_awg applies, so a non-empty second value is one it accepts.
    if (!is_wg_conf(conf)) conf.clear();
    return {bits.join(QStringLiteral(" \u00B7 ")), conf};
}

}  // namespace daza

/*
 * Fetches a small JSON file over HTTP and reduces whatever happens to one record, which
 * update_text() turns into words. pull_manifest() passes its outcomes to classify_fetch(), which
 * hands parsed text on to manifest_result(). version_relation() stands apart: it compares two
 * version strings and takes no part in the fetch.
 */
#include "settings/version_check.h"

#include "base/text.h"
#include "lang/i18n.h"
#include "transport/constants.h"
#include "transport/errors.h"
#include "transport/http.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#ifndef DAZA_VERSION_URL_DEFAULT
#define DAZA_VERSION_URL_DEFAULT "http://127.0.0.1:18787/download/version.json"
#endif

namespace daza {

namespace {

const char* PATH = "/download/version.json";

bool loopback(const QString& address) {
    const QUrl u(address);
    const QString scheme = u.scheme().toLower();
    const QString host = u.host().toLower();
    return u.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost"));
}

Json record(const char* state) { return Json{{"state", state}, {"offer", nullptr}, {"relation", ""}}; }

// "v1.2-rc3" gives 1, 2, 3. A piece without digits counts as 0, and so does a number too large for
// 64 bits, because toULongLong() returns 0 on overflow.
QList<qulonglong> pieces(const QString& v) {
    QList<qulonglong> out;
    for (const QString& piece : QString(v).replace(QLatin1Char('-'), QLatin1Char('.')).split(QLatin1Char('.'))) {
        QString digits;
        for (QChar c : piece)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
        out << (digits.isEmpty() ? 0 : digits.toULongLong());
    }
    return out;
}

}  // namespace

QString VERSION_URL() {
    const QString over = QString::fromUtf8(qgetenv("DAZA_VERSION_URL_OVERRIDE"));
    // An override that fails the loopback test is passed over silently and the next source is
    // tried.
    if (!over.isEmpty() && loopback(over)) return over;
    if (!qgetenv("DAZA_BASE_OVERRIDE").isEmpty() && loopback(BASE())) return BASE() + QLatin1String(PATH);
    return QStringLiteral(DAZA_VERSION_URL_DEFAULT);
}

QString version_relation(const QString& local, const QString& remote) {
    QList<qulonglong> a = pieces(local);
    QList<qulonglong> b = pieces(remote);
    // The shorter list is padded with zeros up to this width, so "1.2" equals "1.2.0" and the loop
    // below can index both lists safely.
    const int width = std::max({1, int(a.size()), int(b.size())});
    while (a.size() < width) a << 0;
    while (b.size() < width) b << 0;
    if (a == b) return QStringLiteral("equal");
    // The leftmost difference decides, compared as numbers: local 1.9 against remote 1.10 compares
    // 9 with 10 and gives "newer", where comparing text would say the opposite.
    for (int i = 0; i < width; ++i)
        if (a[i] != b[i]) return b[i] > a[i] ? QStringLiteral("newer") : QStringLiteral("older");
    return QStringLiteral("equal");
}

Json manifest_result(const Json& payload) { return record(payload.is_object() ? "android_only" : "invalid"); }

Json classify_fetch(const QString& error, const QString& text) {
    if (error == QLatin1String("timeout")) return record("timeout");
    if (!error.isEmpty()) return record("offline");
    if (text.isEmpty()) return record("invalid");
    const std::optional<Json> parsed = parse_strict(text.toStdString());
    if (!parsed) return record("invalid");
    return manifest_result(*parsed);
}

Json pull_manifest(double timeout) {
    TextReply reply;
    try {
        reply = request_text_within(QStringLiteral("GET"), VERSION_URL(), std::nullopt, {}, timeout, public_total());
    } catch (const ReplyTooBig&) {
        // Far more than a version file: not one.
        return classify_fetch(QString(), QString());
    } catch (const ProtocolError&) {
        // A reply that breaks HTTP is no reply.
        return classify_fetch(QStringLiteral("offline"));
    } catch (const DazaError& e) {
        // A timeout is told from other failures only by that word in the message, so rewording the
        // transport's errors could turn timeouts into "offline".
        const QString msg = QString::fromUtf8(e.what()).toLower();
        return classify_fetch(msg.contains(QLatin1String("timeout")) ? QStringLiteral("timeout")
                                                                     : QStringLiteral("offline"));
    }
    // Any other status is judged by its body alone, so an HTML error page ends as "invalid".
    if (reply.status == 0) return classify_fetch(QStringLiteral("offline"));
    return classify_fetch(QString(), reply.text);
}

QString update_text(const Json& result) {
    QString state;
    if (result.is_object()) {
        const Json* s = member(result, "state");
        if (s && !s->is_null()) state = qs(text_form(*s));
    }
    if (state == QLatin1String("timeout")) return t("update_timeout");
    if (state == QLatin1String("offline")) return t("update_offline");
    if (state == QLatin1String("invalid")) return t("update_bad");
    // Besides "android_only", this covers a missing, null or unknown state and a result that is
    // not an object.
    return t("update_gap");
}

}  // namespace daza

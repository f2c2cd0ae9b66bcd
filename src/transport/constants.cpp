/*
 * Picks the service origin, builds the User-Agent and makes a track's filter text. BASE reads the
 * environment on each call and falls back to the compiled-in origin when the override is missing
 * or is refused by the loopback check.
 */
#include "transport/constants.h"

#include "base/version.h"

#include <QStringList>
#include <QUrl>

#ifndef DAZA_BASE_DEFAULT
#define DAZA_BASE_DEFAULT "http://127.0.0.1:18787"
#endif

namespace daza {

namespace {
bool is_loopback_origin(const QString& s) {
    QUrl u(s, QUrl::StrictMode);
    if (!u.isValid() || !(u.scheme() == QLatin1String("http") || u.scheme() == QLatin1String("https"))) return false;
    if (!u.path().isEmpty() || u.hasQuery() || u.hasFragment() || !u.userInfo().isEmpty()) return false;
    const QString h = u.host();
    return h == QLatin1String("127.0.0.1") || h == QLatin1String("localhost");
}
}  // namespace

QString BASE() {
    // The sign-in token travels to this origin: an override may only name this machine.
    const QByteArray over = qgetenv("DAZA_BASE_OVERRIDE");
    if (!over.isEmpty()) {
        QString o = QString::fromUtf8(over);
        while (o.endsWith(QLatin1Char('/'))) o.chop(1);
        if (is_loopback_origin(o)) return o;
    }
    return QStringLiteral(DAZA_BASE_DEFAULT);
}

QString Track::blob() const {
    QStringList parts;
    for (const QString* f : {&title, &artist, &title_en, &artist_en})
        if (!f->isEmpty()) parts << *f;
    return parts.join(QLatin1Char(' ')).toLower();
}

QString UA() { return QStringLiteral("VelkV-Daza/") + QLatin1String(VERSION); }

}  // namespace daza

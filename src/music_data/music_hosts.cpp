/*
 * Works out which origins the music code talks to and encodes text for their query strings. An
 * origin is worked out anew on each call: loopback_override reads the environment and accepts or
 * drops the value, and a built-in default fills the gap. The referer and the media host derive
 * from MUSIC_SITE, so one override moves all three.
 */
#include "music_data/music_hosts.h"

#include "transport/constants.h"

#include <QUrl>

namespace daza {

namespace {

const char* const STAND_IN = "http://127.0.0.1:18787";

const char* const MIRRORS[3] = {
    "https://de1.api.radio-browser.info",
    "https://nl1.api.radio-browser.info",
    "https://at1.api.radio-browser.info",
};

// A loopback origin from the environment, without its trailing slashes; empty otherwise.
QString loopback_override(const char* name) {
    // Trailing slashes go first: one left on would count as a path below and be refused.
    QString o = QString::fromUtf8(qgetenv(name));
    while (o.endsWith(QLatin1Char('/'))) o.chop(1);
    if (o.isEmpty()) return {};
    QUrl u(o, QUrl::StrictMode);
    if (!u.isValid() || !(u.scheme() == QLatin1String("http") || u.scheme() == QLatin1String("https"))) return {};
    if (!u.path().isEmpty() || u.hasQuery() || u.hasFragment() || !u.userInfo().isEmpty()) return {};
    const QString h = u.host();
    // The whole host must match, so a longer name that begins with localhost is refused; the port
    // is free.
    if (h != QLatin1String("127.0.0.1") && h != QLatin1String("localhost")) return {};
    return o;
}

}  // namespace

QString MUSIC_SITE() {
    QString o = loopback_override("DAZA_MUSIC_SITE_OVERRIDE");
    if (!o.isEmpty()) return o;
    // The stand-in that serves the service also answers the search.
    o = loopback_override("DAZA_BASE_OVERRIDE");
    if (!o.isEmpty()) return o;
    return QString::fromLatin1(STAND_IN);
}

QString MUSIC_REFERER() { return MUSIC_SITE() + QLatin1Char('/'); }

QString MUSIC_MEDIA_HOST() { return QUrl(MUSIC_SITE()).host().toLower(); }

QStringList RADIO_MIRRORS() {
    QStringList out;
    for (int i = 0; i < 3; ++i) {
        // Variable names count from 1 and the array from 0: DAZA_RADIO_MIRROR1_OVERRIDE replaces
        // MIRRORS[0].
        const QByteArray name = "DAZA_RADIO_MIRROR" + QByteArray::number(i + 1) + "_OVERRIDE";
        const QString o = loopback_override(name.constData());
        out << (o.isEmpty() ? QString::fromLatin1(MIRRORS[i]) : o);
    }
    return out;
}

QString quote_query(const QString& text) {
    static const char HEX[] = "0123456789ABCDEF";
    QString out;
    for (unsigned char b : text.toUtf8()) {
        const bool keep = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '_' ||
                          b == '.' || b == '-' || b == '~' || b == '/';
        if (keep) {
            out += QLatin1Char(char(b));
        } else {
            out += QLatin1Char('%');
            // High four bits, then low four: a space, byte 0x20, gives "%20".
            out += QLatin1Char(HEX[b >> 4]);
            out += QLatin1Char(HEX[b & 15]);
        }
    }
    return out;
}

}  // namespace daza

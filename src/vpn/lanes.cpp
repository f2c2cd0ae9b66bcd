/*
 * Classifies a share link from its text alone, without touching the network. lane_of cuts out the
 * scheme, host, port and two query values; transport_of and route_of reduce these to short names,
 * and label_of picks the display text from them. No link is refused: one that cannot be read still
 * gets a class and a label, and only its ok flag is false.
 */
#include "vpn/lanes.h"

#include "base/text.h"
#include "vpn/engine_settings.h"
#include "vpn/vpn_core.h"

namespace daza {

Json LaneInfo::to_json() const {
    Json j = Json::object();
    j["label"] = ss(label);
    j["cls"] = ss(cls);
    j["ok"] = ok;
    j["scheme"] = ss(scheme);
    return j;
}

// The "@" is required, so a link without user info yields no host and cannot be ok. For
// "id@Host:443" after the scheme, the capture is "Host".
const QRegularExpression& _HOST() {
    static const QRegularExpression re(QStringLiteral("^[a-zA-Z0-9+.-]+://[^@/]*@\\[?([^\\]:/?#]+)"));
    return re;
}

const QRegularExpression& _PORT() {
    // Unicode properties: \d takes the digits of every script, as the link module's pattern does.
    static const QRegularExpression re(QStringLiteral("@\\[?[^\\]:/?#]+\\]?:(\\d{2,5})"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QSet<int>& _PROXY_PORTS() {
    static const QSet<int> ports{1080, 3128, 8118};
    return ports;
}

namespace {

// Works on whole code points because some scripts keep their digits outside the 16-bit range,
// where one digit fills two QChars. "443" builds up as 4, 44, 443. The port pattern passes at most
// five digits, so the value cannot overflow.
int digits_value(const QString& digits) {
    int v = 0;
    for (const uint cp : digits.toUcs4()) {
        const int d = QChar::digitValue(cp);
        if (d < 0) return 0;
        v = v * 10 + d;
    }
    return v;
}

// The network type is tested before the security, so ws with reality counts as "ws"; "reality" is
// left for links whose type is none of those above it.
QString transport_of(const QString& kind, const QString& security) {
    if (kind == QLatin1String("xhttp") || kind == QLatin1String("splithttp")) return QStringLiteral("xhttp");
    if (kind == QLatin1String("ws")) return QStringLiteral("ws");
    if (kind == QLatin1String("grpc")) return QStringLiteral("grpc");
    if (security == QLatin1String("reality")) return QStringLiteral("reality");
    return QStringLiteral("other");
}

// A known host decides before the remark is looked at. Without a "#" the remark is empty and the
// route falls through to "fi".
QString route_of(const QString& host, const QString& raw) {
    if (host == QLatin1String(engine_settings::CDN_CONTENT_HOST) ||
        host == QLatin1String(engine_settings::CDN_MEDIA_HOST))
        return QStringLiteral("cdn");
    if (host == QLatin1String(engine_settings::TURKEY_HOST)) return QStringLiteral("tr");
    const int hash = raw.lastIndexOf(QLatin1Char('#'));
    const QString remark = hash >= 0 ? raw.mid(hash + 1).toLower() : QString();
    // "velk-tr" may stand anywhere in the remark, but a bare "tr" counts only at its start.
    if (remark.contains(QLatin1String("velk-tr")) || remark.startsWith(QLatin1String("tr")))
        return QStringLiteral("tr");
    if (remark.contains(QLatin1String("velk-de"))) return QStringLiteral("de");
    return QStringLiteral("fi");
}

QString label_of(const QString& route, const QString& transport, const QString& scheme) {
    if (route == QLatin1String("cdn") && transport == QLatin1String("ws")) return QStringLiteral(u"کلودفلر · WS");
    if (route == QLatin1String("cdn") && transport == QLatin1String("xhttp"))
        return QStringLiteral(u"کلودفلر · XHTTP");
    if (transport == QLatin1String("reality")) {
        if (route == QLatin1String("tr")) return QStringLiteral(u"ترکیه · مستقیم");
        if (route == QLatin1String("de")) return QStringLiteral(u"آلمان · مستقیم");
        if (route == QLatin1String("fi")) return QStringLiteral(u"فنلاند · مستقیم");
    }
    return scheme.isEmpty() ? QStringLiteral("route") : scheme;
}

}  // namespace

// An absent link is treated as an empty one: label "route", class "fi:other", ok false.
LaneInfo lane_of(const std::optional<QString>& link) {
    const QString raw = trim_ws(link.value_or(QString()));
    const int colon = raw.indexOf(QLatin1Char(':'));
    const QString scheme = (colon >= 0 ? raw.left(colon) : raw).toLower();

    QString host;
    if (const QRegularExpressionMatch m = _HOST().match(raw); m.hasMatch()) host = m.captured(1).toLower();
    int port = 0;
    if (const QRegularExpressionMatch m = _PORT().match(raw); m.hasMatch()) port = digits_value(m.captured(1));

    QString query;
    const int qm = raw.indexOf(QLatin1Char('?'));
    if (qm >= 0) {
        query = raw.mid(qm + 1);
        // The remark is cut off first, or the last value would swallow it: "type=ws#name" has to
        // give "ws".
        const int hash = query.indexOf(QLatin1Char('#'));
        if (hash >= 0) query = query.left(hash);
    }
    QString kind;
    QString security;
    if (qm >= 0) {
        for (const QString& piece : query.split(QLatin1Char('&'))) {
            const int eq = piece.indexOf(QLatin1Char('='));
            const QString key = eq >= 0 ? piece.left(eq) : piece;
            const QString value = eq >= 0 ? piece.mid(eq + 1) : QString();
            // There is no early exit, so a repeated key keeps its last value: "type=ws&type=grpc"
            // gives "grpc".
            if (key == QLatin1String("type")) kind = value.toLower();
            if (key == QLatin1String("security")) security = value.toLower();
        }
    }

    const QString transport = transport_of(kind, security);
    const QString route = route_of(host, raw);

    LaneInfo info;
    info.label = label_of(route, transport, scheme);
    info.cls = route + QLatin1Char(':') + transport;
    // Port 0 means the pattern found nothing. The upper bound is still needed because five digits
    // can spell 70000.
    info.ok = !host.isEmpty() && !_PROXY_PORTS().contains(port) && port >= 1 && port <= 65535 &&
              _SCHEMES().contains(scheme);
    info.scheme = scheme;
    return info;
}

}  // namespace daza

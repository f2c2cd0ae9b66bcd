/*
 * Shared ground for the feed files: choosing a service's origin, making the GET, and reading
 * loosely typed JSON members. Failures come back as an empty optional or empty text, which lets
 * the row and line builders decide whether to drop an entry or use a default.
 */
#include "daily/feeds_common.h"
#include "base/json_text.h"
#include "transport/reply.h"

#include "base/text.h"
#include "lang/i18n.h"
#include "transport/errors.h"

#include <QUrl>

#include <cmath>
#include <cstdlib>
#include <string>

namespace daza::daily {

namespace {
// Accepts a bare origin only: scheme, host and an optional port. Hosts are compared whole, so a
// longer name that merely begins with "localhost" is refused.
bool loopback_origin(const QString& s) {
    QUrl u(s, QUrl::StrictMode);
    if (!u.isValid() || !(u.scheme() == QLatin1String("http") || u.scheme() == QLatin1String("https"))) return false;
    if (!u.path().isEmpty() || u.hasQuery() || u.hasFragment() || !u.userInfo().isEmpty()) return false;
    return u.host() == QLatin1String("127.0.0.1") || u.host() == QLatin1String("localhost");
}
}  // namespace

QString origin_or_override(const char* variable, const QString& fallback) {
    const QByteArray over = qgetenv(variable);
    if (!over.isEmpty()) {
        // Trailing slashes go before the check, because loopback_origin refuses any path and
        // callers append paths that begin with a slash. A refused override falls back silently.
        QString o = QString::fromUtf8(over);
        while (o.endsWith(QLatin1Char('/'))) o.chop(1);
        if (loopback_origin(o)) return o;
    }
    return fallback;
}

// Only these two exception types become "no value"; any other passes through to the caller. `why`
// is written on failure alone.
std::optional<TextReply> public_get(const QString& url, const Headers& headers, double timeout, QString* why) {
    try {
        return request_text_within(QStringLiteral("GET"), url, std::nullopt, headers, timeout, public_total());
    } catch (const DazaError& e) {
        if (why) *why = e.text();
    } catch (const ProtocolError&) {
        if (why) *why = t("net_down");
    }
    return std::nullopt;
}

std::optional<double> real_of(const Json& v) {
    double x = 0;
    if (v.is_boolean()) {
        x = v.get<bool>() ? 1.0 : 0.0;
    } else if (v.is_number()) {
        x = v.get<double>();
    } else if (v.is_string()) {
        const std::string s = ss(trim_ws(qs(v.get<std::string>())));
        if (s.empty()) return std::nullopt;
        // Only plain decimal numerals: sign, digits, point, exponent.
        for (char c : s)
            if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.' || c == 'e' ||
                  c == 'E'))
                return std::nullopt;
        // The character filter above keeps out the "inf", "nan" and hexadecimal forms strtod would
        // accept. The end check then refuses partial numerals such as "1-2".
        char* end = nullptr;
        x = std::strtod(s.c_str(), &end);
        if (end != s.c_str() + s.size()) return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Catches overflow too: "1e999" passes the filter but reads as infinity.
    if (!std::isfinite(x)) return std::nullopt;
    return x;
}

std::optional<long long> integer_of(const Json& v) {
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_number_integer()) return v.get<long long>();
    if (v.is_number_float()) {
        const double x = v.get<double>();
        // Converting a real outside the range of long long is undefined, so the bound sits just
        // under 2^63, about 9.22e18.
        if (!std::isfinite(x) || std::fabs(x) > 9e18) return std::nullopt;
        return static_cast<long long>(std::trunc(x));
    }
    if (v.is_string()) {
        const QString s = trim_ws(qs(v.get<std::string>()));
        // A point is refused here, so the text "12.5" has no value although the number 12.5 reads
        // as 12.
        for (QChar c : s)
            if (!(c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-'))) return std::nullopt;
        return whole_number(s);
    }
    return std::nullopt;
}

QString text_of(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    if (!truthy(v)) return QString();
    return qs(text_form(*v));
}

QString shown_of(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    if (!truthy(v)) return QString();
    return trim_ws(shown_head(*v, SHOWN_TEXT_MAX));
}

}  // namespace daza::daily

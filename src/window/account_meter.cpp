#include "window/account_meter.h"

#include "lang/amounts.h"
#include "lang/i18n.h"

#include <QStringList>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace daza {

namespace {

const Json* object_member(const Json& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    const Json* v = member(obj, key);
    return (v && v->is_object()) ? v : nullptr;
}

// Present with a value: neither missing, null nor the empty text.
const Json* given(const Json& header, const char* key) {
    const Json* v = member(header, key);
    if (!v || v->is_null()) return nullptr;
    if (v->is_string() && v->get_ref<const std::string&>().empty()) return nullptr;
    return v;
}

// A header value read as a real number: numbers as they are, true/false as 1/0, texts in
// decimal notation (blanks around allowed). No reading for anything else or a non-finite value.
std::optional<double> real_of(const Json& v) {
    double d = 0;
    if (v.is_boolean()) {
        d = v.get<bool>() ? 1 : 0;
    } else if (v.is_number()) {
        d = v.get<double>();
    } else if (v.is_string()) {
        bool ok = false;
        d = QString::fromStdString(v.get<std::string>()).trimmed().toDouble(&ok);
        if (!ok) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

// Cut toward zero; values beyond the 64-bit range stop at its ends.
std::int64_t whole(double d) {
    constexpr double two63 = 9223372036854775808.0;
    if (d >= two63) return std::numeric_limits<std::int64_t>::max();
    if (d < -two63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::trunc(d));
}

// "used_bytes" counts as 0 when missing, zero or empty.
Json used_of(const Json& header) {
    const Json* v = member(header, "used_bytes");
    return truthy(v) ? *v : Json(0);
}

QString with_n(const char* key, const QString& n) {
    QString s = t(key);
    s.replace(QStringLiteral("{n}"), n);
    return s;
}

}  // namespace

Json header_of(const Json& bundle) {
    if (!bundle.is_object()) return Json::object();
    const Json* h = object_member(bundle, "header");
    if (h && !h->empty()) return *h;
    const Json* sync = object_member(bundle, "sync");
    const Json* inner = object_member(sync ? *sync : bundle, "header");
    return inner ? *inner : Json::object();
}

QString gigabytes(std::int64_t bytes) {
    // One rounding of the exact quotient, the same on every platform and locale.
    char buf[64];
    const double gb = static_cast<double>(bytes) / 1e9;
    auto r = std::to_chars(buf, buf + sizeof buf, gb, std::chars_format::fixed, 1);
    return QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
}

QString meter_text(const Json& header) {
    QStringList parts;
    if (!header.is_object()) return QString();
    if (const Json* level = given(header, "level")) parts << with_n("level_line", fa_digits(*level));
    // Gold is an amount: a value that is none (1e30, -5, a word) is left out, never shown raw.
    if (const Json* gold = given(header, "gold"))
        if (const QString n = amount_text(gold); !n.isEmpty()) parts << with_n("wallet_gold", n);
    if (const Json* q = given(header, "quota_bytes")) {
        const auto qr = real_of(*q);
        const std::int64_t quota = qr ? whole(*qr) : 0;
        if (quota <= 0) {
            parts << t("quota_unl");
        } else {
            std::int64_t left = quota;
            if (const auto ur = real_of(used_of(header))) {
                const std::int64_t used = whole(*ur);
                if (used < 0 && quota > std::numeric_limits<std::int64_t>::max() + used)
                    left = std::numeric_limits<std::int64_t>::max();
                else
                    left = std::max<std::int64_t>(0, quota - used);
            }
            parts << with_n("quota_line", fa_digits(gigabytes(left)));
        }
    }
    return parts.join(QStringLiteral("  \u00B7  "));
}

bool volume_nearly_used(const Json& header) {
    if (!header.is_object()) return false;
    const Json* q = member(header, "quota_bytes");
    if (!q) return false;
    const auto quota = real_of(*q);
    const auto used = real_of(used_of(header));
    if (!quota || !used) return false;
    if (*quota <= 0) return false;
    return *used / *quota >= 0.9;
}

}  // namespace daza

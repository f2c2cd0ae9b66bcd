/*
 * Flattens JSON replies into objects of plain values and reads whole numbers from loosely typed
 * ones. _merge_scalars starts from the top level of a reply and lays the nested groups over it,
 * with _scalars filtering each layer. header_view works from a fixed key list instead, layering
 * three sections of a bundle and then filling two gaps. _num stands apart and answers with the
 * caller's default where a value has no reading.
 */
#include "service/header_view.h"

#include <QLocale>
#include <QRegularExpression>
#include <array>
#include <cmath>
#include <string_view>

#include "base/text.h"

namespace daza {

namespace {

constexpr std::array<std::string_view, 11> SECRET = {"key",   "secret",      "config", "pbk",  "phone_key", "password",
                                                     "token", "private_key", "links",  "peer", "image"};
constexpr std::array<std::string_view, 5> GROUPS = {"account", "fields", "user", "progress", "wallet"};
constexpr std::array<std::string_view, 12> HEADER_KEYS = {
    "level",   "level_override", "gold",  "xp",  "quota_bytes",  "used_bytes",
    "balance", "streak",         "isVip", "vip", "vip_approved", "staff"};

// Only null and "" count as empty. 0 and false are real readings, so a later balance of 0 does
// replace an earlier 50.
bool is_empty_value(const Json& v) { return v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty()); }

// Cuts toward zero; a reading outside the 64-bit range counts as none.
std::optional<std::int64_t> whole_of(double d) {
    // NaN must go here: both range comparisons below are false for it, so it would reach the cast.
    if (!std::isfinite(d)) return std::nullopt;
    const double t = std::trunc(d);
    // The upper bound is excluded because 2^63 is exact as a double but one too large for the
    // integer, while -2^63 still fits. Casting a value outside the range is undefined.
    if (t < -9223372036854775808.0 || t >= 9223372036854775808.0) return std::nullopt;
    return static_cast<std::int64_t>(t);
}

}  // namespace

bool is_scalar(const Json& v) { return v.is_string() || v.is_number() || v.is_boolean() || v.is_null(); }

bool is_secret_field(const std::string& name) {
    // Names are compared in their lower-case form: "Config" and "PEER" are secret too.
    const std::string low = ss(qs(name).toLower());
    for (auto s : SECRET)
        if (low == s) return true;
    return false;
}

Json _scalars(const Json& payload) {
    Json out = Json::object();
    if (!payload.is_object()) return out;
    for (auto it = payload.begin(); it != payload.end(); ++it) {
        if (is_secret_field(it.key())) continue;
        if (is_scalar(it.value())) out[it.key()] = it.value();
    }
    return out;
}

Json _merge_scalars(const Json& payload) {
    if (!payload.is_object()) return Json::object();
    Json out = _scalars(payload);
    // Groups run in array order: a top-level level of 1, 2 in "user" and 3 in "wallet" end as 3. A
    // null in a group also overwrites, since null is a scalar.
    for (auto g : GROUPS) {
        const Json* grp = member(payload, g);
        if (!grp || !grp->is_object()) continue;
        Json inner = _scalars(*grp);
        for (auto it = inner.begin(); it != inner.end(); ++it) out[it.key()] = it.value();
    }
    return out;
}

Json header_view(const Json& bundle) {
    // Static, so that source can return a reference that is still valid after the lambda ends. An
    // absent section then simply has no keys.
    static const Json empty = Json::object();
    auto source = [&](std::string_view name) -> const Json& {
        const Json* s = bundle.is_object() ? member(bundle, name) : nullptr;
        return (s && s->is_object()) ? *s : empty;
    };
    Json view = Json::object();
    // With gold 5 in pulse, "" in snapshot and 7 in progress the view gets 7; without the progress
    // value it keeps 5.
    for (const Json* src : {&source("pulse"), &source("snapshot"), &source("progress")}) {
        for (auto k : HEADER_KEYS) {
            const Json* v = member(*src, k);
            if (v && !is_empty_value(*v)) view[std::string(k)] = *v;
        }
    }
    // The override is only a stand-by for a bundle with no level. Empty values were never stored
    // above, so testing for presence is enough.
    if (!member(view, "level"))
        if (const Json* o = member(view, "level_override")) view["level"] = *o;
    if (!member(view, "balance") && bundle.is_object())
        if (const Json* b = member(bundle, "balance"); b && !is_empty_value(*b)) view["balance"] = *b;
    return view;
}

std::int64_t _num(const Json& value, std::int64_t dflt) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            // Above INT64_MAX the cast would turn the value negative, so the default is given
            // instead.
            const auto u = value.get<std::uint64_t>();
            return u > static_cast<std::uint64_t>(INT64_MAX) ? dflt : static_cast<std::int64_t>(u);
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) return whole_of(value.get<double>()).value_or(dflt);
    if (!value.is_string()) return dflt;
    // A decimal number only: "nan", "inf" and other words have no reading.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString text = trim_ws(qs(value.get<std::string>()));
    if (!decimal.match(text).hasMatch()) return dflt;
    bool ok = false;
    // Whole digits are read exactly; a double would round beyond 2^53.
    const qlonglong whole = text.toLongLong(&ok, 10);
    // "12" returns here. "12.9" and "1e3" are not whole digits and go on through the double,
    // giving 12 and 1000. "9223372036854775808" is too large for this step, reads as 2^63 below
    // and ends as dflt.
    if (ok) return whole;
    const double d = QLocale::c().toDouble(text, &ok);
    if (!ok) return dflt;
    return whole_of(d).value_or(dflt);
}

}  // namespace daza

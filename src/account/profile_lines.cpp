/*
 * Turns two JSON records of an account, header and pulse, into display rows and translated lines.
 * profile_extra picks out the rows, profile_lines words them, and who_lines puts the name, level,
 * gold and plan lines in front. XP, next-level and plan values may arrive as numbers or as text,
 * so read_real takes both; one it cannot read yields no value rather than an error. The overloads
 * without a time pass the current clock in seconds.
 */
#include "account/profile_lines.h"

#include "base/json_text.h"
#include "base/text.h"
#include "lang/amounts.h"
#include "lang/i18n.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace daza {

namespace {

// The result refers either to v itself or to a shared empty object, so v has to outlive it.
// Callers can then look up keys without first checking for null, lists or text.
const Json& record(const Json& v) {
    static const Json empty = Json::object();
    return v.is_object() ? v : empty;
}

// A missing key and a JSON null come out the same here; code that must tell them apart, as
// who_lines does for level and gold, calls member instead.
const Json& field(const Json& obj, const char* key) {
    static const Json null;
    const Json* v = member(obj, key);
    return v ? *v : null;
}

// Zero and false are not blank: an XP of 0 still gets its row.
bool blank(const Json& v) {
    return v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty());
}

// A whole number as digits (no exponent, no point).
QString whole_text(double d) {
    // The bound lies below 2^63, about 9.22e18, so the cast cannot overflow; larger values are
    // printed in fixed notation.
    if (std::fabs(d) < 9.0e18) return QString::number(static_cast<qint64>(d));
    return QString::number(d, 'f', 0);
}

// The whole-number reading of "xp" and "level": finite, cut toward zero.
std::optional<double> whole_of(const Json& v) {
    // Unsigned first: it also counts as an integer, and above 2^63 - 1 would read negative.
    if (v.is_number_unsigned()) return static_cast<double>(v.get<std::uint64_t>());
    if (v.is_number_integer()) return static_cast<double>(v.get<std::int64_t>());
    const std::optional<double> r = read_real(v);
    if (!r || !std::isfinite(*r)) return std::nullopt;
    return std::trunc(*r);
}

// Digits of a whole reading, exact for integers that JSON holds as integers.
QString whole_digits(const Json& v, double whole) {
    // Going through the double would lose digits past 2^53: 9007199254740993 would print as
    // 9007199254740992.
    if (v.is_number_unsigned()) return QString::number(v.get<std::uint64_t>());
    if (v.is_number_integer()) return QString::number(v.get<std::int64_t>());
    return whole_text(whole);
}

bool any_true(const Json& obj, std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        if (is_true(field(obj, k))) return true;
    return false;
}

}  // namespace

double xp_for_level(double level) {
    const double n = std::trunc(level);
    // Written as a negated comparison so that NaN also gives 0. Level 1 needs 50 and level 2 needs
    // 174, from 50 * 3.482.
    if (!(n >= 1)) return 0;
    return std::nearbyint(50.0 * std::pow(n, 1.8));
}

std::optional<double> read_real(const Json& v) {
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    if (v.is_number()) return v.get<double>();
    if (!v.is_string()) return std::nullopt;
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    const QString s = trim_ws(qs(v.get<std::string>()));
    if (!number.match(s).hasMatch()) return std::nullopt;
    bool ok = false;
    const double d = s.toDouble(&ok);
    // An exponent too large still reads (as an infinity), like any decimal reader.
    if (!ok && !std::isinf(d)) return std::nullopt;
    return d;
}

QString plan_state(const Json& until, double now) {
    std::optional<double> r = read_real(until);
    // NaN would fail every comparison below and come out as "off", so it is turned away here;
    // positive infinity goes through and reads as "on" for a finite now.
    if (!r || std::isnan(*r)) return QString();
    double at = *r;
    // 1,700,000,000,000 becomes 1,700,000,000 seconds and is kept, while 20,000,000,000 becomes
    // 20,000,000 and falls below the lower bound.
    if (at > 10000000000.0) at /= 1000.0;
    if (at < 1000000000.0) return QString();
    return at > now ? QStringLiteral("on") : QStringLiteral("off");
}

QString plan_state(const Json& until) {
    return plan_state(until, QDateTime::currentMSecsSinceEpoch() / 1000.0);
}

QString plan_end_date(const Json& until) {
    std::optional<double> r = read_real(until);
    if (!r || !std::isfinite(*r)) return QString();
    double at = *r;
    if (at > 10000000000.0) at /= 1000.0;
    // Up to the end of year 9999, the last one a calendar date is written for.
    if (at < 1000000000.0 || at >= 253402300800.0) return QString();
    // The range check has to come before this cast, which is undefined for a double outside
    // qint64. The day is taken in local time, so near midnight it can differ from the UTC day.
    const QDate day = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(at)).date();
    if (!day.isValid()) return QString();
    const bool persian = lang() == QLatin1String("fa");
    return fa_digits(QLocale::c().toString(day, persian ? QStringLiteral("yyyy/MM/dd") : QStringLiteral("yyyy-MM-dd")));
}

QList<ProfileRow> profile_extra(const Json& header_in, const Json& pulse_in, double now) {
    const Json& header = record(header_in);
    const Json& pulse = record(pulse_in);
    QList<ProfileRow> rows;
    if (is_true(field(pulse, "staff")) || is_true(field(header, "staff")))
        rows << ProfileRow{QStringLiteral("badge"), QStringLiteral("staff"), std::nullopt};
    if (any_true(header, {"isVip", "vip", "vip_approved"}) || any_true(pulse, {"isVip", "vip", "vip_approved"}))
        rows << ProfileRow{QStringLiteral("badge"), QStringLiteral("vip"), std::nullopt};
    const Json& xp = field(header, "xp");
    if (!blank(xp)) {
        if (const std::optional<double> x = whole_of(xp)) {
            ProfileRow row{QStringLiteral("xp"), whole_digits(xp, *x), std::nullopt};
            const Json& level = field(header, "level");
            if (!blank(level))
                if (const std::optional<double> l = whole_of(level)) {
                    // The target belongs to the level after the current one: level 1 gives
                    // xp_for_level(2), which is 174. An unreadable level or a target that
                    // overflows leaves next unset, and the XP row is still added.
                    const double need = xp_for_level(*l + 1);
                    if (std::isfinite(need)) row.next = whole_text(need);
                }
            rows << row;
        }
    }
    const QString state = plan_state(field(pulse, "v2ray_until"), now);
    if (!state.isEmpty()) rows << ProfileRow{QStringLiteral("plan"), state, std::nullopt};
    return rows;
}

QList<ProfileRow> profile_extra(const Json& header, const Json& pulse) {
    return profile_extra(header, pulse, QDateTime::currentMSecsSinceEpoch() / 1000.0);
}

QStringList profile_lines(const Json& header, const Json& pulse, double now) {
    QStringList lines;
    for (const ProfileRow& row : profile_extra(header, pulse, now)) {
        if (row.kind == QLatin1String("badge")) {
            lines << t(row.value == QLatin1String("staff") ? "badge_staff" : "badge_vip");
        } else if (row.kind == QLatin1String("xp")) {
            lines << fill(t("xp_line"), {{QStringLiteral("n"), fa_digits(row.value)},
                                         {QStringLiteral("nxt"), row.next ? fa_digits(*row.next) : QString()}});
        } else {
            lines << t(row.value == QLatin1String("on") ? "plan_on" : "plan_off");
        }
    }
    return lines;
}

QStringList profile_lines(const Json& header, const Json& pulse) {
    return profile_lines(header, pulse, QDateTime::currentMSecsSinceEpoch() / 1000.0);
}

QStringList who_lines(const QString& username, const Json& sync_in, double now) {
    const Json& sync = record(sync_in);
    const Json& pulse = record(field(sync, "pulse"));
    const Json& header = record(field(sync, "header"));
    QString name = username;
    if (name.isEmpty() && truthy(member(sync, "username"))) name = qs(text_form(sync["username"]));
    // The header's value wins whenever the header has the key, even an empty one.
    const Json& level = member(header, "level") ? field(header, "level") : field(pulse, "level");
    const Json& gold = member(header, "gold") ? field(header, "gold") : field(pulse, "gold");
    QStringList lines;
    if (!name.isEmpty()) lines << QStringLiteral("@") + name;
    if (!blank(level)) lines << fill(t("level_line"), {{QStringLiteral("n"), fa_digits(level)}});
    // Gold is an amount: shown only when it is one (amount_text), never raw.
    if (!blank(gold))
        if (const QString n = amount_text(gold); !n.isEmpty()) lines << fill(t("wallet_gold"), {{QStringLiteral("n"), n}});
    const Json& plan = field(pulse, "v2ray_until");
    if (truthy(plan)) {
        const QString end = plan_end_date(plan);
        // A value such as "forever" has no end date, so its own text is shown, shortened;
        // plan_state finds no time in it either, and no on or off line follows.
        lines << (end.isEmpty() ? t("profile_plan") + QStringLiteral(" ") + text_head(plan, 40)
                                : fill(t("profile_plan_until"), {{QStringLiteral("d"), end}}));
    }
    lines << profile_lines(header, pulse, now);
    QStringList shown;
    for (const QString& l : lines)
        if (!l.isEmpty()) shown << l;
    return shown;
}

QStringList who_lines(const QString& username, const Json& sync) {
    return who_lines(username, sync, QDateTime::currentMSecsSinceEpoch() / 1000.0);
}

}  // namespace daza

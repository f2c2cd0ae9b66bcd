#include "vpn_page/plan_card.h"

#include "base/json_text.h"
#include "base/rows.h"
#include "base/text.h"
#include "base/values.h"
#include "lang/amounts.h"
#include "lang/i18n.h"
#include "window/helpers.h"

#include <cmath>
#include <limits>
#include <optional>

namespace daza {

namespace {

const Json kNull;

const Json kEmptyObject = Json::object();

// A JSON object, or an empty one for anything else; the object itself, not a copy: a pulse
// may be megabytes.
const Json& object_or_empty(const Json* v) { return v && v->is_object() ? *v : kEmptyObject; }

// The header's value when the header holds the key (even a null), else the pulse's.
const Json& header_first(const Json& header, const Json& pulse, const char* key) {
    if (const Json* h = member(header, key)) return *h;
    if (const Json* p = member(pulse, key)) return *p;
    return kNull;
}

// A finite number out of a JSON number or a text holding a decimal number.
std::optional<double> finite_number(const Json& v) {
    double x = 0;
    if (v.is_number()) {
        x = v.get<double>();
    } else if (v.is_string()) {
        bool ok = false;
        x = trim_ws(qs(v.get<std::string>())).toDouble(&ok);
        if (!ok) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(x)) return std::nullopt;
    return x;
}

// The volume line: unlimited without a positive quota, else the decimal gigabytes left.
QString quota_text(const Json& quota, const Json& used_value) {
    double q = 0, used = 0;
    const std::optional<double> qn = finite_number(quota);
    std::optional<double> un = 0.0;
    if (truthy(used_value)) un = finite_number(used_value);
    if (qn && un) {
        q = std::trunc(*qn);
        used = std::trunc(*un);
    }
    if (q <= 0) return t("quota_unl");
    const double left = std::max(0.0, q - used) / 1e9;
    return fill(t("quota_line"), {{QStringLiteral("n"), fa_digits(QString::number(left, 'f', 1))}});
}

// The plan end as whole seconds since 1970; 0 when it cannot be read.
std::int64_t until_seconds(const Json& v) {
    std::int64_t n = 0;
    if (v.is_number_integer()) {
        n = v.is_number_unsigned() ? static_cast<std::int64_t>(
                                         std::min<std::uint64_t>(v.get<std::uint64_t>(),
                                                                 std::numeric_limits<std::int64_t>::max()))
                                   : v.get<std::int64_t>();
    } else if (v.is_number_float()) {
        const double x = v.get<double>();
        if (!std::isfinite(x)) return 0;
        if (x >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
        if (x <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
        n = static_cast<std::int64_t>(std::trunc(x));
    } else if (v.is_string()) {
        n = whole_number(qs(v.get<std::string>())).value_or(0);
    }
    if (n > 10000000000LL) n = floor_div(n, 1000);
    return n;
}

// The most characters a line of the card takes of a service text: a broadcast, a note or a
// name of megabytes shows its opening, and only that much of it is decoded.
constexpr int CARD_TEXT_MAX = 180;

}  // namespace

QStringList card_lines(const Json& plan, const Json& sync, const QString& username, std::int64_t now,
                       const QString& core_label) {
    const Json& pulse = object_or_empty(member(sync, "pulse"));
    const Json& header = object_or_empty(member(sync, "header"));
    QStringList lines;

    const Json* sync_name = member(sync, "username");
    const QString name =
        truthy(sync_name) ? text_head(*sync_name, CARD_TEXT_MAX) : first_chars(username, CARD_TEXT_MAX);
    if (!name.isEmpty()) lines << keep_ltr(QStringLiteral("@") + name);

    if (const Json* staff = member(pulse, "staff"); truthy(staff))
        lines << QStringLiteral("staff ") + text_head(*staff, CARD_TEXT_MAX);

    // Amounts (the balance, gold) are shown only when they are amounts, never raw.
    if (const Json* balance = member(sync, "balance"); balance && !balance->is_null())
        if (const QString n = amount_text(balance); !n.isEmpty()) lines << QStringLiteral("wallet ") + n;

    if (const Json& level = header_first(header, pulse, "level"); !level.is_null())
        lines << fill(t("level_line"), {{QStringLiteral("n"), fa_digits(level)}});

    if (const Json& gold = header_first(header, pulse, "gold"); !gold.is_null())
        if (const QString n = amount_text(gold); !n.isEmpty()) lines << fill(t("wallet_gold"), {{QStringLiteral("n"), n}});

    if (const Json& quota = header_first(header, pulse, "quota_bytes"); !quota.is_null())
        lines << quota_text(quota, header_first(header, pulse, "used_bytes"));

    Json until = 0;
    if (const Json* u = member(pulse, "v2ray_until"); truthy(u))
        until = *u;
    else if (const Json* pu = member(plan, "until"); truthy(pu))
        until = *pu;
    if (const std::int64_t end = until_seconds(until); end > 0) {
        const std::int64_t left = end > now ? end - now : 0;
        lines << QStringLiteral("plan %1d %2h left").arg(left / 86400).arg((left % 86400) / 3600);
    }

    const Json* friends_value = member(sync, "friends");
    if (!truthy(friends_value) || friends_value->is_array())
        lines << QStringLiteral("friends ") + QString::number(rows_total(sync, "friends"));

    if (const Json* broadcast = member(pulse, "broadcast"); truthy(broadcast))
        lines << text_head(*broadcast, CARD_TEXT_MAX);

    if (const Json* note = member(plan, "note"); truthy(note)) lines << text_head(*note, CARD_TEXT_MAX);

    lines << QStringLiteral("xray ") + core_label;
    lines << QStringLiteral("server plan ") + (truthy(member(plan, "active")) ? QStringLiteral("on") : QStringLiteral("off"));
    return lines;
}

QString log_text(const CoreView& view) {
    QStringList lines = view.lines;
    if (!view.last_error.isEmpty() && (lines.isEmpty() || lines.last() != view.last_error)) lines << view.last_error;
    const QString state = view.running ? QStringLiteral("running") : QStringLiteral("stopped");
    return state + QLatin1Char('\n') + lines.mid(std::max(0, static_cast<int>(lines.size()) - 8)).join(QLatin1Char('\n'));
}

QString report_body(const QString& typed, const QString& last_error) {
    QString body = trim_ws(typed);
    if (!last_error.isEmpty()) body += QStringLiteral("\ncore: ") + first_chars(last_error, 240);
    return body;
}

}  // namespace daza

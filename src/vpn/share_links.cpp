#include "vpn/share_links.h"

#include "lang/i18n.h"

#include "base/text.h"
#include "vpn/outbound.h"
#include "vpn/stream_settings.h"
#include "vpn/vpn_core.h"

#include <QVector>

#include <algorithm>

namespace daza {

namespace {

bool is_hex(QChar c) {
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

bool is_ascii_digit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

bool is_ascii_letter(QChar c) {
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// Dotted IPv4 of four decimal parts without leading zeros, each up to 255.
bool is_ipv4(const QStringRef& s) {
    const QVector<QStringRef> parts = s.split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    for (const QStringRef& p : parts) {
        if (p.isEmpty() || p.size() > 3) return false;
        for (QChar c : p)
            if (!is_ascii_digit(c)) return false;
        if (p.size() > 1 && p[0] == QLatin1Char('0')) return false;
        if (p.toInt() > 255) return false;
    }
    return true;
}

// An IPv6 address, optionally with a non-empty zone after "%".
bool is_ipv6(const QStringRef& text) {
    QStringRef s = text;
    const int pct = s.indexOf(QLatin1Char('%'));
    if (pct >= 0) {
        const QStringRef zone = s.mid(pct + 1);
        if (zone.isEmpty() || zone.contains(QLatin1Char('%'))) return false;
        s = s.left(pct);
    }
    QVector<QStringRef> parts = s.split(QLatin1Char(':'));
    if (parts.size() < 3) return false;
    int groups = 0;
    if (parts.last().contains(QLatin1Char('.'))) {
        if (!is_ipv4(parts.last())) return false;
        // The dotted tail stands for two groups.
        static const QString zero = QStringLiteral("0");
        parts.removeLast();
        parts.append(QStringRef(&zero));
        parts.append(QStringRef(&zero));
    }
    if (parts.size() > 9) return false;
    // Leading and trailing "::" leave one empty piece at each end.
    int start = 0;
    int end = parts.size();
    if (parts.first().isEmpty()) {
        if (parts.size() < 2 || !parts[1].isEmpty()) return false;
        start = 1;
    }
    if (parts.last().isEmpty()) {
        if (!parts[parts.size() - 2].isEmpty()) return false;
        end = parts.size() - 1;
    }
    int skips = 0;
    for (int i = start; i < end; ++i) {
        const QStringRef& p = parts[i];
        if (p.isEmpty()) {
            ++skips;
            continue;
        }
        if (p.size() > 4) return false;
        for (QChar c : p)
            if (!is_hex(c)) return false;
        ++groups;
    }
    if (skips > 1) return false;
    if (skips == 1) return groups < 8;
    return groups == 8 && start == 0 && end == parts.size();
}

// What may stand between brackets in a host: IPv6 or the "v<hex>.<text>" future form.
bool bracket_ok(const QStringRef& inner) {
    if (inner.startsWith(QLatin1Char('v'))) {
        int i = 1;
        while (i < inner.size() && is_hex(inner[i])) ++i;
        return i > 1 && i < inner.size() - 1 && inner[i] == QLatin1Char('.');
    }
    if (is_ipv4(inner)) return false;
    return is_ipv6(inner);
}

QString lower_host(const QStringRef& host) {
    const int pct = host.indexOf(QLatin1Char('%'));
    if (pct < 0) return host.toString().toLower();
    return host.left(pct).toString().toLower() + host.mid(pct);
}

QString lower_text(const QString& s) { return s.toLower(); }

bool dropped_in_link(QChar c) { return c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'); }

// True when a line's scheme text names one of our schemes in any case.
bool supported_scheme(const QStringRef& scheme) {
    // Some letters outside ASCII lower to ASCII ones; only those need the full lowering.
    for (QChar c : scheme)
        if (c.unicode() >= 0x80) return _SCHEMES().contains(lower_text(scheme.toString()));
    for (const QString& known : _SCHEMES())
        if (scheme.compare(known, Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace

Json LinkRow::to_json() const {
    Json j = Json::object();
    j["remark"] = ss(remark);
    j["scheme"] = ss(scheme);
    j["lane"] = ss(lane);
    j["host"] = ss(host);
    j["port"] = port;
    return j;
}

QString SplitLink::body() const { return trim_ws(authority + path); }

std::optional<SplitLink> split_link(const QString& link) {
    // Tabs and line breaks anywhere in a link are dropped; most links have none.
    QString text = link;
    if (std::any_of(link.begin(), link.end(), dropped_in_link)) {
        text.clear();
        text.reserve(link.size());
        for (QChar c : link)
            if (!dropped_in_link(c)) text.append(c);
    }
    int lead = 0;
    while (lead < text.size() && text[lead].unicode() <= 0x20) ++lead;

    // The parts are cut from `text` by position; only the fields of the result are copied.
    SplitLink out;
    QStringRef rest = text.midRef(lead);
    const int colon = rest.indexOf(QLatin1Char(':'));
    if (colon > 0 && is_ascii_letter(rest[0])) {
        bool ok = true;
        for (int i = 0; i < colon && ok; ++i) {
            const QChar c = rest[i];
            ok = is_ascii_letter(c) || is_ascii_digit(c) || c == QLatin1Char('+') || c == QLatin1Char('-') ||
                 c == QLatin1Char('.');
        }
        if (ok) {
            out.scheme = rest.left(colon).toString().toLower();
            rest = rest.mid(colon + 1);
        }
    }

    if (rest.startsWith(QLatin1String("//"))) {
        rest = rest.mid(2);
        int cut = rest.size();
        for (QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
            const int at = rest.indexOf(stop);
            if (at >= 0 && at < cut) cut = at;
        }
        out.authority = rest.left(cut).toString();
        rest = rest.mid(cut);
    }
    const int hash = rest.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
        out.fragment = rest.mid(hash + 1).toString();
        rest = rest.left(hash);
    }
    const int qm = rest.indexOf(QLatin1Char('?'));
    if (qm >= 0) {
        out.query = rest.mid(qm + 1).toString();
        rest = rest.left(qm);
    }
    out.path = rest.toString();

    const QString& auth = out.authority;
    const int open = auth.indexOf(QLatin1Char('['));
    const bool close = auth.contains(QLatin1Char(']'));
    if ((open >= 0) != close) return std::nullopt;
    if (open >= 0) {
        const QStringRef after = auth.midRef(open + 1);
        const int end = after.indexOf(QLatin1Char(']'));
        if (!bracket_ok(end >= 0 ? after.left(end) : after)) return std::nullopt;
    }

    const int at = auth.lastIndexOf(QLatin1Char('@'));
    QStringRef hostinfo(&auth);
    if (at >= 0) {
        const QStringRef userinfo = auth.leftRef(at);
        hostinfo = auth.midRef(at + 1);
        const int uc = userinfo.indexOf(QLatin1Char(':'));
        if (uc >= 0) {
            out.username = userinfo.left(uc).toString();
            out.password = userinfo.mid(uc + 1).toString();
        } else {
            out.username = userinfo.toString();
        }
    }
    QStringRef host;
    QStringRef port_text;
    const int ob = hostinfo.indexOf(QLatin1Char('['));
    if (ob >= 0) {
        const QStringRef bracketed = hostinfo.mid(ob + 1);
        const int cb = bracketed.indexOf(QLatin1Char(']'));
        host = cb >= 0 ? bracketed.left(cb) : bracketed;
        const QStringRef tail = cb >= 0 ? bracketed.mid(cb + 1) : QStringRef();
        const int pc = tail.indexOf(QLatin1Char(':'));
        if (pc >= 0) port_text = tail.mid(pc + 1);
    } else {
        const int pc = hostinfo.indexOf(QLatin1Char(':'));
        host = pc >= 0 ? hostinfo.left(pc) : hostinfo;
        if (pc >= 0) port_text = hostinfo.mid(pc + 1);
    }
    if (!host.isEmpty()) out.hostname = lower_host(host);
    if (!port_text.isEmpty()) {
        bool digits = true;
        for (QChar c : port_text)
            if (!is_ascii_digit(c)) digits = false;
        // Six or more digits cannot be a port; stop before the value could overflow.
        int zeros = 0;
        while (zeros < port_text.size() - 1 && port_text[zeros] == QLatin1Char('0')) ++zeros;
        const QStringRef trimmed = port_text.mid(zeros);
        if (digits && trimmed.size() <= 5 && trimmed.toInt() <= 65535)
            out.port = trimmed.toInt();
        else
            out.port_unreadable = true;
    }
    return out;
}

namespace {

// Hands each "name=value" piece of a query that has a value to take(name, value), in order,
// until take answers true.
template <typename Take>
void each_pair(const QString& query, Take take) {
    int from = 0;
    while (from <= query.size()) {
        int amp = query.indexOf(QLatin1Char('&'), from);
        if (amp < 0) amp = query.size();
        const QStringRef piece = query.midRef(from, amp - from);
        from = amp + 1;
        const int eq = piece.indexOf(QLatin1Char('='));
        if (eq < 0 || eq == piece.size() - 1) continue;
        if (take(piece.left(eq), piece.mid(eq + 1))) return;
    }
}

}  // namespace

QueryMap query_map(const QString& query) {
    QueryMap map;
    each_pair(query, [&map](const QStringRef& name, const QStringRef& value) {
        map[percent_decode(name.toString(), true)].append(percent_decode(value.toString(), true));
        return false;
    });
    return map;
}

QString _first(const QueryMap& query, const QString& key, const QString& fallback) {
    const auto it = query.constFind(key);
    if (it == query.constEnd() || it->isEmpty()) return fallback;
    return percent_decode(it->first(), false);
}

QString query_value(const QString& query, const QString& key, const QString& fallback) {
    QString found = fallback;
    each_pair(query, [&](const QStringRef& name, const QStringRef& value) {
        // A name without "%" or "+" reads as itself.
        const bool coded = name.contains(QLatin1Char('%')) || name.contains(QLatin1Char('+'));
        if (coded ? percent_decode(name.toString(), true) != key : name != key) return false;
        found = percent_decode(percent_decode(value.toString(), true), false);
        return true;
    });
    return found;
}

std::optional<QString> _b64_text(const QString& text) {
    const std::optional<QByteArray> bytes = b64_lenient(pad_b64(text));
    if (!bytes) return std::nullopt;
    // Not QString::fromUtf8: it gives one U+FFFD per byte of a cut-off sequence.
    return decode_utf8(*bytes);
}

std::optional<QByteArray> _b64_link_bytes(const QString& text) { return b64_loose(text); }

std::optional<QString> _b64_link_text(const QString& text) {
    const std::optional<QByteArray> bytes = _b64_link_bytes(text);
    if (!bytes) return std::nullopt;
    return decode_utf8(*bytes);
}

bool port_in_range(long long port) { return port >= 1 && port <= 65535; }

namespace {

// The outbound of a split link; `vmess_doc` is its body as _vmess_json reads it (vmess
// links only), so a caller that shows the body's remark does not decode it again.
std::optional<Json> outbound_of(const SplitLink& parsed, const std::optional<Json>& vmess_doc) {
    const QueryMap query = query_map(parsed.query);
    std::optional<Json> outbound;
    const QString& scheme = parsed.scheme;
    if (scheme == QLatin1String("vless"))
        outbound = _vless(parsed, query);
    else if (scheme == QLatin1String("trojan"))
        outbound = _trojan(parsed, query);
    else if (scheme == QLatin1String("vmess"))
        outbound = _vmess_outbound(vmess_doc);
    else if (scheme == QLatin1String("ss"))
        outbound = _shadowsocks(parsed, query);
    if (!outbound) return std::nullopt;
    _attach_extras(*outbound, query);
    return outbound;
}

std::optional<Json> vmess_doc_of(const SplitLink& parsed) {
    if (parsed.scheme != QLatin1String("vmess")) return std::nullopt;
    return _vmess_json(parsed);
}

}  // namespace

std::optional<Json> build_outbound(const QString& link) {
    const std::optional<SplitLink> parsed = split_link(trim_ws(link));
    if (!parsed) return std::nullopt;
    return outbound_of(*parsed, vmess_doc_of(*parsed));
}

std::optional<LinkRow> describe(const QString& link) {
    const std::optional<SplitLink> parsed = split_link(trim_ws(link));
    if (!parsed) return std::nullopt;
    const std::optional<Json> vmess_doc = vmess_doc_of(*parsed);
    // The row needs only the outbound's security and network, not the outbound itself.
    const std::optional<StreamKind> kind = _stream_kind_of(*parsed, vmess_doc);
    if (!kind) return std::nullopt;
    const QString& scheme = parsed->scheme;
    QString remark = percent_decode(parsed->fragment.isEmpty() ? scheme : parsed->fragment, false);
    if (vmess_doc) {
        const Json* ps = member(*vmess_doc, "ps");
        if (truthy(ps)) remark = qs(text_form(*ps));
    }

    LinkRow row;
    // No more UTF-16 units than the limit means no more code points either.
    row.remark = remark.size() <= 48 ? remark : first_chars(remark, 48);
    if (row.remark.isEmpty()) row.remark = scheme;
    row.scheme = scheme;
    row.lane = scheme + QLatin1Char(':') + kind->security + QLatin1Char('/') + kind->network;
    return row;
}

QString refusal_of(const QString& link) {
    const std::optional<SplitLink> parsed = split_link(trim_ws(link));
    if (!parsed || parsed->scheme != QLatin1String("ss")) return QString();
    const QString plugin = trim_ws(_first(query_map(parsed->query), QStringLiteral("plugin")));
    if (plugin.isEmpty()) return QString();
    // The plugin's options follow its name after ";" and may hold a host or a key.
    QString name = trim_ws(plugin.section(QLatin1Char(';'), 0, 0));
    if (name.isEmpty()) name = QStringLiteral("?");
    return fill(t("ss_plugin_left_out"), {{QStringLiteral("name"), first_chars(name, 40)}});
}

namespace {

// Hands each line of a text (lines end at "\n" or "\r") that holds "://" to take(from, end).
// The plain text and the bytes of a Base64 body are both read this way, so the two give the
// same lines.
template <typename Unit, typename Take>
void each_link_line(const Unit* p, int len, Take take) {
    for (int from = 0; from < len;) {
        int end = from;
        bool link = false;
        for (; end < len && p[end] != '\n' && p[end] != '\r'; ++end)
            if (p[end] == ':' && end + 2 < len && p[end + 1] == '/' && p[end + 2] == '/') link = true;
        if (link) take(from, end);
        from = end + 1;
    }
}

// True when the text holds "://" anywhere (a quick look over a body of megabytes).
bool holds_link_mark(QStringView text) {
    const char16_t* p = text.utf16();
    const qsizetype len = text.size();
    for (qsizetype i = 0; i + 2 < len; ++i)
        if (p[i] == ':' && p[i + 1] == '/' && p[i + 2] == '/') return true;
    return false;
}

// The line trimmed of white space, when it is a link of one of our schemes.
void keep_link(const QString& piece, QStringList& out) {
    const ushort* p = piece.utf16();
    int a = 0, b = piece.size();
    // Every white-space character is in the BMP, so UTF-16 units suffice here.
    while (a < b && is_ws(p[a])) ++a;
    while (b > a && is_ws(p[b - 1])) --b;
    const QStringRef line = piece.midRef(a, b - a);
    if (!supported_scheme(line.left(line.indexOf(QLatin1Char(':'))))) return;
    out.append(a == 0 && b == piece.size() ? piece : line.toString());
}

}  // namespace

QStringList decode_subscription(const std::optional<QString>& text) {
    const QString whole = text.value_or(QString());
    // Trimmed without a copy: a body can be megabytes long.
    QStringView raw(whole);
    while (!raw.isEmpty() && is_ws(raw.front().unicode())) raw = raw.mid(1);
    while (!raw.isEmpty() && is_ws(raw.back().unicode())) raw.chop(1);
    QStringList out;
    if (holds_link_mark(raw)) {
        each_link_line(raw.utf16(), int(raw.size()),
                       [&](int from, int end) { keep_link(raw.mid(from, end - from).toString(), out); });
        return out;
    }
    // One Base64 body, cut into lines or not; the padding is counted on the Base64 alone.
    const std::optional<QByteArray> bytes = b64_loose(raw, true);
    if (!bytes) return out;
    // Line ends are ASCII and never inside a UTF-8 sequence, so each line is read as UTF-8 on
    // its own, exactly as the whole body would read.
    const char* p = bytes->constData();
    each_link_line(p, bytes->size(), [&](int from, int end) { keep_link(decode_utf8(p + from, end - from), out); });
    return out;
}

}  // namespace daza

/*
 * Measures how quickly the servers behind a link list accept a TCP connection, and turns the
 * results into text and a best choice. One link is picked per lane class, then the picks are
 * probed in turn, and the resulting rows feed both the text and the choice. Probing blocks the
 * calling thread through name lookup and connects.
 */
#include "vpn_page/pretest.h"

#include "base/text.h"
#include "lang/i18n.h"
#include "vpn/lanes.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QRegularExpressionMatch>
#include <QTcpSocket>

#include <chrono>

namespace daza {

int _probe_ms(const QString& link, int timeout_ms) {
    if (!lane_of(link).ok) return -1;
    const QString text = trim_ws(link);
    const QRegularExpressionMatch host_m = _HOST().match(text);
    const QRegularExpressionMatch port_m = _PORT().match(text);
    if (!host_m.hasMatch() || !port_m.hasMatch()) return -1;
    const QString host = host_m.captured(1);
    bool ok = false;
    const int port = port_m.captured(1).toInt(&ok);
    if (!ok || port < 1 || port > 65535 || _PROXY_PORTS().contains(port)) return -1;

    // The clock starts before the lookup and runs across failed addresses: if the first times out
    // at 2500 ms and the second answers in 40, the result is about 2540.
    const auto started = std::chrono::steady_clock::now();
    QList<QHostAddress> addresses;
    QHostAddress literal;
    if (literal.setAddress(host)) {
        addresses << literal;
    } else {
        // This lookup is not bounded by timeout_ms, which limits only each connect below.
        const QHostInfo info = QHostInfo::fromName(host);
        if (info.error() != QHostInfo::NoError) return -1;
        addresses = info.addresses();
    }
    for (const QHostAddress& address : addresses) {
        QTcpSocket socket;
        socket.connectToHost(address, static_cast<quint16>(port));
        const bool up = socket.waitForConnected(timeout_ms);
        socket.abort();
        if (up) {
            const auto spent = std::chrono::steady_clock::now() - started;
            return std::max(0, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(spent).count()));
        }
    }
    return -1;
}

QList<PretestRow> pretest_lanes(const std::optional<QStringList>& links, int timeout_ms) {
    const QStringList first = links.value_or(QStringList()).mid(0, PRETEST_LINKS);
    QStringList order;
    QStringList picks;
    for (const QString& link : first) {
        const QString cls = lane_of(link).cls;
        // Skipping a known class keeps order and picks in step, so index i names the same lane in
        // both lists below.
        if (order.contains(cls)) continue;
        order << cls;
        picks << link;
        if (order.size() >= PRETEST_CLASSES) break;
    }
    QList<PretestRow> rows;
    for (int i = 0; i < order.size(); ++i) {
        PretestRow row;
        row.label = lane_of(picks[i]).label;
        row.cls = order[i];
        row.ms = _probe_ms(picks[i], timeout_ms);
        rows << row;
    }
    return rows;
}

QString pretest_text(const QList<PretestRow>& rows) {
    QStringList lines;
    for (const PretestRow& row : rows)
        lines << row.label + QStringLiteral(": ") +
                     (row.ms >= 0 ? fa_digits(row.ms) + QStringLiteral(" ms") : t("vpn_no_answer"));
    return lines.join(QLatin1Char('\n'));
}

int fastest(const QList<PretestRow>& rows) {
    int best = -1;
    // Unanswered rows are skipped and the comparison is strict: times of -1, 84, 40, 40 give index
    // 2.
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].ms >= 0 && (best < 0 || rows[i].ms < rows[best].ms)) best = i;
    return best;
}

}  // namespace daza

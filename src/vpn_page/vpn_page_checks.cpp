/*
 * Fetches the public server status and times the plan's links, each in a job that hands its result
 * back as JSON inside a QVariant. The job bodies work on copies or the API client and leave the
 * widgets alone; the result callbacks do the painting. Both write to the same `more` label, so the
 * one that finishes last is what stays on show. A pretest with a winner also changes the session's
 * preferred class.
 */
#include "vpn_page/vpn_page.h"

#include "base/text.h"
#include "service/daza_api.h"
#include "service/ops_vpn.h"
#include "base/values.h"
#include "transport/reply.h"
#include "lang/i18n.h"
#include "vpn_page/link_facts.h"
#include "vpn_page/vpn_page_parts.h"

#include <QLabel>

namespace daza {

using vpn_page_parts::reply_value;
using vpn_page_parts::texts_of;

// ---- public server status ----

void VpnPage::_server_status() {
    DazaApi* client = &daza->api();
    daza->_start([client](const Job::Emit&) { return reply_value(server_status(*client)); },
                 [this](const QVariant& v) {
                     const Json r = json_of(v);
                     const int code = static_cast<int>(num_of(member(r, "code")));
                     const Json* b = member(r, "body");
                     // A null or non-object body becomes an empty object for public_status, while
                     // `b` keeps the original for detail_of below.
                     const Json body = b && b->is_object() ? *b : Json::object();
                     const QString text = public_status(body);
                     // Readable status text wins over the code: a 503 whose body yields text shows
                     // that text, and the code only matters when there is none.
                     if (!text.isEmpty())
                         more->setText(text);
                     else if (code >= 200 && code <= 299)
                         more->setText(t("vpn_status_empty"));
                     else
                         more->setText(detail_of(b ? *b : Json()));
                 },
                 [this](const QString& message) { daza->_set_status(message, true); }, this);
}

// ---- lane pretest ----

void VpnPage::_pretest() {
    // Takes at most the first PRETEST_LINKS links in plan order, not in the order _ordered gives a
    // connect.
    const QStringList links = texts_of(member(*plan, "links")).mid(0, PRETEST_LINKS);
    if (links.isEmpty()) {
        daza->_set_status(t("no_plan"), true);
        return;
    }
    // Copied here so that the job never reads a page member.
    const int timeout = pretest_timeout_ms;
    daza->_start(
        [links, timeout](const Job::Emit&) {
            Json rows = Json::array();
            for (const PretestRow& row : pretest_lanes(links, timeout))
                rows.push_back(Json{{"label", ss(row.label)}, {"cls", ss(row.cls)}, {"ms", row.ms}});
            return json_value(rows);
        },
        [this](const QVariant& v) {
            const Json got = json_of(v);
            QList<PretestRow> rows;
            // A row without "ms" gets -1 rather than 0, which would read as an instant answer.
            if (got.is_array())
                for (const Json& r : got)
                    rows << PretestRow{qs(str_of(r, "label")), qs(str_of(r, "cls")), static_cast<int>(num_of(member(r, "ms"), -1))};
            more->setText(pretest_text(rows));
            const int best = fastest(rows);
            // A negative index means no winner: the results stay on show, the earlier preference
            // is kept, and rows[best] is never reached.
            if (best < 0) return;
            DazaApi& api = daza->api();
            api.session_set("prefer_cls", ss(rows[best].cls));
            api.save_told();
            daza->_set_status(fill(t("proto_use"), {{QStringLiteral("n"), rows[best].label}}));
        },
        [this](const QString& message) { daza->_set_status(message, true); }, this);
}

}  // namespace daza

// The account's VPN plan: its state, its share links and one display row per readable link.
#include "base/text.h"
#include "service/daza_api.h"
#include "lang/i18n.h"
#include "transport/data_dir.h"
#include "transport/errors.h"
#include "transport/reply.h"
#include "vpn/share_links.h"

namespace daza {

// Asks for the plan and gives its state, a note for the user, the raw links and the display rows.
// Links come from the reply itself or, when it has none, from the subscription address. The note
// is filled by the first reason found, and later steps write only into an empty one.
Json DazaApi::v2_plan() const {
    const QString V2PLAN = QStringLiteral("V2PLAN");
    banner(V2PLAN, QStringLiteral("START"));
    if (key().isEmpty()) {
        banner(V2PLAN, QStringLiteral("COMPLETE"));
        // This early plan has neither "until" nor "code"; readers must allow for their absence.
        return Json{{"active", false}, {"note", "Enter first."}, {"links", Json::array()}, {"rows", Json::array()}};
    }
    const Reply r = call(ops::V2RAY);

    QStringList links;
    bool active = false;
    // Stays 0 when the service gives no end or an empty one.
    Json until = 0;
    QString note;
    if (!(r.ok() && r.payload && r.payload->is_object())) {
        // After a refusal the plan stays inactive and without links; a status of 502 with no
        // detail gives "Plan did not answer (502)."
        note = detail_of(r.payload);
        if (note.isEmpty())
            note = QStringLiteral("Plan did not answer (") + QString::number(r.status) + QStringLiteral(").");
    } else {
        const Json& p = *r.payload;
        active = truthy(member(p, "active"));
        if (const Json* u = member(p, "v2ray_until"); truthy(u)) until = *u;
        if (const Json* d = member(p, "detail"); truthy(d)) note = qs(text_form(*d));
        // Entries that are not texts, or have no "://", are passed over without a note.
        if (const Json* list = member(p, "links"); list && list->is_array())
            for (const Json& entry : *list)
                if (entry.is_string() && entry.get_ref<const std::string&>().find("://") != std::string::npos)
                    links << qs(entry.get<std::string>());
        const Json* sub = member(p, "sub_url");
        const QString sub_url = truthy(sub) ? qs(text_form(*sub)) : QString();
        // Only an encrypted address is fetched: the subscription carries the account's links.
        if (links.isEmpty() && sub_url.startsWith(QLatin1String("https://"))) {
            try {
                const TextReply got = request_text(QStringLiteral("GET"), sub_url, std::nullopt, {}, 20);
                // Another status leaves the links empty; an active plan then gets the "no link"
                // note below, unless the service sent its own.
                if (got.status >= 200 && got.status <= 299) links = decode_subscription(got.text);
            } catch (const DazaError& e) {
                if (note.isEmpty()) note = e.text();
            } catch (const std::exception&) {
                // A subscription reply cut short or not HTTP at all: as unreadable as a lost
                // network, and as harmless to the rest of the plan.
                if (note.isEmpty()) note = t("net_down");
            }
        }
        // Tested before the missing links, so an inactive plan is reported as off, not as lacking
        // a link.
        if (!active && note.isEmpty()) note = QStringLiteral("The plan is off on the server.");
        if (active && links.isEmpty() && note.isEmpty()) note = QStringLiteral("No V2Ray link in the plan yet.");
    }

    Json link_list = Json::array();
    Json rows = Json::array();
    for (const QString& link : links) {
        link_list.push_back(ss(link));
        // Each link is kept, but only a readable one gets a row, so positions in the two lists
        // need not match.
        if (const auto row = describe(link)) rows.push_back(row->to_json());
    }
    log(QStringLiteral("FOUND — v2ray rows: ") + QString::number(rows.size()) + QStringLiteral(" active: ") +
        (active ? QStringLiteral("True") : QStringLiteral("False")));
    banner(V2PLAN, QStringLiteral("COMPLETE"));
    Json plan = Json::object();
    plan["active"] = active;
    plan["note"] = ss(note);
    plan["links"] = link_list;
    plan["rows"] = rows;
    plan["until"] = until;
    // The raw status goes along, so that the sync can lengthen its wait after a server failure.
    plan["code"] = r.status;
    return plan;
}

}  // namespace daza

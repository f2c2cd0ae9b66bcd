#include "vpn_page/vpn_page.h"

#include "base/text.h"
#include "service/daza_api.h"
#include "base/values.h"
#include "lang/i18n.h"
#include "vpn_page/link_import.h"
#include "vpn_page/vpn_page_parts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace daza {

using vpn_page_parts::texts_of;

// ---- link import ----

void VpnPage::_import() {
    const QString raw = import_box->text();
    if (trim_ws(raw).isEmpty()) {
        import_box->clear();
        return;
    }
    // What the user typed stays in the box until its links are saved: a subscription that
    // cannot be fetched now can be tried again without typing it anew. One import at a time.
    // A disabled button hands its focus on to the next widget, the problem-report box: a link
    // pasted right after would land there, in clear, on its way to support. It goes back to
    // the import box instead.
    if (import_btn->hasFocus()) import_box->setFocus(Qt::OtherFocusReason);
    import_btn->setEnabled(false);
    daza->_start(
        [raw](const Job::Emit&) {
            QString why;
            const QStringList got = import_lines(raw, &why);
            Json list = Json::array();
            for (const QString& link : got) list.push_back(ss(link));
            return json_value(Json{{"links", list}, {"why", ss(why)}});
        },
        [this, raw](const QVariant& v) {
            import_btn->setEnabled(true);
            const Json result = json_of(v);
            int too_long = 0;
            const int count = remember_imports(daza->api(), texts_of(member(result, "links")), &too_long);
            QString why = qs(str_of(result, "why"));
            if (too_long > 0) {
                const QString left = fill(t("vpn_import_long"), {{QStringLiteral("n"), fa_digits(too_long)}});
                why = why.isEmpty() ? left : left + QLatin1Char(' ') + why;
            }
            if (count > 0) {
                if (import_box->text() == raw) import_box->clear();
                more->setText(fill(t("vpn_import_ok"), {{QStringLiteral("n"), fa_digits(count)}}));
                // Links left out of a good import are named too.
                if (!why.isEmpty()) daza->_set_status(why, true);
                return;
            }
            // Nothing came in: the links saved before stay, and the reason goes to the status line.
            more->setText(t("vpn_import_bad"));
            if (!why.isEmpty()) daza->_set_status(why, true);
        },
        [this](const QString& message) {
            import_btn->setEnabled(true);
            daza->_set_status(message, true);
        },
        this);
}

void VpnPage::_read_qr() {
    const QString path = seams.open_file(this, t("qr_decode"), QString(),
                                         QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp)"));
    if (path.isEmpty()) return;
    // Asked without a file, the reader only tells whether it is there at all.
    if (read_qr_file(QString()).state == QLatin1String("missing")) {
        daza->_set_status(t("qr_decode_missing"));
        return;
    }
    // Decoding and scanning a large picture takes a while: it runs on a job.
    daza->_start(
        [path](const Job::Emit&) {
            const QrRead read = read_qr_file(path);
            Json out = Json::object();
            out["state"] = ss(read.state);
            if (read.text) out["text"] = ss(*read.text);
            return json_value(out);
        },
        [this](const QVariant& v) {
            const Json read = json_of(v);
            const QString state = qs(str_of(read, "state"));
            const QString text = qs(str_of(read, "text"));
            if (state == QLatin1String("missing")) {
                daza->_set_status(t("qr_decode_missing"));
                return;
            }
            if (state != QLatin1String("ok") || text.isEmpty()) {
                daza->_set_status(t("qr_decode_empty"));
                return;
            }
            import_box->setText(text);
            daza->_set_status(t("qr_decode_ok"));
        },
        [this](const QString&) { daza->_set_status(t("qr_decode_empty")); }, this);
}

}  // namespace daza

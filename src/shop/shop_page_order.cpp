#include "shop/shop_page.h"

#include "base/text.h"
#include "base/values.h"
#include "pages_base/page_helpers.h"
#include "service/daza_api.h"
#include "service/ops_shop.h"
#include "shop/shop_page_parts.h"
#include "lang/i18n.h"
#include "transport/reply.h"
#include "window/helpers.h"

#include <QFileDialog>
#include <QLabel>
#include <QTimer>

namespace daza {

using shop_parts::ReplyBox;
using shop_parts::truthy_text;

namespace {

ShopPage::FilePicker& picker_slot() {
    static ShopPage::FilePicker picker;
    return picker;
}

}  // namespace

void ShopPage::set_file_picker(FilePicker picker) { picker_slot() = std::move(picker); }

QString ShopPage::pick_file(QWidget* parent, const QString& caption, const QString& filter) {
    if (picker_slot()) return picker_slot()(parent, caption, filter);
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

// ---- card transfer and receipt -------------------------------------------------------------

void ShopPage::_copy_card() {
    if (_card_number.isEmpty()) return;
    copy_text(_card_number);
    status->setText(t("copied"));
}

void ShopPage::_receipt() {
    if (order_id.isEmpty()) {
        status->setText(t("shop_receipt_need"));
        return;
    }
    const QString caption = t("shop_receipt");
    const QString filter = QStringLiteral("Images (*.png *.jpg *.jpeg *.webp)");
    const QString path = pick_file(this, caption, filter);
    if (path.isEmpty()) return;
    status->setText(t("shop_ordering"));
    const QString order = order_id;
    run_reply([order, path](DazaApi& api) { return _upload(api, order, path); },
              [this, order](const Reply& pair) { _receipt_ok(order, pair); });
}

Reply ShopPage::_upload(DazaApi& api, const QString& order, const QString& path) {
    const ImageUpload photo = read_image(path, SHOP_IMAGE_MAX);
    return shop_receipt(api, order, photo.base64, photo.mime);
}

void ShopPage::_receipt_ok(const QString& order, const Reply& pair) {
    // Another order is followed now (or none, after a sign-out): this answer is not about it.
    if (order != order_id) return;
    if (!pair.payload || !pair.payload->is_object() || !pair.ok()) {
        const QString why = detail_of(pair.payload);
        status->setText(why.isEmpty() ? t("shop_order_fail") : why);
        return;
    }
    _show_order(*pair.payload);
    status->setText(t("shop_receipt_sent"));
    _poll->start();
}

// ---- following the order, and renewal ------------------------------------------------------

void ShopPage::_poll_order() {
    if (order_id.isEmpty() || !daza->api().signed_in()) return;
    // One poll at a time: an older answer must never land after a newer one.
    if (poll_out_) return;
    poll_out_ = true;
    const QString order = order_id;
    DazaApi* api = &daza->api();
    // The poll is the era's: a sign-out resets the guard and drops its answer or failure.
    start_in_era(
        [order, api](const Job::Emit&) { return QVariant::fromValue(ReplyBox{shop_order(*api, order)}); },
        [this, order](const QVariant& v) {
            poll_out_ = false;
            _order_ok(order, v.value<ReplyBox>().reply);
        },
        [this](const QString& text) {
            poll_out_ = false;
            status->setText(text);
        });
}

void ShopPage::_order_ok(const QString& asked, const Reply& pair) {
    // An answer about an order that is no longer followed (a newer order replaced it while
    // the poll was out, or the account signed out) changes nothing: the poll carries the id
    // it asked about, and only the followed order's answer is painted.
    if (asked != order_id) {
        if (!order_id.isEmpty() && _poll->isActive()) QTimer::singleShot(0, this, [this] { _poll_order(); });
        return;
    }
    if (!pair.ok()) {
        const QString why = detail_of(pair.payload);
        order_note->setText(why.isEmpty() ? t("server_silent") : why);
        return;
    }
    if (pair.payload && pair.payload->is_object()) _show_order(*pair.payload);
}

void ShopPage::_show_order(const Json& res) {
    const QString st = truthy_text(res, "status");
    const QString fa = truthy_text(res, "status_fa");
    // An id keeps its own digits ("OLD1" is what the user quotes to support), left to right.
    order_title->setText(fill(t("shop_order"), {{QStringLiteral("n"), ltr_value(order_id)}}));
    const QString label = order_label(st, fa);
    order_status->setText(label);
    const QString reason = trim_ws(truthy_text(res, "reject_reason"));
    const bool decided = st == QLatin1String("approved") || st == QLatin1String("rejected");
    // "Placing the order…" and the receipt steps are over once the order is decided.
    const QString line = status->text();
    if (decided && (line == t("shop_ordering") || line == t("shop_receipt") || line == t("shop_receipt_sent")))
        status->setText(label);
    if (st == QLatin1String("approved")) {
        order_note->setText(t("shop_note_ok"));
        _poll->stop();
        _sync();
    } else if (st == QLatin1String("rejected")) {
        order_note->setText(fill(t("shop_reject"), {{QStringLiteral("why"), reason.isEmpty() ? t("shop_rejected") : ltr_value(reason)}}));
        _poll->stop();
    } else if (st == QLatin1String("pending") || st == QLatin1String("processing")) {
        order_note->setText(t("shop_note_wait"));
    } else if (st == QLatin1String("awaiting_payment")) {
        order_note->setText(t("shop_note_pay"));
    } else {
        order_note->setText(label);
    }
    order_title->show();
    restyle();
}

void ShopPage::_renew() {
    if (_payment_held()) return;
    status->setText(t("shop_ordering"));
    start_money([](DazaApi& api) { return shop_renew(api); }, [this](const Reply& pair) { _renew_ok(pair); });
}

void ShopPage::_renew_ok(const Reply& pair) {
    status->setText(result_line(pair));
    if (pair.ok()) _sync();
}

}  // namespace daza

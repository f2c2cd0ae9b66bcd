#pragma once
// The shop page: the balance and the renewal card, the volume and unlimited packs, the
// chosen plan's summary with its discount code, the four ways to pay, the card details
// with the receipt upload, and the order being followed until an admin decides on it.
//
// Every service call runs on a job; what a job sends is taken on the UI thread at the
// press. One payment (an order, a coin payment or a renewal) is out at a time: presses
// that would send another are ignored until it is answered, and after a balance order whose
// reply was lost, until the balance and the order have been reloaded. A discount reply only ever
// touches the plan it was asked for, and the order poll never has two requests out.

#include "pages_base/daza_page.h"
#include "shop/shop_plans.h"
#include "transport/http.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;
class QWidget;

namespace daza {

class DazaApi;

// The largest receipt photo an order takes, in bytes.
inline constexpr qint64 SHOP_IMAGE_MAX = 3500000;

// The service's messenger bot, opened when card transfer is offline. A loopback address
// in DAZA_BOT_URL_OVERRIDE takes its place (local demo and tests).
QString BOT_URL();

// One load of the page.
struct ShopPack {
    int code = 0;        // status of the shop plan request
    Json res = Json::object();     // its payload (an empty object when there was none)
    int wcode = 0;       // status of the wallet request
    Json wallet = Json::object();  // its payload (an empty object when there was none)
    ShopPlans plans;
    std::optional<Json> agent;  // the agent plan reply when the plans came from there
};

using PlanRef = std::shared_ptr<ShopPlan>;

class ShopPage : public DazaPage {
public:
    explicit ShopPage(WindowOps* daza);
    ~ShopPage() override;

    void on_show() override;
    void on_hide() override;
    // Forgets the account's order, plan, code and balance (the session keys go with the
    // account, see DazaApi::forget); the page looks as it does before anyone signs in.
    void on_signed_out() override;
    // A sync of the account has landed: the renewal card shows what it brought, beside the
    // header painted from the same sync.
    void on_synced() override;

    // Loading and painting the offer.
    void _load();
    static ShopPack _fetch(DazaApi& api);
    void _loaded(const ShopPack& pack);
    void _paint_money(int code, const Json& wallet, const std::optional<Json>& agent);
    void _paint_renew();
    void _fill_plans();
    void _fill_column(QVBoxLayout* layout, const QList<PlanRef>& rows, const QString& empty);
    static QString _plan_text(const ShopPlan& plan);

    // Choosing and discount codes.
    void _choose(const PlanRef& plan);
    void _apply_code();
    void _code_ok(const PlanRef& asked, const Reply& pair);
    void _apply_legacy(const QString& code_text);
    void _legacy_ok(const Reply& pair);

    // Paying.
    void _buy(const QString& pay);
    void _bought(const QString& pay, const Reply& pair);
    // A balance order went out and its reply was lost (not refused): it may have been paid.
    // The page says so and reloads the balance and the followed order; no payment starts
    // until that reload has come back (a press meanwhile does nothing, a press after a
    // failed reload reloads again).
    void _order_lost();
    // The balance card (and the renewal card) painted afresh from a new load, the rest of
    // the page left as it is.
    void _refresh_money();
    void _coins();
    void _coins_ok(const Reply& pair);

    // Card transfer and receipt.
    void _copy_card();
    void _receipt();
    static Reply _upload(DazaApi& api, const QString& order, const QString& path);
    // order: the order the receipt was sent for.
    void _receipt_ok(const QString& order, const Reply& pair);

    // Following the order, and renewal.
    void _poll_order();
    // asked: the order id the poll asked about; the answer counts only for the followed order.
    void _order_ok(const QString& asked, const Reply& pair);
    void _show_order(const Json& res);
    void _renew();
    void _renew_ok(const Reply& pair);

    // True while a payment request is out (presses of the pay and renew buttons are ignored).
    bool paying() const { return money_out_; }
    // True while a lost order's outcome is not known yet (no payment starts).
    bool checking() const { return must_check_; }
    // True while an order poll is out.
    bool polling() const { return poll_out_; }

    // Tests: the receipt file picker (parent, caption, filter) → path; empty cancels.
    using FilePicker = std::function<QString(QWidget*, const QString&, const QString&)>;
    static void set_file_picker(FilePicker picker);
    // Asks for a picture through the picker above, or the system's open-file dialog.
    static QString pick_file(QWidget* parent, const QString& caption, const QString& filter);

    QList<PlanRef> _plans;
    PlanRef _selected;
    QString _card_number;
    bool _zarin = false;
    QString order_id;
    QTimer* _poll = nullptr;

    QLabel* money = nullptr;
    QLabel* renew_lbl = nullptr;
    QPushButton* renew_btn = nullptr;
    QWidget* gb_host = nullptr;
    QVBoxLayout* gb_lay = nullptr;
    QWidget* unl_host = nullptr;
    QVBoxLayout* unl_lay = nullptr;
    QLabel* summary = nullptr;
    QLineEdit* code = nullptr;
    QPushButton* apply_btn = nullptr;
    QPushButton* pay_card = nullptr;
    QPushButton* pay_online = nullptr;
    QPushButton* pay_balance = nullptr;
    QPushButton* pay_coins = nullptr;
    QLabel* card_lbl = nullptr;
    QPushButton* copy_card = nullptr;
    QPushButton* receipt_btn = nullptr;
    QLabel* order_title = nullptr;
    QLabel* order_status = nullptr;
    QLabel* order_note = nullptr;

private:
    // A payment job: at most one at a time; a failure's text goes to the status line. With
    // `lost`, a failure after which the request may still have been carried out (its reply
    // lost or broken, see outcome_unknown) calls `lost` instead.
    bool start_money(std::function<Reply(DazaApi&)> work, std::function<void(const Reply&)> done,
                     std::function<void()> lost = nullptr);
    // True when a press of a pay or renew button must not pay now: a payment or the reload
    // after a lost one is out, or a lost payment's outcome is still unknown (then the press
    // starts that reload again).
    bool _payment_held();
    // The summary's price line, replaced by the next one rather than joined by it.
    void _set_price_line(const QString& line);
    // Any other job whose value is a reply pair.
    void run_reply(std::function<Reply(DazaApi&)> work, std::function<void(const Reply&)> done);

    bool money_out_ = false;
    bool must_check_ = false;  // a lost order's outcome is unknown until a reload comes back
    bool check_out_ = false;   // that reload is out
    QString price_line_;       // the price line the summary holds, when it holds one
    bool poll_out_ = false;
    int checks_out_ = 0;  // discount checks without an answer yet
};

}  // namespace daza

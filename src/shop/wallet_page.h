#pragma once
// The wallet page: the balance with gold, silver and the latest movements, the VPN plan
// line, the card and price for buying gold, the history of gold purchases, gifts and plans,
// and the operations that move value: silver to gold or to volume, a gold purchase by card
// receipt (JPEG only) and a gold gift under a key kept in the session until answered.
//
// The text an operation ends with stays on the status line through the reload after it
// (DazaPage::_keep_result).

#include "pages_base/daza_page.h"
#include "shop/shop_page.h"
#include "transport/http.h"

#include <QString>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

namespace daza {

class DazaApi;

// The largest gold receipt photo, in bytes.
inline constexpr qint64 GOLD_IMAGE_MAX = 1500000;

// The one line of a wallet history entry.
QString gold_line(const Json& item);

struct WalletPack {
    int bcode = 0;
    Json bal = Json::object();
    int wcode = 0;
    Json wallet = Json::object();
};

class WalletPage : public DazaPage {
public:
    explicit WalletPage(WindowOps* daza);
    ~WalletPage() override;

    void on_show() override;
    void _open(const QString& key);
    // A load; a result an operation wrote with _keep_result stays on the status line.
    void _load();
    static WalletPack _fetch(DazaApi& api);
    void _loaded(const WalletPack& pack);
    void _paint_wallet(const Json& res);
    void on_signed_out() override;

    void _convert();
    void _volume();
    void _money_ok(const Reply& pair);
    void _copy();
    void _receipt();
    static Reply _upload(DazaApi& api, const QString& path, std::int64_t amount);
    void _buy_ok(const Reply& pair);
    void _gift();
    void _gift_ok(std::int64_t amount, const Reply& pair);

    std::int64_t _min = 1;
    std::int64_t _max = 500;
    QString _card_number;

    QLabel* balance = nullptr;
    QLabel* gold = nullptr;
    QLabel* events = nullptr;
    QPushButton* convert_btn = nullptr;
    QLineEdit* silver = nullptr;
    QPushButton* volume_btn = nullptr;
    QLabel* plan = nullptr;
    QLabel* card_lbl = nullptr;
    QLineEdit* amount = nullptr;
    QPushButton* receipt_btn = nullptr;
    QPushButton* copy_btn = nullptr;
    QLabel* history = nullptr;
    QPushButton* shop_btn = nullptr;
    QLineEdit* gift_to = nullptr;
    QLineEdit* gift_n = nullptr;
    QPushButton* gift_btn = nullptr;
    QPushButton* refresh_btn = nullptr;

private:
    void run_reply(std::function<Reply(DazaApi&)> work, std::function<void(const Reply&)> done);
};

}  // namespace daza

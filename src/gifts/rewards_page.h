#pragma once
// The invite page: the user's own invite link (copy, QR code), the referral figures and a
// way to the daily board.

#include "base/json.h"
#include "pages_base/daza_page.h"

#include <functional>

class QLabel;
class QPushButton;

namespace daza {

class RewardsPage : public DazaPage {
    Q_OBJECT
public:
    explicit RewardsPage(WindowOps* daza);

    void on_show() override;
    void on_signed_out() override;

    void _open(const QString& key);
    void _load();
    // The load's work (a job's thread): {"icode", "invite", "scode", "stats"}.
    Json _fetch();
    void _loaded(const Json& pack);
    void _copy();
    void _qr();

    // Shows the link as a QR code; false when none could be made. Tests replace it.
    static std::function<bool(QWidget*, const QString&)> show_qr;

    QLabel* invite_card = nullptr;
    QLabel* help = nullptr;
    QLabel* link = nullptr;
    QPushButton* copy_btn = nullptr;
    QPushButton* qr_btn = nullptr;
    QLabel* stats_title = nullptr;
    QLabel* stats = nullptr;
    QPushButton* daily_btn = nullptr;
    QString _href;
};

}  // namespace daza

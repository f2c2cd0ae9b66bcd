#pragma once
// The gifts page: the catalogue as a two-column grid of gift buttons (from the service,
// else from the local copy), the gifts the user received with a hide / show button each,
// and the small dialog that sends a gift named or anonymously with a short note.

#include "base/json.h"
#include "gifts/gift_catalog.h"
#include "pages_base/daza_page.h"

#include <QList>
#include <QMetaType>
#include <QVector>

#include <functional>

class QDialog;
class QLabel;
class QGridLayout;
class QLineEdit;
class QVBoxLayout;

namespace daza {

struct Reply;
class RowPool;

// One received gift as its row shows it.
struct ReceivedGift {
    QString line;  // "name · sender", cut for a line
    QString id;    // empty: the row has no hide / show button
    bool hidden = false;
};

// The received list of one reply: every gift, or (with no rows) the one card shown instead.
struct ReceivedList {
    QVector<ReceivedGift> rows;
    QString card;
};

// What one load brings back from its job: the catalogue part and the received list, read there.
struct GiftsLoad {
    Json pack;
    ReceivedList received;
};

class GiftsPage : public DazaPage {
    Q_OBJECT
public:
    explicit GiftsPage(WindowOps* daza);

    void on_show() override;
    void on_signed_out() override;

    void _load();
    // The load's work (a job's thread): the pack {"code", "rows", "cached"}, with "kept" true
    // when the service was out of reach and the rows came from the saved copy (the received
    // list is then left as it was), and the received list read from the service's reply.
    GiftsLoad _fetch();
    void _loaded(const GiftsLoad& load);
    // The received list of a reply ("gifts", else "items"): every gift, however many.
    static ReceivedList received_list(int code, const Json& res);
    void _paint_received(int code, const Json& res);
    void _show_received(const ReceivedList& list);
    void _hide(const QString& ident, bool hidden);
    void _hide_ok(bool hidden, int code, const std::optional<Json>& payload);
    // Checks the receiver, asks named or anonymous with a note, and sends the gift.
    void _ask(const GiftRow& gift);
    void _sent(int code, const std::optional<Json>& payload);

    // The body of one send: {"gift", "to", "message", "anon", "stamp"}; the gift is null
    // when the row has no id.
    static Json gift_body(const GiftRow& gift, const QString& who, const QString& note, bool anon);

    // Runs the sending dialog modally and gives its result; tests replace it.
    static std::function<int(QDialog&)> run_dialog;

    QList<GiftRow> _rows;
    QLineEdit* to_box = nullptr;
    QWidget* grid_host = nullptr;
    QGridLayout* grid = nullptr;
    QWidget* received = nullptr;
    QVBoxLayout* received_lay = nullptr;
    // The received gifts: widgets only for the rows near the view, bound to _received.
    RowPool* received_pool = nullptr;
    QVector<ReceivedGift> _received;
    // The card shown instead of the rows (no gifts, a failure); hidden while rows show.
    QLabel* received_card = nullptr;

private:
    int _card_h = 0;
    int _row_h = 0;
};

}  // namespace daza

Q_DECLARE_METATYPE(daza::GiftsLoad)

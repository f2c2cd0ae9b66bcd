/*
 * Builds the page where the user sees the gift catalogue, sends a gift and hides or shows the
 * gifts received. A load starts in _load, does its requests and parsing in _fetch on a job's
 * thread, and comes back as one GiftsLoad to _loaded, which alone touches the widgets. Sending and
 * hiding take the same road: the reply is packed by reply_json in the job, unpacked by payload_of
 * on the page, and a success ends in a fresh _load. The received rows are drawn from _received by
 * index, so that vector has to be replaced before the pool is told its new count.
 */
#include "gifts/gifts_page.h"

#include "base/json_text.h"
#include "base/text.h"
#include "base/values.h"
#include "pages_base/list_helpers.h"
#include "pages_base/page_helpers.h"
#include "service/daza_api.h"
#include "service/ops_gifts.h"
#include "lang/amounts.h"
#include "lang/i18n.h"
#include "transport/data_dir.h"
#include "transport/errors.h"
#include "transport/reply.h"
#include "window/reading_side.h"
#include "window/row_pool.h"

#include <QDialog>
#include <QSizePolicy>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace daza {

namespace {

bool ok_status(int code) { return code >= 200 && code <= 299; }

// A text as it is, a whole number in decimal; empty values give the empty text.
QString text_of(const Json* v) {
    if (!v || !truthy(*v)) return {};
    if (v->is_string()) return qs(v->get<std::string>());
    return qs(text_form(*v));
}

// A text from outside cut for one line of the list: empty values give the empty text.
QString line_of(const Json* v) {
    if (!v || !truthy(*v)) return {};
    return shown_head(*v, SHOWN_TEXT_MAX);
}

// Carries a reply from the job to the page inside a QVariant. "has" tells a reply without a
// payload from one whose payload is JSON null, since "body" is null in both.
Json reply_json(const Reply& r) {
    Json j = Json::object();
    j["code"] = r.status;
    j["body"] = r.payload ? *r.payload : Json();
    j["has"] = bool(r.payload);
    return j;
}

// The reverse of reply_json: without "has" there is no payload, whatever "body" holds.
std::optional<Json> payload_of(const Json& j) {
    if (!j.value("has", false)) return std::nullopt;
    return j["body"];
}

}  // namespace

// _ask calls the dialog through this member, so a replacement can press a button and return a
// result without a real modal loop.
std::function<int(QDialog&)> GiftsPage::run_dialog = [](QDialog& d) { return d.exec(); };

GiftsPage::GiftsPage(WindowOps* daza) : DazaPage(daza, QStringLiteral("GIFTS"), t("gifts"), t("gifts_sub")) {
    auto* row = new QHBoxLayout;
    to_box = new QLineEdit(this);
    to_box->setPlaceholderText(t("gifts_to"));
    row->addWidget(to_box, 1);
    QPushButton* again = _ghost(t("refresh"));
    connect(again, &QPushButton::clicked, this, [this] { _load(); });
    row->addWidget(again);
    body->addLayout(row);

    grid_host = new QWidget(this);
    grid = new QGridLayout(grid_host);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    body->addWidget(grid_host);

    body->addWidget(_section(t("gifts_received")));

    received = new QWidget(this);
    received_lay = new QVBoxLayout(received);
    received_lay->setContentsMargins(0, 0, 0, 0);
    received_card = new QLabel(received);
    received_card->setObjectName(QStringLiteral("muted"));
    received_card->setWordWrap(true);
    received_card->setTextFormat(Qt::PlainText);
    received_card->hide();
    // The pool fills the same place as received_card; _show_received makes one of the two visible
    // content, depending on whether there are rows.
    received_lay->addWidget(received_card);
    // A long history costs the rows on screen: each row is a line and its hide / show button.
    received_pool = new RowPool(
        [this](QWidget* parent) -> QWidget* {
            auto* row = new QWidget(parent);
            auto* lay = new QVBoxLayout(row);
            lay->setContentsMargins(0, 0, 0, 0);
            // The same spacing that _show_received adds up for _row_h; a different one here would
            // make a row's content disagree with the height the pool gives it.
            lay->setSpacing(received_lay->spacing());
            auto* label = new QLabel(row);
            label->setObjectName(QStringLiteral("card"));
            label->setTextFormat(Qt::PlainText);
            // A long name is cut by the row's width, not made wider than the page.
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            lay->addWidget(label);
            QPushButton* b = _ghost(QString());
            b->setParent(row);
            lay->addWidget(b);
            // Made after the page was styled: styled here, and again by every restyle.
            style_role(label);
            style_role(b);
            // The row widget is reused for different gifts, so its index is asked at the moment of
            // the click and not captured when the button is made. The range check covers a row
            // that is bound to nothing in the current list.
            connect(b, &QPushButton::clicked, this, [this, row] {
                const int k = received_pool->index_of(row);
                if (k < 0 || k >= _received.size()) return;
                const ReceivedGift& g = _received[k];
                // Sends the opposite of the present state: a hidden gift is shown again, a visible
                // one is hidden.
                if (!g.id.isEmpty()) _hide(g.id, !g.hidden);
            });
            return row;
        },
        [this](QWidget* row, int k) {
            // Binding sets each text and the button's visibility anew, because the widget may
            // still carry those of another gift. findChild needs no name here: a row holds one
            // label and one button.
            const ReceivedGift& g = _received[k];
            auto* label = row->findChild<QLabel*>();
            label->setText(g.hidden ? t("gifts_hide") + QStringLiteral(" \u00b7 ") + g.line : g.line);
            align_reading(label);
            auto* b = row->findChild<QPushButton*>();
            b->setText(g.hidden ? t("gifts_show") : t("gifts_hide"));
            b->setVisible(!g.id.isEmpty());
        },
        received);
    // A gift without an id has no button and takes the height of its line alone. Both heights are
    // 0 until _show_received has measured them, which it does before giving the pool a count.
    received_pool->set_heights([this](int k) { return _received[k].id.isEmpty() ? _card_h : _row_h; });
    received_lay->addWidget(received_pool);
    body->addWidget(received);
    restyle();
}

void GiftsPage::on_show() {
    if (signed_()) _load();
}

void GiftsPage::_load() {
    // Checked here as well as in on_show, since the refresh button and the ends of _hide_ok and
    // _sent come straight to this method.
    if (!daza->api().signed_in()) return;
    _load_status(t("gifts_loading"));
    // The first function runs as the job and must leave the widgets alone; the second gets its
    // result on the page.
    run([this] { return QVariant::fromValue(_fetch()); },
        [this](const QVariant& v) { _loaded(v.value<GiftsLoad>()); });
}

GiftsLoad GiftsPage::_fetch() {
    DazaApi& api = daza->api();
    // A service that cannot be reached at all still leaves the saved copy to show; with no
    // copy either, the failure goes to the status line and the page keeps what it showed. A
    // reply that came back broken counts as none; the job tells either in the user's words.
    Reply cat;
    // Kept rather than thrown on at once, because whether the failure matters depends on the saved
    // copy read below. From here on, a set pointer also means that the catalogue request got no
    // usable reply.
    std::exception_ptr offline;
    QString broken;
    try {
        cat = gift_catalog(api);
    } catch (const DazaError&) {
        offline = std::current_exception();
    } catch (const ProtocolError& e) {
        offline = std::current_exception();
        broken = QString::fromUtf8(e.what());
    }
    // An error status and a good status with no usable rows are handled alike: both give an empty
    // list and lead to the saved copy.
    QList<GiftRow> rows = ok_status(cat.status) ? gift_rows(cat.payload) : QList<GiftRow>{};
    bool cached = false;
    if (!rows.isEmpty()) {
        // Only a list with rows is saved, so an empty or failed answer cannot wipe out the last
        // good catalogue.
        save_gift_cache(rows);
    } else {
        rows = read_gift_cache();
        cached = !rows.isEmpty();
    }
    // Past this line a set "offline" implies "cached", and the handlers below rely on that. A
    // plain error status such as 500 sets no exception, so it goes on with its code even when no
    // copy exists.
    if (offline && !cached) std::rethrow_exception(offline);
    // The saved copy stands in: the job never sees the broken reply, so its words are logged here.
    if (!broken.isEmpty()) log(QStringLiteral("FAILED — gift catalogue: reply broken: ") + broken);
    Reply listed;
    bool kept = false;
    try {
        // Asked even after the catalogue failed, as the service may be back by now. If the
        // catalogue did get a reply, a failure here is thrown on and ends the whole load, though
        // the new catalogue is already saved.
        listed = gift_list(api, QString());
    } catch (const DazaError&) {
        // Offline on the saved copy: the received list keeps what it showed.
        if (!offline) throw;
        kept = true;
    } catch (const ProtocolError&) {
        if (!offline) throw;
        kept = true;
    }
    Json list = Json::array();
    for (const GiftRow& r : rows) list.push_back(r);
    Json pack = Json::object();
    pack["code"] = cat.status;
    pack["rows"] = list;
    pack["cached"] = cached;
    GiftsLoad load;
    if (kept) {
        // load.received stays empty in this case, and the flag tells _loaded not to take that for
        // a user without gifts.
        pack["kept"] = true;
    } else {
        // A payload that is missing or no object is read as an empty one, so received_list picks
        // its card from the status alone.
        const bool object = listed.payload && listed.payload->is_object();
        load.received = received_list(listed.status, object ? *listed.payload : Json::object());
    }
    load.pack = std::move(pack);
    return load;
}

void GiftsPage::_loaded(const GiftsLoad& load) {
    const Json& pack = load.pack;
    _rows.clear();
    if (const Json* rows = member(pack, "rows"); rows && rows->is_array())
        for (const Json& r : *rows) _rows.append(r);
    _clear(grid);
    const int code = int(num_of(member(pack, "code")));
    if (_rows.isEmpty()) {
        // An empty catalogue under a good status says there are no gifts; under any other, the
        // line comes from the status code.
        auto* label = new QLabel(ok_status(code) ? t("gifts_none") : result_line(code, std::nullopt), grid_host);
        label->setObjectName(QStringLiteral("muted"));
        label->setTextFormat(Qt::PlainText);
        grid->addWidget(label, 0, 0);
        _load_done(t("gifts_none"));
    } else {
        _load_done(truthy(member(pack, "cached")) ? t("gifts_cached") : t("gifts_pick"));
        for (int i = 0; i < _rows.size(); ++i) {
            // A copy, which the click handler captures in turn: _rows is cleared by the next load,
            // so a reference into it would not last.
            const GiftRow row = _rows[i];
            // A gift of the kind "coin" shows the month stamp on its button in place of its own
            // name.
            const QString face =
                str_of(row, "kind") == "coin" ? month_stamp() : text_of(member(row, "name"));
            // A price that is no amount (negative, past the largest one) is left out, not shown raw.
            const QString n = amount_text(member(row, "coins"));
            const QString price = n.isEmpty() ? QString() : "\n" + n + " " + t("coin_word");
            // A single "&" in a button's text marks a shortcut key and is not drawn, so it is
            // doubled in the name. QString(face) makes a copy to change, because replace works in
            // place.
            auto* b = new QPushButton(QString(face).replace('&', QStringLiteral("&&")) + price, grid_host);
            b->setObjectName(QStringLiteral("ghost"));
            b->setCursor(Qt::PointingHandCursor);
            b->setMinimumHeight(72);
            connect(b, &QPushButton::clicked, this, [this, row] { _ask(row); });
            // Two columns, filled row by row: gift 5 lands in row 2, column 1.
            grid->addWidget(b, i / 2, i % 2);
        }
    }
    // The received list keeps what it showed, so _show_received must not run with the empty list
    // of this load.
    if (truthy(member(pack, "kept"))) {
        restyle();
        return;
    }
    _show_received(load.received);
    restyle();
}

// Turns a reply into rows or a card without touching a widget, which lets _fetch call it in the
// job. An array under "gifts" wins even when it is empty: with "gifts": [] and a filled "items",
// the result is the card.
ReceivedList GiftsPage::received_list(int code, const Json& res) {
    ReceivedList out;
    const Json* entries = nullptr;
    if (const Json* g = member(res, "gifts"); g && g->is_array())
        entries = g;
    else
        entries = member(res, "items");
    if (!entries || !entries->is_array() || entries->empty()) {
        // With no entries, a good status means no gifts yet; otherwise the service's own
        // explanation is used, and a fixed text when it gave none.
        if (ok_status(code)) {
            out.card = t("gifts_empty");
        } else {
            out.card = detail_of(res);
            if (out.card.isEmpty()) out.card = t("gifts_none");
        }
        return out;
    }
    out.rows.reserve(int(entries->size()));
    const QString anon = t("gifts_anon");
    for (const Json& e : *entries) {
        if (!e.is_object()) continue;
        ReceivedGift row;
        row.hidden = truthy(member(e, "hidden"));
        // Texts from outside are cut for a line here, in the job, whatever their length.
        const QString sender = trim_ws(line_of(member(e, "from")));
        // The anonymous flag wins over a sender that was sent along, and a sender of blanks only
        // counts as anonymous too.
        const QString who = (truthy(member(e, "anon")) || sender.isEmpty()) ? anon : sender;
        QString title = line_of(member(e, "name"));
        if (title.isEmpty()) title = line_of(member(e, "gift"));
        row.line = title + QStringLiteral(" \u00b7 ") + who;
        // Taken whole, unlike the texts of the line, because _hide sends it back to the service to
        // name the gift.
        row.id = text_of(member(e, "id"));
        out.rows.append(std::move(row));
    }
    return out;
}

void GiftsPage::_paint_received(int code, const Json& res) { _show_received(received_list(code, res)); }

void GiftsPage::_show_received(const ReceivedList& list) {
    // Replaced first: the pool's binding and height functions read _received as soon as set_count
    // needs them.
    _received = list.rows;
    const bool none = _received.isEmpty();
    received_card->setText(none ? list.card : QString());
    received_card->setVisible(none);
    align_reading(received_card);
    // The two heights a row takes, as the page's style makes them now: a line alone, or a
    // line over its button.
    if (!none) {
        // Measured on throwaway widgets with the object name and style role of the real rows, so
        // that the sizes match. This label lives on the stack and goes with the block, while the
        // button is made on the heap and deleted by hand.
        QLabel line(QStringLiteral("X"), received);
        line.setObjectName(QStringLiteral("card"));
        line.hide();
        style_role(&line);
        line.ensurePolished();
        QPushButton* b = _ghost(QStringLiteral("X"));
        b->setParent(received);
        b->hide();
        style_role(b);
        b->ensurePolished();
        _card_h = line.sizeHint().height();
        // Line, gap and button together: 30 for the line, a spacing of 8 and a button of 36 give
        // 74. A negative spacing counts as 0.
        _row_h = _card_h + std::max(0, received_lay->spacing()) + std::max(b->sizeHint().height(), b->minimumHeight());
        delete b;
    }
    received_pool->set_count(_received.size());
}

void GiftsPage::_hide(const QString& ident, bool hidden) {
    // The id and the flag are captured by value, since the row they came from may be replaced
    // before the job ends.
    run([this, ident, hidden] { return QVariant::fromValue(reply_json(gift_hide(daza->api(), ident, hidden))); },
        [this, hidden](const QVariant& v) {
            const Json j = v.value<Json>();
            _hide_ok(hidden, j.value("code", 0), payload_of(j));
        });
}

void GiftsPage::_hide_ok(bool hidden, int code, const std::optional<Json>& payload) {
    if (ok_status(code)) {
        // Handed over before _load, which puts up its own loading text. The row is not changed
        // here; the new state arrives with the reloaded list.
        _keep_result(hidden ? t("gifts_hidden") : t("gifts_back"));
        _load();
        return;
    }
    QString text = detail_of(payload);
    status->setText(text.isEmpty() ? t("gifts_hide_fail") : text);
}

// Puts the request together from the values given and the current month stamp, with no widget
// involved. The id keeps the JSON type the catalogue row has, and the note is cut with a limit of
// 80.
Json GiftsPage::gift_body(const GiftRow& gift, const QString& who, const QString& note, bool anon) {
    Json b = Json::object();
    const Json* id = member(gift, "id");
    b["gift"] = truthy(id) ? *id : Json();
    b["to"] = ss(who);
    b["message"] = ss(first_chars(note, 80));
    b["anon"] = anon;
    b["stamp"] = ss(month_stamp());
    return b;
}

void GiftsPage::_ask(const GiftRow& gift) {
    // Read and checked before the dialog opens, and this cleaned value is the one sent.
    const QString who = clean_id(to_box->text());
    if (!looks_valid(who)) {
        status->setText(t("wallet_bad_id"));
        return;
    }
    QDialog dlg(this);
    dlg.setWindowTitle(text_of(member(gift, "name")));
    auto* lay = new QVBoxLayout(&dlg);
    // A price that is no amount is left out rather than shown raw.
    if (const QString n = amount_text(member(gift, "coins")); !n.isEmpty()) {
        auto* price = new QLabel(fill(t("gifts_price"), {{QStringLiteral("n"), n}}), &dlg);
        price->setObjectName(QStringLiteral("gift_price"));
        price->setWordWrap(true);
        price->setTextFormat(Qt::PlainText);
        lay->addWidget(price);
    }
    auto* note = new QLineEdit(&dlg);
    note->setObjectName(QStringLiteral("gift_note"));
    note->setPlaceholderText(t("gifts_note"));
    lay->addWidget(note);
    auto* row = new QHBoxLayout;
    auto* named = new QPushButton(t("gifts_named"), &dlg);
    auto* anon = new QPushButton(t("gifts_anon"), &dlg);
    auto* cancel = new QPushButton(t("cancel"), &dlg);
    named->setObjectName(QStringLiteral("gift_named"));
    anon->setObjectName(QStringLiteral("gift_anon"));
    cancel->setObjectName(QStringLiteral("gift_cancel"));
    row->addWidget(named);
    row->addWidget(anon);
    row->addWidget(cancel);
    lay->addLayout(row);

    // Stays empty unless one of the two sending buttons is pressed. The lambda below may hold it
    // and the dialog by reference because run_dialog returns before they go out of scope.
    Json choice = Json::object();
    auto pick = [&choice, note, &dlg](bool flag) {
        choice["anon"] = flag;
        choice["note"] = ss(note->text());
        dlg.accept();
    };
    connect(named, &QPushButton::clicked, &dlg, [pick] { pick(false); });
    connect(anon, &QPushButton::clicked, &dlg, [pick] { pick(true); });
    connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);

    const int result = run_dialog(dlg);
    // Both are checked: cancelling gives another result, and a dialog accepted without passing
    // through pick has no choice to send.
    if (result != QDialog::Accepted || !choice.contains("anon")) return;

    const Json body = gift_body(gift, who, qs(choice.value("note", std::string())), choice["anon"].get<bool>());
    // The body is finished on the page and captured by value, so the job reads no widget.
    run([this, body] { return QVariant::fromValue(reply_json(gift_send(daza->api(), body))); },
        [this](const QVariant& v) {
            const Json j = v.value<Json>();
            _sent(j.value("code", 0), payload_of(j));
        });
}

// The order of the tests matters. An ended session comes first, then a lack of balance, which
// counts under any other status when the reason says so: 200 with "low_balance" leads to _low_gold
// and not to the success branch.
void GiftsPage::_sent(int code, const std::optional<Json>& payload) {
    const bool object = payload && payload->is_object();
    if (code == 401) {
        status->setText(t("session_ended"));
        return;
    }
    if (code == 402 || (object && str_of(*payload, "reason") == "low_balance" &&
                        member(*payload, "reason")->is_string())) {
        _low_gold();
        return;
    }
    // A good status is not enough: the payload must be an object whose "ok" is absent or true. 200
    // with "ok": false, or with no payload, falls through to the failure text.
    if (ok_status(code) && object) {
        const Json* ok = member(*payload, "ok");
        if (!ok || is_true(*ok)) {
            _keep_result(t("gifts_sent"));
            _sync();
            _load();
            return;
        }
    }
    const QString text = detail_of(payload);
    status->setText(text.isEmpty() ? t("gifts_fail") : text);
}

void GiftsPage::on_signed_out() {
    DazaPage::on_signed_out();
    // The catalogue is the same for everyone; the gifts received and the typed receiver are the account's.
    _received.clear();
    // Follows the emptying of _received, so that no row stays bound to a gift that is gone.
    received_pool->set_count(0);
    received_card->clear();
    received_card->hide();
    to_box->clear();
}

}  // namespace daza

/*
 * Runs a question and answer page: an input row on top, the transcript as cards below. _ask adds
 * the question and a waiting line, sends the text with a small filtered snapshot of the app's
 * state in a job, and later puts the answer in place of the waiting text. A successful answer may
 * bring an action, which _offer checks against ALLOWED and puts to the user before _run carries it
 * out. _lines is the transcript, and _paint rebuilds the cards from it after each change.
 */
#include "assistant/assistant_page.h"

#include "base/text.h"
#include "pages_base/page_helpers.h"
#include "service/daza_api.h"
#include "service/ops_assistant.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "transport/reply.h"
#include "vpn/vpn_core.h"
#include "window/helpers.h"
#include "window/vpn_control.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace daza {

namespace {

// The most transcript lines kept. A question and its answer take two, so this is twenty exchanges.
const int KEEP = 40;

// Looked for anywhere inside lowered text, so entries must be lower case, and "config" also
// catches "Reconfigure".
const QStringList& bad_words() {
    static const QStringList words = {
        QStringLiteral("://"),    QStringLiteral("token"), QStringLiteral("password"), QStringLiteral("passwd"),
        QStringLiteral("machine"), QStringLiteral("mid="), QStringLiteral("key="),      QStringLiteral("vless"),
        QStringLiteral("vmess"),   QStringLiteral("trojan"), QStringLiteral("ss://"),   QStringLiteral("subscription"),
        QStringLiteral("sub="),    QStringLiteral("config"),
    };
    return words;
}

// Decimal digits count as hex digits, so a plain number of 16 digits matches as well, while
// 107374182400 with its 12 does not.
const QRegularExpression& hex_run() {
    static const QRegularExpression re(QStringLiteral("[0-9a-fA-F]{16,}"));
    return re;
}

// A reply pair packed for the trip from the job to the UI thread.
QVariant pack(const Reply& r) {
    // A missing payload travels as an invalid QVariant, which lets unpack tell it from a payload
    // that is JSON null.
    return QVariantList{r.status, r.payload ? QVariant::fromValue(*r.payload) : QVariant()};
}

void unpack(const QVariant& v, int& code, std::optional<Json>& body) {
    const QVariantList pair = v.toList();
    // Anything but a two-element list reads as code 0 without a body, so the callers need no
    // separate path for it.
    if (pair.size() != 2) {
        code = 0;
        body.reset();
        return;
    }
    code = pair[0].toInt();
    if (pair[1].canConvert<Json>() && pair[1].isValid())
        body = pair[1].value<Json>();
    else
        body.reset();
}

// A field's value as text: blank for missing, null or "", numbers as their digits.
QString field_text(const Json& obj, const char* key) {
    if (!obj.is_object()) return {};
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return {};
    if (it->is_string()) return qs(it->get<std::string>());
    if (it->is_boolean()) return it->get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    // Unsigned first: an unsigned number also counts as an integer, and one above the
    // largest signed value would read as negative.
    if (it->is_number_unsigned()) return QString::number(it->get<unsigned long long>());
    if (it->is_number_integer()) return QString::number(it->get<long long>());
    // What is left, such as fractions, lists and objects, comes out as JSON text: 1.5 or [1,2].
    return qs(it->dump());
}

}  // namespace

// One match empties the whole text; nothing is cut out of the middle. "bad key=1" gives an empty
// string. The cut to 180 characters comes first, so what lies beyond it is neither tested nor
// returned.
QString scrub(const QString& raw) {
    const QString err = first_chars(raw, 180);
    if (err.isEmpty()) return {};
    const QString low = err.toLower();
    for (const QString& word : bad_words())
        if (low.contains(word)) return {};
    if (hex_run().match(err).hasMatch()) return {};
    return err;
}

Json safe_state(const QString& screen, bool connected, const QString& server, const QString& volume,
                const QString& last_error) {
    Json o = Json::object();
    // Scrubbed before the cut to 40: a match at character 100 still empties the field, though the
    // cut alone would have dropped it.
    o["screen"] = ss(first_chars(scrub(screen), 40));
    o["connected"] = connected;
    o["server"] = ss(first_chars(scrub(server), 40));
    o["volume"] = ss(first_chars(scrub(volume), 40));
    o["last_error"] = ss(scrub(last_error));
    return o;
}

// The ids _offer lets through. Each has its branch in _run; one added here without a branch would
// be offered to the user and then do nothing.
const QStringList& ALLOWED() {
    static const QStringList ids = {
        QStringLiteral("open_gifts"), QStringLiteral("connect_best"),  QStringLiteral("open_daily"),
        QStringLiteral("open_shop"),  QStringLiteral("open_support"),  QStringLiteral("open_settings"),
        QStringLiteral("show_volume"),
    };
    return ids;
}

// Kept in a replaceable function, with a modal box as the default. Plain text matters because the
// question contains words from the service, which Qt could otherwise render as markup. Leaving the
// box by any way but the yes button counts as no.
std::function<bool(QWidget*, const QString&)> AssistantPage::confirm = [](QWidget* parent, const QString& text) {
    QMessageBox box(parent);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    QPushButton* yes = box.addButton(t("assistant_yes"), QMessageBox::YesRole);
    box.addButton(t("assistant_no"), QMessageBox::NoRole);
    box.exec();
    return box.clickedButton() == yes;
};

std::function<QString(QWidget*, const QString&)> AssistantPage::choose_file = [](QWidget* parent,
                                                                                const QString& caption) {
    return QFileDialog::getOpenFileName(parent, caption, QString(), QStringLiteral("*.*"));
};

AssistantPage::AssistantPage(WindowOps* desk)
    : DazaPage(desk, QStringLiteral("ASK"), t("assistant"), t("assistant_sub")) {
    box = new QLineEdit;
    box->setPlaceholderText(t("assistant_hint"));
    connect(box, &QLineEdit::returnPressed, this, &AssistantPage::_ask);
    go = _go(t("assistant_send"));
    connect(go, &QPushButton::clicked, this, &AssistantPage::_ask);
    up = _ghost(t("assistant_upload"));
    connect(up, &QPushButton::clicked, this, &AssistantPage::_upload);
    fold = _ghost(t("assistant_fold"));
    connect(fold, &QPushButton::clicked, this, &AssistantPage::_toggle_fold);

    auto* row_host = new QWidget;
    auto* row = new QHBoxLayout(row_host);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(box, 1);
    row->addWidget(go);
    row->addWidget(up);
    row->addWidget(fold);
    // The input row must stay at place 0 of body: _paint removes everything from place 1 on.
    body->insertWidget(0, row_host);
    if (layout()) layout()->setContentsMargins(16, 8, 16, 8);
    restyle();
}

void AssistantPage::on_show() {
    if (!signed_()) return;
    WindowOps* w = daza;
    run([w]() { return pack(assistant_status(w->api())); }, [this](const QVariant& v) { _status(v); });
}

void AssistantPage::on_signed_out() {
    DazaPage::on_signed_out();
    // The id counter is not reset here, so an answer still on its way finds no line with its id
    // and cannot land on one added after the next sign-in.
    _lines.clear();
    box->clear();
    _paint();
}

void AssistantPage::_status(const QVariant& pair) {
    int code = 0;
    std::optional<Json> body;
    unpack(pair, code, body);
    _paint_status(code, body && body->is_object() ? *body : Json::object());
}

// 404 and 501 show the "soon" text whatever the body says. For other codes the body's own message
// wins. Without one, failures show their result line, except 0 and 403, which leave the status
// line as it was.
void AssistantPage::_paint_status(int code, const Json& body) {
    if (code == 404 || code == 501) {
        status->setText(t("assistant_soon"));
        return;
    }
    const QString msg = field_text(body, "msg").trimmed();
    if (!msg.isEmpty()) {
        status->setText(first_chars(msg, 240));
        return;
    }
    if ((code < 200 || code > 299) && code != 0 && code != 403) status->setText(result_line(code, body));
}

Json AssistantPage::_state() const {
    const Json session = daza->api().session_copy();
    // session is const, and indexing a const JSON object with a key it lacks is undefined
    // behaviour, so contains has to come first.
    Json sync = session.is_object() && session.contains("sync") && session["sync"].is_object() ? session["sync"]
                                                                                              : Json::object();
    Json header = sync.contains("header") && sync["header"].is_object() ? sync["header"] : Json::object();
    const QString volume = field_text(header, "quota_bytes");
    Core& c = core();
    return safe_state(QStringLiteral("Daza"), c.running(), QString(), volume, c.last_error.get());
}

void AssistantPage::_ask() {
    const QString text = first_chars(box->text().trimmed(), 500);
    if (text.isEmpty()) return;
    if (!signed_()) return;
    box->clear();
    _add(t("assistant_you"), text);
    // Must be the last line added before hold is taken, since hold is read from the end of the
    // list. Trimming removes lines from the front and leaves this one in place.
    _add(t("assistant_bot"), t("assistant_wait"));
    // The waiting line is found again by its id, not its place: trimming the list to 40
    // lines moves places, and a late reply must not land on someone else's line.
    const int hold = _lines.last().id;
    // The snapshot is taken here, on the UI thread, and handed to the job.
    const Json state = _state();
    WindowOps* w = daza;
    run([w, state, text]() { return pack(assistant_ask(w->api(), QStringLiteral("Daza"), state, text)); },
        [this, hold](const QVariant& v) {
            int code = 0;
            std::optional<Json> raw;
            unpack(v, code, raw);
            const Json body = raw && raw->is_object() ? *raw : Json::object();
            if (code == 404 || code == 501) {
                _replace(hold, t("assistant_soon"));
                return;
            }
            QString reply = field_text(body, "reply").trimmed();
            // The reply field comes first, then the body's detail, then a fixed text, so the
            // waiting words are replaced even when the service sent nothing to show.
            if (reply.isEmpty()) reply = detail_of(body);
            if (reply.isEmpty()) reply = t("assistant_empty");
            _replace(hold, first_chars(reply, 800));
            // A failed request still shows its text in the transcript, but it neither updates the
            // status line nor offers an action.
            if (code >= 200 && code <= 299) {
                _paint_status(code, body);
                _offer(body, reply);
            }
        });
}

void AssistantPage::_offer(const Json& body, const QString& reply) {
    if (!body.is_object() || !body.contains("actions")) return;
    const Json& actions = body["actions"];
    if (!actions.is_array() || actions.empty()) return;
    // Further actions in the list are not looked at, even when this one is refused.
    const Json& first = actions[0];
    if (!first.is_object()) return;
    const QString action_id = field_text(first, "id");
    if (!ALLOWED().contains(action_id)) return;
    QString label = field_text(first, "label");
    if (label.isEmpty()) label = action_id;
    label = first_chars(label, 80);
    const QString text =
        t("assistant_do") + QLatin1Char('\n') + first_chars(reply, 240) + QLatin1Char('\n') + label;
    // With no confirm function set, nothing runs, because nobody could have agreed.
    if (confirm && confirm(this, text)) _run(action_id);
}

// Ids and page names do not match one to one: show_volume opens the wallet and open_settings the
// profile.
void AssistantPage::_run(const QString& action_id) {
    if (action_id == QLatin1String("connect_best")) {
        daza->open_page(QStringLiteral("vpn"));
        // The page is opened first; if the window has no VPN control, that is all that happens.
        if (VpnControl* vpn = daza->vpn_control()) vpn->_connect();
    } else if (action_id == QLatin1String("show_volume")) {
        daza->open_page(QStringLiteral("wallet"));
    } else if (action_id == QLatin1String("open_gifts")) {
        daza->open_page(QStringLiteral("gifts"));
    } else if (action_id == QLatin1String("open_shop")) {
        daza->open_page(QStringLiteral("shop"));
    } else if (action_id == QLatin1String("open_settings")) {
        daza->open_page(QStringLiteral("profile"));
    } else if (action_id == QLatin1String("open_daily")) {
        daza->open_page(QStringLiteral("daily"));
    } else if (action_id == QLatin1String("open_support")) {
        daza->open_page(QStringLiteral("support"));
    }
}

void AssistantPage::_upload() {
    if (!signed_()) return;
    const QString path = choose_file ? choose_file(this, t("assistant_upload")) : QString();
    // Empty when the dialog was cancelled or no chooser is set; both end quietly.
    if (path.isEmpty()) return;
    const QFileInfo info(path);
    // A folder exists too, so isFile is needed to turn it away.
    if (!info.exists() || !info.isFile()) {
        status->setText(t("image_bad"));
        return;
    }
    const qint64 size = info.size();
    const QString name = first_chars(info.fileName(), 40);
    WindowOps* w = daza;
    // The job gets the name, cut to 40 characters, and the size in bytes; the file itself is not
    // opened here.
    run([w, name, size]() { return pack(assistant_upload(w->api(), name, size)); },
        [this](const QVariant& v) {
            int code = 0;
            std::optional<Json> body;
            unpack(v, code, body);
            if (code >= 200 && code <= 299)
                status->setText(t("assistant_sent"));
            else
                status->setText(result_line(code, body));
        });
}

// Ids keep counting up while places shift: the 41st line pushes out the first and takes its place
// count back to 40, yet each remaining line keeps its id.
void AssistantPage::_add(const QString& who, const QString& text) {
    _lines.append({_next_id++, who, text});
    while (_lines.size() > KEEP) _lines.removeFirst();
    _paint();
}

// If the line has been trimmed or cleared away, no text changes and the page is just repainted.
void AssistantPage::_replace(int line_id, const QString& text) {
    for (Line& line : _lines) {
        if (line.id == line_id) {
            line.text = text;
            break;
        }
    }
    _paint();
}

void AssistantPage::_paint() {
    while (body->count() > 1) {
        // takeAt hands the layout item to the caller, so it is deleted by hand; its widget is a
        // separate object and goes through deleteLater.
        QLayoutItem* item = body->takeAt(1);
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    // Folding skips the drawing, not the recording: _lines goes on changing, so unfolding shows
    // answers that came in meanwhile.
    if (!_open) return;
    for (const Line& line : _lines) {
        // The line reads in the interface's order: a Latin message ("what is my plan?") keeps
        // its own order, its "?" at its end, inside a Persian line, which stays on the reading side.
        auto* card = new QLabel(reading_line(line.who + QStringLiteral(": ") + ltr_value(line.text)));
        card->setObjectName(QStringLiteral("card"));
        card->setTextFormat(Qt::PlainText);
        align_reading(card);
        card->setWordWrap(true);
        card->setTextInteractionFlags(Qt::TextSelectableByMouse);
        body->addWidget(card);
    }
    // The cards are new since the last styling, so the page is styled once more.
    restyle();
}

void AssistantPage::_toggle_fold() {
    _open = !_open;
    fold->setText(_open ? t("assistant_hide") : t("assistant_fold"));
    _paint();
}

void AssistantPage::restyle() {
    // The base class goes first, so that this page's own title style is the last one applied.
    DazaPage::restyle();
    if (title_lbl)
        title_lbl->setStyleSheet(QStringLiteral("color:") + themes::current().text +
                                 QStringLiteral("; font-family:Georgia; font-size:20px; background:transparent;"));
}

}  // namespace daza

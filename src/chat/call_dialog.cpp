// The call dialog: signalling (ring, take, hang up), the poll, and the clip exchange.
#include "chat/call_dialog.h"

#include "chat/call_audio.h"

#include "base/text.h"
#include "base/values.h"
#include "service/daza_api.h"
#include "service/ops_chat.h"
#include "lang/i18n.h"
#include "transport/data_dir.h"
#include "transport/reply.h"
#include "window/job.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace daza {

namespace {

// Largest clip sent, and the limit on a received clip's text.
constexpr int CLIP_MAX_BYTES = 200000;
constexpr int CLIP_MAX_TEXT = 400000;

// A reply carried back to the UI thread: its status and its payload.
QVariant pair_value(const Reply& r) {
    Json out = Json::object();
    out["code"] = r.status;
    out["body"] = r.payload ? *r.payload : Json();
    return json_value(out);
}

// Status and payload out of a job's result; anything else is status 0 without a payload.
int code_of(const Json& pair) {
    if (!pair.is_object()) return 0;
    const Json* code = member(pair, "code");
    return code && code->is_number_integer() ? code->get<int>() : 0;
}

Json body_of(const Json& pair) {
    if (!pair.is_object()) return Json();
    const Json* body = member(pair, "body");
    return body ? *body : Json();
}

// A reply value as text: absent, null, false, empty text, zero and empty containers give
// the empty text; numbers stand for their digits.
QString field_text(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    if (!v || !truthy(*v)) return {};
    return qs(text_form(*v));
}

// A clip's number: a whole number, or a text of digits; anything else is 0.
long long clip_number(const Json& obj) {
    const Json* v = member(obj, "n");
    if (!v) return 0;
    if (v->is_string()) return whole_number(qs(v->get<std::string>())).value_or(0);
    if (v->is_number() || v->is_boolean()) return num_of(*v, 0);
    return 0;
}

// A call id as a piece of a file name: letters, digits, "-" and "_" stay, the rest become "_".
QString file_piece(const QString& id) {
    QString out;
    for (QChar c : first_chars(id, 40)) {
        const ushort u = c.unicode();
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '_';
        out += plain ? c : QLatin1Char('_');
    }
    return out;
}

}  // namespace

QString CallDialog::_call_file(const char* what) const {
    const QString dir = QDir(cache_dir()).filePath(QStringLiteral("calls"));
    QDir().mkpath(dir);
    return QDir(dir).filePath(QStringLiteral("call_%1_%2_%3.m4a")
                                  .arg(file_piece(call_id), _incoming ? QStringLiteral("callee") : QStringLiteral("caller"),
                                       QString::fromLatin1(what)));
}

QString CallDialog::clip_path() const { return _call_file("clip"); }
QString CallDialog::play_path() const { return _call_file("play"); }

CallDialog::CallDialog(WindowOps* daza_, QWidget* parent, const QString& peer_, const QString& call_id_, bool incoming)
    : QDialog(parent), daza(daza_), _incoming(incoming) {
    QString name = trim_ws(peer_);
    while (name.startsWith(QLatin1Char('@'))) name.remove(0, 1);
    peer = name;
    call_id = call_id_;
    // A finished dialog goes away; results of its jobs are dropped with it.
    connect(this, &QDialog::finished, this, &QObject::deleteLater);

    setWindowTitle(t("call"));
    setMinimumWidth(320);
    auto* root = new QVBoxLayout(this);
    state = new QLabel(QStringLiteral("@") + peer);
    state->setTextFormat(Qt::PlainText);
    state->setWordWrap(true);
    root->addWidget(state);
    auto* row = new QHBoxLayout;
    take_btn = new QPushButton(t("call_take"));
    hang_btn = new QPushButton(t("call_end"));
    connect(take_btn, &QPushButton::clicked, this, &CallDialog::_take);
    connect(hang_btn, &QPushButton::clicked, this, &CallDialog::_hang);
    if (!incoming) take_btn->hide();
    row->addWidget(take_btn);
    row->addWidget(hang_btn);
    root->addLayout(row);

    player = call_media().player ? call_media().player(this) : nullptr;
    timer = new QTimer(this);
    timer->setInterval(POLL_MS);
    connect(timer, &QTimer::timeout, this, &CallDialog::_pull);
    timer->start();

    if (incoming) {
        _status(t("call_ringing"));
    } else if (!peer.isEmpty()) {
        QTimer::singleShot(30, this, &CallDialog::_ring);
    }
    _recorder = _make_recorder();
}

CallDialog::~CallDialog() {
    // The recorder lets go of its file first: what it wrote is part of a clip never sent.
    delete _recorder;
    _recorder = nullptr;
    if (!_clip_file.isEmpty()) QFile::remove(_clip_file);
    if (player) player->release();
    if (!_play_file.isEmpty()) QFile::remove(_play_file);
}

QString CallDialog::status_text() const { return state->text(); }

void CallDialog::_status(const QString& text) { state->setText(text); }

void CallDialog::_mic_off() { _status(t("call_live") + QStringLiteral(" · ") + t("call_mic_off")); }

// ---- signalling ------------------------------------------------------------------

void CallDialog::_media(const Json& extra, Handler ok) {
    if (_busy) return;
    _busy = true;
    DazaApi* api = &daza->api();
    daza->_start([api, extra](const Job::Emit&) { return pair_value(chat_media(*api, extra)); },
                 [this, ok](const QVariant& result) {
                     _busy = false;
                     const Json pair = json_of(result);
                     const int code = code_of(pair);
                     Json body = body_of(pair);
                     if (!body.is_object()) body = Json::object();
                     // Any answer may say the call is over, a refused take or clip too.
                     const bool over = field_text(body, "state") == QLatin1String("end");
                     if (over) _call_over();
                     if (code >= 200 && code <= 299) {
                         ok(body);
                     } else if (over) {
                         ok(std::nullopt);
                     } else {
                         QString text = detail_of(body);
                         if (text.isEmpty()) text = t("server_silent");
                         _status(text);
                         ok(std::nullopt);
                     }
                     _flush_pending();
                 },
                 [this](const QString& text) { _fail(text); }, this);
}

void CallDialog::_fail(const QString& text) {
    _busy = false;
    _status(text);
    _flush_pending();
}

void CallDialog::_clear_busy() {
    _busy = false;
    _flush_pending();
}

void CallDialog::_ring() {
    _status(t("call_ringing"));
    Json extra = Json::object();
    extra["op"] = "call_ring";
    extra["peer"] = ss(peer);
    _media(extra, [this](const Body& body) { _rung(body); });
}

void CallDialog::_rung(const Body& body) {
    if (!body || !body->is_object() || body->empty()) return;
    call_id = field_text(*body, "id");
    if (call_id.isEmpty()) _status(t("server_silent"));
}

void CallDialog::_take() {
    if (call_id.isEmpty()) return;
    // The other side has already hung up: there is nothing left to take.
    if (_ended) {
        _status(t("call_end"));
        return;
    }
    Json extra = Json::object();
    extra["op"] = "call_take";
    extra["id"] = ss(call_id);
    _media(extra, [this](const Body& body) { _live(body); });
}

void CallDialog::_live(const Body& body) {
    // A take whose answer came after the call was over does not bring it back.
    if (!body || _ended) return;
    live = true;
    _status(t("call_live"));
    _clip();
}

void CallDialog::_call_over() {
    _ended = true;
    timer->stop();
    take_btn->setEnabled(false);
    _pending.clear();
    _status(t("call_end"));
}

void CallDialog::_send_end(const QString& id, bool close_after) {
    _ending = true;
    Json extra = Json::object();
    extra["op"] = "call_end";
    extra["id"] = ss(id);
    DazaApi* api = &daza->api();
    daza->_start([api, extra](const Job::Emit&) { return pair_value(chat_media(*api, extra)); },
                 [this, close_after](const QVariant& result) {
                     _ending = false;
                     const Json pair = json_of(result);
                     const int code = code_of(pair);
                     if (code < 200 || code > 299) {
                         Json body = body_of(pair);
                         QString text = detail_of(body.is_object() ? body : Json::object());
                         _status(text.isEmpty() ? t("server_silent") : text);
                     }
                     if (close_after) accept();
                 },
                 [this](const QString& text) {
                     _ending = false;
                     _status(text);
                 },
                 this);
}

void CallDialog::_hang() {
    timer->stop();
    const QString id = call_id;
    live = false;
    _hung = true;
    if (id.isEmpty()) {
        accept();
        return;
    }
    // Hanging up goes out even while a poll or a clip is in flight, on its own job.
    if (!_ending) _send_end(id, true);
}

void CallDialog::reject() {
    timer->stop();
    const QString id = call_id;
    live = false;
    _hung = true;
    if (!id.isEmpty() && !_ending) _send_end(id, false);
    QDialog::reject();
}

// ---- clips -----------------------------------------------------------------------

ClipRecorder* CallDialog::_make_recorder() {
    try {
        ClipRecorder* rec = call_media().recorder ? call_media().recorder(this) : nullptr;
        if (rec) connect(rec, &ClipRecorder::done, this, &CallDialog::_take_clip);
        return rec;
    } catch (const std::exception&) {
        return nullptr;
    }
}

void CallDialog::_clip() {
    if (_ended) return;
    if (!_recorder) {
        if (live) _mic_off();
        return;
    }
    if (_recording || !live || call_id.isEmpty()) return;
    QString path;
    bool started = false;
    try {
        path = clip_path();
        _clip_file = path;
        started = _recorder->start(path);
    } catch (const std::exception&) {
        started = false;
    }
    if (!started) {
        _recorder->deleteLater();
        _recorder = nullptr;
        _mic_off();
        return;
    }
    _recording = true;
    QTimer::singleShot(CLIP_MS, this, [this, path] { _send_clip(path); });
}

void CallDialog::_send_clip(const QString& path) {
    // The recorder writes the file out after stop(); the clip is read once it says so.
    if (_recorder) {
        _recorder->stop();
        return;
    }
    _take_clip(path);
}

void CallDialog::_take_clip(const QString& path) {
    _recording = false;
    if (call_id.isEmpty() || path.isEmpty() || !QFile::exists(path)) return;
    // Nothing goes into a call that is over.
    if (_ended) {
        QFile::remove(path);
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.read(CLIP_MAX_BYTES + 1);
    const bool read_failed = file.error() != QFileDevice::NoError;
    file.close();
    if (read_failed) return;
    QFile::remove(path);
    if (bytes.isEmpty() || bytes.size() > CLIP_MAX_BYTES) return;
    // One clip waits while another request is in flight; a newer one replaces it.
    _pending = bytes;
    _flush_pending();
}

void CallDialog::_flush_pending() {
    if (_ended) _pending.clear();
    if (_pending.isEmpty() || _busy || call_id.isEmpty()) return;
    const QByteArray bytes = _pending;
    _pending.clear();
    Json extra = Json::object();
    extra["op"] = "call_chunk";
    extra["id"] = ss(call_id);
    extra["audio"] = bytes.toBase64().toStdString();
    _media(extra, [](const Body&) {});
}

void CallDialog::_pull() {
    if (call_id.isEmpty() || _busy) return;
    _busy = true;
    DazaApi* api = &daza->api();
    // The guard above keeps every other request out, so these stay as they are until the
    // poll comes back.
    const QString id = call_id;
    const long long since = after;
    daza->_start(
        [api, id, since](const Job::Emit&) {
            Json extra = Json::object();
            extra["op"] = "call_audio";
            extra["id"] = ss(id);
            extra["after"] = since;
            return pair_value(chat_media(*api, extra));
        },
        [this](const QVariant& result) {
            _busy = false;
            auto flush = qScopeGuard([this] { _flush_pending(); });
            const Json pair = json_of(result);
            const int code = code_of(pair);
            const Json body = body_of(pair);
            if (code < 200 || code > 299 || !body.is_object()) return;
            const QString st = field_text(body, "state");
            // A call already hung up here, or over, is not brought back by a late answer.
            if (st == QLatin1String("live") && !live && !_hung && !_ended) {
                live = true;
                _status(t("call_live"));
            }
            if (st == QLatin1String("end")) {
                _call_over();
                return;
            }
            const long long n = clip_number(body);
            const QString audio = field_text(body, "audio");
            if (!audio.isEmpty() && n > after && audio.size() < CLIP_MAX_TEXT) {
                after = n;
                _play(audio);
            }
            if (live && !_recording) _clip();
        },
        [this](const QString&) { _clear_busy(); }, this);
}

void CallDialog::_play(const QString& text) {
    const std::optional<QByteArray> bytes = b64_lenient(text);
    if (!bytes || bytes->isEmpty()) return;
    QString path;
    try {
        path = play_path();
    } catch (const std::exception&) {
        return;
    }
    _play_file = path;
    if (player) player->release();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    const bool written = file.write(*bytes) == bytes->size();
    file.close();
    if (!written || !player) return;
    player->play(path);
}

}  // namespace daza

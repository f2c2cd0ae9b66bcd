#pragma once
// The window of a one-to-one call: it rings the friend (or offers to take a ringing call),
// polls the service for the call's state and the other side's newest clip, and while the
// call is live records short clips and sends them. Each dialog has at most one ordinary
// request in flight; hanging up is never held back by one.

#include "base/json.h"
#include "window/window_ops.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTimer;

namespace daza {

class ClipPlayer;
class ClipRecorder;

class CallDialog : public QDialog {
    Q_OBJECT
public:
    // The dialog deletes itself once it has finished.
    CallDialog(WindowOps* daza, QWidget* parent, const QString& peer = QString(), const QString& call_id = QString(),
               bool incoming = false);

    // A reply body: the payload of a successful reply; none after a refused one.
    using Body = std::optional<Json>;
    using Handler = std::function<void(const Body& body)>;

    void _take();
    void _hang();
    void _ring();
    // One request of this dialog; dropped without a word while another is in flight.
    void _media(const Json& extra, Handler ok);
    void _fail(const QString& text);
    void _clear_busy();
    void _rung(const Body& body);
    void _live(const Body& body);

    // Clips.
    ClipRecorder* _make_recorder();
    void _clip();
    void _send_clip(const QString& path);
    void _pull();
    void _play(const QString& text);

    // Closing by the frame or with Escape ends the call like hang-up, at once.
    void reject() override;
    // A clip still being recorded, and the last received one, go with the dialog.
    ~CallDialog() override;

    // Status texts of the dialog.
    QString status_text() const;

    WindowOps* daza;
    QString peer;
    QString call_id;
    bool live = false;
    long long after = 0;
    bool _busy = false;
    bool _recording = false;

    QLabel* state = nullptr;
    QPushButton* take_btn = nullptr;
    QPushButton* hang_btn = nullptr;
    ClipPlayer* player = nullptr;
    QTimer* timer = nullptr;
    ClipRecorder* _recorder = nullptr;

    // Files of this dialog's recorded clip and of its last received one: in the calls
    // folder of the cache, named by the call and this side of it, so that two dialogs
    // (two calls, or both sides of one call in one process) never share a file.
    QString clip_path() const;
    QString play_path() const;
    // Whether the service has said this call is over.
    bool ended() const { return _ended; }
    // Length of one recorded clip and the poll's period.
    static constexpr int CLIP_MS = 1200;
    static constexpr int POLL_MS = 1600;

private:
    void _status(const QString& text);
    void _mic_off();
    // The recorder has finished the file of a clip: read it and send it.
    void _take_clip(const QString& path);
    // A clip that ended while a request was in flight goes out once the dialog is free.
    void _flush_pending();
    // "call_end" on a job of its own, whatever else is in flight.
    void _send_end(const QString& id, bool close_after);
    // The service says the call is over: the ended state, and nothing more goes out.
    void _call_over();
    QString _call_file(const char* what) const;

    QByteArray _pending;
    bool _incoming = false;
    bool _ending = false;
    bool _hung = false;
    bool _ended = false;
    // The files this dialog has used, removed when it goes.
    QString _clip_file;
    QString _play_file;
};

}  // namespace daza

#pragma once
// The VPN page: the plan card, the plan's links with a scheme choice, connect, cancel,
// disconnect and the proxy switch, the engine's live log and a problem report.
//
// The page drives the engine through VpnEngine. A connect job is the page's one piece of
// running state: while it is out, further connects (button, shortcut, tray, assistant)
// are ignored, and a cancel stays in force until the job has reported.

#include "base/json.h"
#include "vpn_page/awg_handoff.h"
#include "vpn_page/pretest.h"
#include "window/bundle_takers.h"
#include "window/row_pool.h"
#include "window/vpn_control.h"
#include "window/window_ops.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace daza {

class VpnEngine;

// What the page asks of the desktop, so tests never block on a dialog or start a program.
struct VpnPageSeams {
    using Pick = std::function<QString(QWidget* parent, const QString& title, const QString& dir_or_name,
                                       const QString& filter)>;
    // Open-file and save-file dialogs: the chosen path, or "" when cancelled.
    Pick open_file;
    Pick save_file;
    // Finding and starting a WireGuard client.
    AwgSeams awg;
};
VpnPageSeams default_vpn_page_seams();

class VpnPage : public QWidget, public PageProtocol, public PlanTaker, public VpnControl {
    Q_OBJECT
public:
    // Without an engine the page uses the process's one engine.
    explicit VpnPage(WindowOps* daza, VpnEngine* engine = nullptr);
    ~VpnPage() override;

    // Page protocol.
    void restyle() override;
    void on_show() override;
    void on_hide() override;
    // The plan card goes back to what it shows before anyone signs in.
    void on_signed_out() override;

    // Plan card and link area. A plain plan is copied once into a shared one.
    void show_plan(const SharedJson& plan, const Json& sync) override;
    void show_plan(const Json& plan, const Json& sync);
    void _prefer(const QString& scheme);

    // Link order and lane memory.
    QStringList _ordered(const QStringList& links) const;
    void _remember_lane(const QString& scheme, const QString& cls);

    // Actions.
    void _connect() override;
    void _stop() override;
    bool connecting() const override { return _job_out; }
    void _connect_failed(const QString& message);
    void _connect_saved();
    void _cancel();
    void _proxy();

    // Live log and problem report.
    void _paint_log();
    void _report();

    // Link import, server status, lane pretest and the WireGuard hand-off.
    void _import();
    void _read_qr();
    void _server_status();
    void _pretest();
    void _awg(const QString& node);
    void _save_awg();
    void _open_awg();

    VpnPageSeams seams = default_vpn_page_seams();
    // The connect time-out of one pretest probe.
    int pretest_timeout_ms = PRETEST_TIMEOUT_MS;

    WindowOps* daza;
    VpnEngine* engine;
    // The plan on show, never null and never changed in place: a new plan replaces it.
    SharedJson plan;

    QLabel* kicker = nullptr;
    QLabel* title = nullptr;
    QLabel* card = nullptr;
    QPushButton* pull = nullptr;
    QPushButton* connect_btn = nullptr;  // `connect` would hide QObject::connect
    QPushButton* cancel = nullptr;
    QPushButton* disconnect_btn = nullptr;  // likewise QObject::disconnect
    QPushButton* proxy = nullptr;
    QPushButton* wallet_btn = nullptr;
    QPushButton* status_btn = nullptr;
    QPushButton* awg_btn = nullptr;
    QPushButton* awg_tr = nullptr;
    QPushButton* awg_save = nullptr;
    QPushButton* saved_btn = nullptr;
    QPushButton* test_btn = nullptr;
    QPushButton* awg_open = nullptr;
    QList<QPushButton*> _extra;
    QLineEdit* import_box = nullptr;
    QPushButton* import_btn = nullptr;
    QPushButton* qr_btn = nullptr;
    QLabel* more = nullptr;
    QVBoxLayout* links = nullptr;
    QWidget* links_host = nullptr;
    // The link area's lines: widgets only for the lines near the view, bound again as it moves.
    RowPool* link_pool = nullptr;
    QString _awg_conf;
    QLabel* log = nullptr;
    QLineEdit* report_box = nullptr;
    QPushButton* send = nullptr;
    QTimer* _tick = nullptr;

private:
    void _connect_done(const Json& result);
    void _rearm_cancel();

    // What the link area shows: the plan its lines are read from and the order of its rows
    // (the preferred scheme first), shared with the line pool's binder; and the colours and
    // texts of `_links_look`. Only the lines in view are ever made into text.
    struct LinkRows {
        SharedJson plan;
        QVector<int> order;
    };
    std::shared_ptr<LinkRows> _links_rows;
    QString _links_look;
    bool _links_built = false;

    // A connect job is out (from its start until its result or failure has arrived).
    bool _job_out = false;
    // Set by Cancel for the job that is out; read by that job before it begins.
    std::shared_ptr<std::atomic<bool>> _cancelled;
    // Repeats a cancel while the cancelled job is still out, so that an attempt that
    // began just after the cancel (and so cleared the engine's flag) still gives up.
    QTimer* _rearm = nullptr;
};

}  // namespace daza

#pragma once
// The settings page: look (theme, language, density, motion), startup and window, the
// connect shortcut, notices, and about (version, update check, site, log report, log
// folder, sign-out). Every change is saved in the session at once.

#include "pages_base/daza_page.h"

#include <QKeySequence>

class QCheckBox;
class QComboBox;
class QKeySequenceEdit;

namespace daza {

class SettingsPage : public DazaPage {
    Q_OBJECT
public:
    explicit SettingsPage(WindowOps* daza);

    // The page's look, plus the boxes' own look from the theme in use.
    void restyle() override;

    // Stores one setting and saves the session; false when the save failed (the client has
    // told it on the window's status line and in the log).
    bool _keep(const std::string& key, const Json& value);

    void _theme(int _idx);
    void _lang(int _idx);
    void _density(int _idx);
    void _motion(int idx);
    void _reduced(bool on);
    void _startup(bool on);
    void _tray(bool on);
    void _hotkey(const QKeySequence& seq);
    void _notes(bool _on = false);
    void _apply_motion();

    void _check();
    void _send_log();
    void _open_log();
    void _logout_settings();

    QComboBox* theme_box = nullptr;
    QComboBox* lang_box = nullptr;
    QComboBox* density_box = nullptr;
    QComboBox* motion_box = nullptr;
    QCheckBox* reduced = nullptr;
    QCheckBox* boot = nullptr;
    QCheckBox* close_tray = nullptr;
    QKeySequenceEdit* keys = nullptr;
    QCheckBox* note_vpn = nullptr;
    QCheckBox* note_quota = nullptr;
    QLabel* about = nullptr;
};

// The settings as the page shows them for a session (defaults for what is missing).
struct SettingsView {
    QString theme;
    QString lang;
    QString density;
    int motion = 0;
    bool reduced = false;
    bool close_tray = true;
    QString hot_connect;
    bool note_vpn = true;
    bool note_quota = true;
};
SettingsView settings_view(const Json& session);

}  // namespace daza

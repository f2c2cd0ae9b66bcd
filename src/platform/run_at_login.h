#pragma once
// The program's own entry among the programs the system starts when the user signs in.
//
// On Windows this is the value "VelkVDaza" (REG_SZ) of
// HKCU\Software\Microsoft\Windows\CurrentVersion\Run: the key is opened without creating
// it, one value is set, deleted or read, and the key is always closed again. Elsewhere it
// is the XDG autostart entry VelkVDaza.desktop in $XDG_CONFIG_HOME/autostart (or
// ~/.config/autostart).

#include <optional>
#include <string>

namespace daza {

class RunAtLogin {
public:
    virtual ~RunAtLogin();
    // Registers the command (a quoted executable path); false when the system refuses.
    virtual bool set(const std::string& command) = 0;
    // Removes the entry; one that is not there counts as removed. False when refused.
    virtual bool remove() = 0;
    // The registered command, or no value when there is none (or it cannot be read).
    virtual std::optional<std::string> get() const = 0;
};

// The system's store.
RunAtLogin& system_run_at_login();

}  // namespace daza

#pragma once
// What the window asks of its VPN page when the keyboard's VPN shortcut or the tray menu's
// Connect entry toggles the VPN. A page without it (the page is not built yet) is left
// alone, so the toggle does nothing.

namespace daza {

class VpnControl {
public:
    virtual ~VpnControl();
    // Starts a connection on a background job and returns at once.
    virtual void _connect() = 0;
    // Stops the engine on a background job and returns at once.
    virtual void _stop() = 0;
    // True from the start of a connection attempt until its job has ended.
    virtual bool connecting() const = 0;
};

}  // namespace daza

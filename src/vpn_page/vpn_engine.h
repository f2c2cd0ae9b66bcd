#pragma once
// What the VPN page asks of the VPN engine. The program's page talks to the one engine of
// the process; tests hand the page an engine of their own.

#include "vpn/vpn_core.h"

#include <QString>
#include <QStringList>

namespace daza {

class VpnEngine {
public:
    virtual ~VpnEngine();
    // UI thread: the links to try, in the order given.
    virtual void set_links(const QStringList& links) = 0;
    // Job thread: one whole connect attempt; "" when connected, else the user's message.
    virtual QString start(int index) = 0;
    // UI thread: makes a running attempt give up and ends its core process.
    virtual void cancel() = 0;
    // Job thread: ends the core and gives the user's proxy back.
    virtual void stop() = 0;
    // UI thread: "" on success, else the user's message.
    virtual QString set_system_proxy(bool on) = 0;
    // Any thread: the engine's state read in one step.
    virtual CoreView view() const = 0;
};

// The process's one engine, `core()`, behind the interface above.
VpnEngine& real_engine();

}  // namespace daza

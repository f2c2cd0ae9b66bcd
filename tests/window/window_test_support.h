#pragma once
// Pieces the window's shortcut and tray tests share.

#include "platform/process.h"
#include "vpn/vpn_core.h"
#include "window/daza_window.h"
#include "window/nav_row.h"
#include "window/window_ops.h"
#include "window/vpn_control.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace daza::test {

// The VPN page as the shortcut and the tray menu see it: it counts what it is asked to do.
class CountingVpnPage : public QWidget, public PageProtocol, public VpnControl {
public:
    int connects = 0;
    int stops = 0;
    bool busy = false;
    void _connect() override { ++connects; }
    void _stop() override { ++stops; }
    bool connecting() const override { return busy; }
};

// A harmless process put in the engine's place, so that the core counts as running.
struct StandInCore {
    std::shared_ptr<Process> proc;

    void start() {
        Process::Options o;
        o.program = "/bin/sleep";
        o.args = {"30"};
        std::string err;
        proc = Process::start(o, err);
        ASSERT_TRUE(proc) << err;
        core().proc.set(proc);
    }
    void stop() {
        if (!proc) return;
        core().proc.set(nullptr);
        proc->kill();
        proc->wait_for(5);
        proc.reset();
    }
};

// Whether sidebar row `row` lies wholly inside the visible part of the sidebar's list.
inline bool row_in_view(DazaWindow& w, int row) {
    QWidget* view = w._nav_scroll->viewport();
    NavRow* r = w._navs.at(row);
    const QRect at(r->mapTo(view, QPoint(0, 0)), r->size());
    return view->rect().contains(at);
}

// Scrolls the sidebar's list to its top (false) or its bottom (true), as a user would.
inline void scroll_rows(DazaWindow& w, bool to_bottom) {
    QScrollBar* bar = w._nav_scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the rows must not all fit for this test";
    bar->setValue(to_bottom ? bar->maximum() : 0);
}

}  // namespace daza::test

#pragma once
// Measures how long the UI thread was kept from its event loop: the most processor time the
// thread spent between two ticks of a 10 ms timer, from construction until stop(). Processor
// time, so a machine too busy to run the thread at all does not count as the thread being held.

#include "cpu_clock.h"

#include <QObject>
#include <QTimer>

#include <algorithm>

namespace daza::test {

class UiGapProbe {
public:
    UiGapProbe() {
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, clock_.elapsed() - last_);
            last_ = clock_.elapsed();
        });
        tick_.start(10);
    }
    void stop() { tick_.stop(); }
    // The longest stretch of the thread's work between two ticks, in milliseconds.
    long long longest() const { return longest_; }

private:
    CpuClock clock_;  // of the thread that made the probe: the UI thread
    QTimer tick_;
    long long last_ = 0;
    long long longest_ = 0;
};

}  // namespace daza::test

#pragma once
// Measures how long the UI thread was kept from its event loop: the longest pause between two
// ticks of a 10 ms timer, from construction until stop().

#include <QElapsedTimer>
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
        clock_.start();
        tick_.start(10);
    }
    void stop() { tick_.stop(); }
    // The longest pause seen, in milliseconds.
    qint64 longest() const { return longest_; }

private:
    QElapsedTimer clock_;
    QTimer tick_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

}  // namespace daza::test

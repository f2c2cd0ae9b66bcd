#pragma once
// A stopwatch of the calling thread's processor time: what a step costs, however busy the
// rest of the machine is.

#include <time.h>

namespace daza::test {

// Milliseconds of processor time this thread has used since it was made.
class CpuClock {
public:
    CpuClock() { restart(); }
    void restart() { start_ = now_ms(); }
    long long elapsed() const { return now_ms() - start_; }

private:
    static long long now_ms() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
    long long start_ = 0;
};

}  // namespace daza::test

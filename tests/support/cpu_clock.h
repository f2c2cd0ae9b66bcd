#pragma once
// What a step costs: a stopwatch of processor time, which counts the same however busy the rest
// of the machine is, and the peak of memory held. The stopwatch counts the calling thread by
// default; a step that hands its work to background jobs is timed on the whole process.

#include <sys/resource.h>
#include <time.h>

namespace daza::test {

enum class CpuOf { ThisThread, WholeProcess };

// Milliseconds of processor time used since it was made.
class CpuClock {
public:
    explicit CpuClock(CpuOf of = CpuOf::ThisThread)
        : clock_(of == CpuOf::ThisThread ? CLOCK_THREAD_CPUTIME_ID : CLOCK_PROCESS_CPUTIME_ID) {
        restart();
    }
    void restart() { start_ = now_ms(); }
    long long elapsed() const { return now_ms() - start_; }

private:
    long long now_ms() const {
        timespec ts{};
        clock_gettime(clock_, &ts);
        return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
    clockid_t clock_;
    long long start_ = 0;
};

// The most memory this process has held at once so far, in megabytes.
inline long peak_memory_mb() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_maxrss / 1024;
}

}  // namespace daza::test

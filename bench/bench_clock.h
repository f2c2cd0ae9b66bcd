// Clocks of the bench programs: turns of the event loop, the UI thread's CPU time, resident memory.
#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <unistd.h>

namespace bench {

// One turn of the event loop as the window's loop takes it (deferred deletions are a turn of
// their own); its length in milliseconds.
inline double turn() {
    QElapsedTimer t;
    t.start();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    const double events = t.nsecsElapsed() / 1e6;
    t.restart();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return std::max(events, t.nsecsElapsed() / 1e6);
}

inline bool idle() { return !QCoreApplication::eventDispatcher()->hasPendingEvents(); }

// Takes turns until the loop is idle; the longest turn.
inline double settle() {
    double longest = 0;
    for (int i = 0; i < 100000; ++i) {
        longest = std::max(longest, turn());
        if (idle()) break;
    }
    return std::max(longest, turn());
}

// The longest the UI thread is kept from its loop by the action (the call itself, then each
// turn of the loop it causes, until the loop is idle): how long a click waits at worst.
inline double timed(const std::function<void()>& action) {
    QElapsedTimer t;
    t.start();
    action();
    const double call = t.nsecsElapsed() / 1e6;
    return std::max(call, settle());
}

// The UI thread's CPU time so far, in milliseconds.
inline double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Resident memory now, in KB.
inline long rss_kb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace bench

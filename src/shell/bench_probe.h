#pragma once
// Measuring hooks for scripts/bench.sh; they do nothing unless their variable is set.
//   DAZA_BENCH_FIRST_PAINT=1  print "paint <wall-clock ns>" at the first paint, then quit
//   DAZA_BENCH_REPORT_MS=N    probe the UI thread with a 5 ms timer; after N ms print
//                             "gap_ms <largest gap>" and "rss_kb <resident set>", then quit
//   DAZA_BENCH_SLOW_MS=N      with the probe, also print "slow <ms> <receiver> <event>" for
//                             every event the UI thread took N ms or more to handle

#include <QString>

class QApplication;

namespace daza {

void arm_bench_probe(QApplication& app);

// For scenario drivers: count the largest gap afresh from now on, and report at once
// (with "scenario <outcome>") instead of at the end of the time limit.
void bench_probe_restart();
void bench_probe_finish(const QString& outcome);

}  // namespace daza

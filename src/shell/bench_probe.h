#pragma once
// Measuring hooks for scripts/bench.sh; they do nothing unless their variable is set.
//   DAZA_BENCH_FIRST_PAINT=1  print "paint <wall-clock ns>" at the first paint, then quit
//   DAZA_BENCH_REPORT_MS=N    probe the UI thread with a 5 ms timer; after N ms print
//                             "gap_ms <largest gap>" and "rss_kb <resident set>", then quit

class QApplication;

namespace daza {

void arm_bench_probe(QApplication& app);

}  // namespace daza

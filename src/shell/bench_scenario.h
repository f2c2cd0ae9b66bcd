#pragma once
// A scenario for scripts/bench.sh to time the UI thread through; nothing happens unless
// DAZA_BENCH_SCENARIO is set (with DAZA_BENCH_REPORT_MS as the upper time limit).
//   search   a music search, its list and covers
//   track    a 50 MB track download while covers load
//   connect  a VPN connect from the VPN page (with the package's core)
//   theme    ten switches between a dark and a light theme, each timed to the repaint
//   signin   a sign-in through the sign-in card (from a window nobody is signed in to) and
//            the first sync after it
//   resync   one more sync of the signed-in account
// Each waits until the signed-in window has synced and is idle, starts the largest-gap count afresh,
// runs, and prints "scenario ok <detail>" or "scenario failed: <why>" with the probe's
// report when it has finished.

namespace daza {

class DazaWindow;

void arm_bench_scenario(DazaWindow& window);

}  // namespace daza

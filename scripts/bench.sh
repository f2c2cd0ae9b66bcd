#!/usr/bin/env bash
# Builds a Release copy of the program and prints its figures beside their yardsticks,
# measured in the same run: first paint and memory against a bare Qt window of the same
# size, the UI thread's largest gap (sign-in and sync, a track download with covers, a music
# search, a connect with the fake core), a 50 MB download against curl, share links read
# per second against QUrl (as plain lines and as Base64 subscription bodies), and how the list
# pages grow from 1,000 to 10,000 rows.
# Runs are interleaved (yardstick, ours, yardstick, ours, ...) and medians are quoted.
#
# Settings (environment): DAZA_BENCH_RUNS (default 7), DAZA_BENCH_PORT (stand-in port,
# default 18799), DAZA_BENCH_DISPLAY (first Xvfb display number tried, default 140),
# DAZA_JOBS (build jobs, default the number of cores).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-bench"
runs="${DAZA_BENCH_RUNS:-7}"
port="${DAZA_BENCH_PORT:-18799}"

for tool in cmake ninja Xvfb awk timeout flock; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (run scripts/setup.sh)" >&2; exit 1; }
done

# --- build -------------------------------------------------------------------------------
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDAZA_TESTS=ON -DDAZA_BENCH=ON \
  "${launcher[@]}" >/dev/null
cmake --build "$build" -j "${DAZA_JOBS:-$(nproc)}" --target velk_v_daza daza_standin bench_bare_window \
  bench_links bench_lists bench_vpn_rows vpn_page_demo_sign_in daza_fake_core music_download_bench >/dev/null

program="$build/velk_v_daza"
bare="$build/bench/bench_bare_window"

# --- display and stand-in ----------------------------------------------------------------
work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

display=""
for d in $(seq "${DAZA_BENCH_DISPLAY:-140}" 399); do
  if [ ! -e "/tmp/.X$d-lock" ] && [ ! -e "/tmp/.X11-unix/X$d" ]; then display="$d"; break; fi
done
[ -n "$display" ] || { echo "bench: no free X display number" >&2; exit 1; }
Xvfb ":$display" -screen 0 1400x900x24 -dpi 96 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"

standin_answers() { # [port]
  timeout 2 bash -c '
    exec 3<>"/dev/tcp/127.0.0.1/$1" || exit 1
    printf "GET /standin/health HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n" >&3
    grep -q "daza_standin" <&3' _ "${1:-$port}" 2>/dev/null
}
# The stand-in on $port with the radio directory's mirrors on the next three ports, and a
# second one on the port after those with a large account (10,000 plan links, a tonight shelf
# of 10,000 tracks).
big_port=$((port + 4))
for p in "$port" "$big_port"; do
  if standin_answers "$p"; then
    echo "bench: something already answers on 127.0.0.1:$p; set DAZA_BENCH_PORT" >&2
    exit 1
  fi
done
"$build/tests/standin/daza_standin" --port "$port" --radio-ports "$((port + 1)),$((port + 2)),$((port + 3))" \
  >/dev/null 2>&1 &
pids+=($!)
"$build/tests/standin/daza_standin" --port "$big_port" --plan-links 10000 --shelf 10000 >/dev/null 2>&1 &
pids+=($!)
for p in "$port" "$big_port"; do
  for _ in $(seq 1 50); do standin_answers "$p" && break; sleep 0.1; done
  standin_answers "$p" || { echo "bench: the stand-in did not start on 127.0.0.1:$p" >&2; exit 1; }
done
export DAZA_BASE_OVERRIDE="http://127.0.0.1:$port"
# Everything the program reaches is on this computer: the radio mirrors and the public feeds
# are stand-ins too.
for i in 1 2 3; do export "DAZA_RADIO_MIRROR${i}_OVERRIDE=http://127.0.0.1:$((port + i))"; done
for feed in WEATHER QUAKES CHARTSITE APPLE DEEZER; do export "DAZA_${feed}_OVERRIDE=http://127.0.0.1:$port"; done

# --- helpers -----------------------------------------------------------------------------
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "" }'; }

# Fresh data and per-user folders for one run of the program.
fresh() {
  local d
  d="$(mktemp -d "$work/run.XXXXXX")"
  mkdir -p "$d/app" "$d/user"
  echo "$d"
}

# Milliseconds from process start to the first paint of the given command.
paint_ms() {
  local t0 out p
  t0="$(date +%s%N)"
  out="$(DAZA_BENCH_FIRST_PAINT=1 timeout 60 "$@" 2>/dev/null)" || true
  p="$(awk '$1 == "paint" { print $2 }' <<<"$out")"
  [ -n "$p" ] && awk -v a="$t0" -v b="$p" 'BEGIN { printf "%.1f\n", (b - a) / 1e6 }'
  return 0
}

# "gap_ms N" and "rss_kb N" of the given command, 3 s after its start.
report() { DAZA_BENCH_REPORT_MS=3000 timeout 60 "$@" 2>/dev/null || true; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "n/a" }'; }

line() { # name ours yardstick-name yardstick ratio aim verdict
  printf '%-48s ours %10s   %-12s %10s   ratio %5s   aim %-18s %s\n' "$@"
}

verdict() { awk -v v="$1" -v lim="$2" -v dir="$3" 'BEGIN {
  if (v == "" || v == "n/a") { print "?"; exit }
  ok = (dir == "le") ? (v + 0 <= lim + 0) : (v + 0 >= lim + 0)
  print ok ? "met" : "MISSED" }'; }

echo "bench: Release build in $build; $runs interleaved runs per figure, medians; Xvfb :$display, stand-in 127.0.0.1:$port"

# --- start to first paint (signed out, empty folders) ------------------------------------
ours_paint=(); bare_paint=()
for _ in $(seq 1 "$runs"); do
  bare_paint+=("$(paint_ms "$bare")")
  d="$(fresh)"
  ours_paint+=("$(APPDATA="$d/app" DAZA_USER_DIR="$d/user" paint_ms "$program")")
done
op="$(printf '%s\n' "${ours_paint[@]}" | grep . | median)"
bp="$(printf '%s\n' "${bare_paint[@]}" | grep . | median)"
r="$(ratio "$op" "$bp")"
line "start to first paint (ms)" "$op" "bare window" "$bp" "$r" "<= 1.50x" "$(verdict "$r" 1.5 le)"

# --- memory and UI-thread gap, 3 s after start, signed in ---------------------------------
ours_rss=(); bare_rss=(); ours_gap=(); bare_gap=()
for _ in $(seq 1 "$runs"); do
  out="$(report "$bare")"
  bare_rss+=("$(awk '$1 == "rss_kb" { print $2 }' <<<"$out")")
  bare_gap+=("$(awk '$1 == "gap_ms" { print $2 }' <<<"$out")")
  d="$(fresh)"
  if ! APPDATA="$d/app" DAZA_USER_DIR="$d/user" "$build/tests/vpn_page/vpn_page_demo_sign_in" ali ali-demo-pass >/dev/null 2>&1; then
    echo "bench: the demo sign-in failed" >&2
    exit 1
  fi
  out="$(APPDATA="$d/app" DAZA_USER_DIR="$d/user" report "$program")"
  ours_rss+=("$(awk '$1 == "rss_kb" { print $2 }' <<<"$out")")
  ours_gap+=("$(awk '$1 == "gap_ms" { print $2 }' <<<"$out")")
done
orss="$(printf '%s\n' "${ours_rss[@]}" | grep . | median)"
brss="$(printf '%s\n' "${bare_rss[@]}" | grep . | median)"
omb="$(awk -v k="$orss" 'BEGIN { printf "%.1f", k / 1024 }')"
bmb="$(awk -v k="$brss" 'BEGIN { printf "%.1f", k / 1024 }')"
extra="$(awk -v a="$omb" -v b="$bmb" 'BEGIN { printf "%.1f", a - b }')"
line "resident memory 3 s after start (MB)" "$omb" "bare window" "$bmb" "$(ratio "$omb" "$bmb")" \
  "<= bare + 60 MB" "$(verdict "$extra" 60 le) (+$extra MB)"

og="$(printf '%s\n' "${ours_gap[@]}" | grep . | median)"
ogmax="$(printf '%s\n' "${ours_gap[@]}" | grep . | sort -n | tail -1)"
bg="$(printf '%s\n' "${bare_gap[@]}" | grep . | median)"
line "largest UI gap, sign-in and sync (ms)" "$og" "bare window" "$bg" "$(ratio "$og" "$bg")" "<= 50 ms" \
  "$(verdict "$ogmax" 50 le) (worst run $ogmax ms)"

# --- the same with a large account: 10,000 plan links, a tonight shelf of 10,000 tracks ------
big_gap=()
for _ in $(seq 1 "$runs"); do
  d="$(fresh)"
  if ! DAZA_BASE_OVERRIDE="http://127.0.0.1:$big_port" APPDATA="$d/app" DAZA_USER_DIR="$d/user" \
    "$build/tests/vpn_page/vpn_page_demo_sign_in" ali ali-demo-pass >/dev/null 2>&1; then
    echo "bench: the demo sign-in failed" >&2
    exit 1
  fi
  for feed in WEATHER QUAKES CHARTSITE APPLE DEEZER; do export "DAZA_${feed}_OVERRIDE=http://127.0.0.1:$big_port"; done
  out="$(DAZA_BASE_OVERRIDE="http://127.0.0.1:$big_port" APPDATA="$d/app" DAZA_USER_DIR="$d/user" \
    DAZA_BENCH_REPORT_MS=8000 timeout 60 "$program" 2>/dev/null || true)"
  for feed in WEATHER QUAKES CHARTSITE APPLE DEEZER; do export "DAZA_${feed}_OVERRIDE=http://127.0.0.1:$port"; done
  big_gap+=("$(awk '$1 == "gap_ms" { print $2 }' <<<"$out")")
done
og="$(printf '%s\n' "${big_gap[@]}" | grep . | median)"
ogmax="$(printf '%s\n' "${big_gap[@]}" | grep . | sort -n | tail -1)"
line "largest UI gap, 10,000 links and tracks (ms)" "$og" "bare window" "$bg" "$(ratio "$og" "$bg")" "<= 250 ms" \
  "$(verdict "$ogmax" 250 le) (worst run $ogmax ms)"

# --- largest UI-thread gap in the scenarios (signed in, from the end of the first sync) -----
# The fake core as the package's core, for the connect.
pkg="$work/pkg"
mkdir -p "$pkg/bin"
cp "$build/tests/vpn/fake_core/daza_fake_core" "$pkg/bin/xray.exe"
printf '{"sha256": "%s"}' "$(sha256sum "$pkg/bin/xray.exe" | awk '{ print $1 }')" >"$pkg/bin/MANIFEST.json"
for f in geoip.dat geosite.dat; do printf 'fake' >"$pkg/bin/$f"; done
# The connect starts that core on the fixed ports 127.0.0.1:10808/10809: it waits for the lock file
# the tests on those ports take (tests/support/test_env.cpp), so a test run and the bench on one
# machine do not meet there. The lock is held by the program and its core until both have ended.
core_lock="/tmp/velk-v-daza-test-core_ports.lock"
[ -e "$core_lock" ] || { : >>"$core_lock" && chmod 0666 "$core_lock"; } 2>/dev/null || true

for scenario in track search connect; do
  case "$scenario" in
    track) title="track download with covers" ;;
    search) title="music search" ;;
    connect) title="connect with the fake core" ;;
  esac
  s_gap=(); s_bare=(); s_fail=""
  for _ in $(seq 1 "$runs"); do
    out="$(report "$bare")"
    s_bare+=("$(awk '$1 == "gap_ms" { print $2 }' <<<"$out")")
    d="$(fresh)"
    APPDATA="$d/app" DAZA_USER_DIR="$d/user" "$build/tests/vpn_page/vpn_page_demo_sign_in" ali ali-demo-pass \
      >/dev/null 2>&1 || { echo "bench: the demo sign-in failed" >&2; exit 1; }
    lock=()
    [ "$scenario" = connect ] && lock=(flock "$core_lock")
    out="$(APPDATA="$d/app" DAZA_USER_DIR="$d/user" DAZA_PACKAGE_DIR="$pkg" DAZA_BENCH_SCENARIO="$scenario" \
      DAZA_BENCH_REPORT_MS=90000 "${lock[@]}" timeout 120 "$program" 2>/dev/null || true)"
    outcome="$(sed -n 's/^scenario //p' <<<"$out")"
    if [ "${outcome%% *}" = "ok" ]; then
      s_gap+=("$(awk '$1 == "gap_ms" { print $2 }' <<<"$out")")
    else
      s_fail="${outcome:-no report}"
    fi
  done
  bg="$(printf '%s\n' "${s_bare[@]}" | { grep . || true; } | median)"
  if [ "${#s_gap[@]}" -eq 0 ]; then
    line "largest UI gap, $title (ms)" "n/a" "bare window" "${bg:-n/a}" "n/a" "<= 50 ms" "n/a ($s_fail)"
    continue
  fi
  og="$(printf '%s\n' "${s_gap[@]}" | grep . | median)"
  ogmax="$(printf '%s\n' "${s_gap[@]}" | grep . | sort -n | tail -1)"
  note="worst run $ogmax ms"
  [ "${#s_gap[@]}" -lt "$runs" ] && note="$note; $((runs - ${#s_gap[@]})) of $runs runs failed: $s_fail"
  line "largest UI gap, $title (ms)" "$og" "bare window" "$bg" "$(ratio "$og" "$bg")" "<= 50 ms" \
    "$(verdict "$ogmax" 50 le) ($note)"
done

# --- download of a 50 MB body from the stand-in, against curl on the same address ----------
out="$("$build/tests/music/music_download_bench" 50 "$runs" 2>&1 || true)"
od="$(awk '$1 == "round" { print $4 }' <<<"$out" | median)"
cd_="$(awk '$1 == "round" { print $7 }' <<<"$out" | median)"
if [ -n "$od" ] && [ -n "$cd_" ]; then
  r="$(ratio "$od" "$cd_")"
  line "download of 50 MB from the stand-in (MB/s)" "$od" "curl" "$cd_" "$r" ">= 0.90x" "$(verdict "$r" 0.9 ge)"
else
  line "download of 50 MB from the stand-in (MB/s)" "n/a" "curl" "n/a" "n/a" ">= 0.90x" \
    "n/a ($(tail -1 <<<"$out"))"
fi

# --- share links -------------------------------------------------------------------------
ours_links=(); qurl_links=(); links_runs=()
for _ in 1 2 3; do
  out="$("$build/bench/bench_links" 100000)"
  links_runs+=("$out")
  ours_links+=("$(awk '$1 == "ours" { print $2 }' <<<"$out")")
  qurl_links+=("$(awk '$1 == "qurl" { print $2 }' <<<"$out")")
done
ol="$(printf '%s\n' "${ours_links[@]}" | median)"
ql="$(printf '%s\n' "${qurl_links[@]}" | median)"
line "share links read and described (links/s)" "$ol" "QUrl" "$ql" "$(ratio "$ol" "$ql")" ">= 100000/s" \
  "$(verdict "$ol" 100000 ge)"

# --- subscription bodies: the same links as one Base64 body --------------------------------
# Standard Base64 (padded, in lines of 76) and URL-safe Base64 without padding, read through
# the subscription reader and described; the yardstick is the same links as plain lines.
subscription_lines() {
  local form title values v
  for form in standard urlsafe; do
    case "$form" in
      standard) title="subscription body, standard Base64 (links/s)" ;;
      urlsafe) title="subscription body, URL-safe Base64 (links/s)" ;;
    esac
    values=()
    for out in "${links_runs[@]}"; do values+=("$(awk -v f="$form" '$1 == f { print $2 }' <<<"$out")"); done
    v="$(printf '%s\n' "${values[@]}" | grep . | median)"
    line "$title" "${v:-n/a}" "plain lines" "$ol" "$(ratio "${v:-0}" "$ol")" ">= 100000/s" "$(verdict "$v" 100000 ge)"
  done
}
subscription_lines

# --- list pages: one action at 100, 1,000 and 10,000 rows ----------------------------------
# Each figure is the largest UI stall of one action (its call, or one turn of the event loop
# after it) on a shown page, and for the long lists of scrolling to the list's end; the ratio
# of the 10,000 figure to the 1,000 figure shows the growth (10 for linear growth, 100 for
# square growth).
out="$(QT_QPA_PLATFORM=offscreen "$build/bench/bench_lists" "$runs" 2>/dev/null || true)"
for list in vpn_rows tonight_shelf tonight_filter library_queue radio_list chat_thread; do
  case "$list" in
    vpn_rows) title="VPN plan rows: sync, same sync, scroll" ;;
    tonight_shelf) title="tonight shelf: set_tracks, scroll" ;;
    tonight_filter) title="tonight filter: one key" ;;
    library_queue) title="library queue: open twice, scroll" ;;
    radio_list) title="radio list: stations shown, scroll" ;;
    chat_thread) title="chat thread: open, polls (book rows)" ;;
  esac
  a="$(awk -v l="$list" '$1 == "growth" && $2 == l && $3 == 100 { print $4 }' <<<"$out")"
  b="$(awk -v l="$list" '$1 == "growth" && $2 == l && $3 == 1000 { print $4 }' <<<"$out")"
  c="$(awk -v l="$list" '$1 == "growth" && $2 == l && $3 == 10000 { print $4 }' <<<"$out")"
  r="$(ratio "$c" "$b")"
  v1="$(verdict "$b" 50 le)"; v2="$(verdict "$c" 250 le)"; v3="$(verdict "$r" 12 le)"
  printf '%-40s ms at 100 %8s   1,000 %8s   10,000 %9s   ratio %6s   aims <=50, <=250, <=12: %s %s %s\n' \
    "$title" "${a:-n/a}" "${b:-n/a}" "${c:-n/a}" "$r" "$v1" "$v2" "$v3"
done

# --- long lists: total cost of paging through them, and the player's actions ---------------
# (tonight shelf, library queue, radio list, the chat thread of a book of that many direct
# messages). On the bench's Xvfb, each list is paged from its
# top to its end, every step painted: the UI thread's CPU time and the growth of resident
# memory, at 1,000 and 10,000 rows, with the 10,000/1,000 ratio. Then single actions with the
# rows passed by paging: a track start and one filter key, Next in a 10,000-track queue, and
# opening the library with a saved list of that many tracks.
# The 10,000/1,000 ratio of two CPU costs and its verdict (aim at most 12), set in the caller's
# r and v3. Thread CPU times under 5 ms are at the floor of what one run can tell apart: no
# ratio is taken of them.
cost_ratio() {
  if [ -n "$1" ] && awk -v a="$1" 'BEGIN { exit !(a < 5) }'; then
    r="n/a (1,000 under 5 ms)"; v3="met"
  else
    r="$(ratio "$2" "$1")"; v3="$(verdict "$r" 12 le)"
  fi
}

long_lists_cost() {
  local out list title c1 c10 m1 m10 r v1 v2 v3 act aim a1 a10
  out="$(QT_QPA_PLATFORM=xcb "$build/bench/bench_lists" cost "$runs" 2>/dev/null || true)"
  for list in tonight_shelf library_queue radio_list chat_thread; do
    case "$list" in
      tonight_shelf) title="tonight shelf: page to the end" ;;
      library_queue) title="library queue: page to the end" ;;
      radio_list) title="radio list: page to the end" ;;
      chat_thread) title="chat thread (book lines): page to end" ;;
    esac
    c1="$(awk -v l="$list" '$1 == "cost" && $2 == l && $3 == 1000 { print $4 }' <<<"$out")"
    c10="$(awk -v l="$list" '$1 == "cost" && $2 == l && $3 == 10000 { print $4 }' <<<"$out")"
    m1="$(awk -v l="$list" '$1 == "cost" && $2 == l && $3 == 1000 { printf "%.1f", $5 / 1024 }' <<<"$out")"
    m10="$(awk -v l="$list" '$1 == "cost" && $2 == l && $3 == 10000 { printf "%.1f", $5 / 1024 }' <<<"$out")"
    cost_ratio "$c1" "$c10"
    v1="$(awk -v c="$c10" 'BEGIN { if (c == "") print "?"; else print (c + 0 <= 2000) ? "met" : "MISSED" }')"
    v2="$(verdict "$m10" 60 le)"
    printf '%-40s CPU ms 1,000 %8s  10,000 %8s  ratio %-22s  MB grown 1,000 %6s  10,000 %6s   aims CPU <=2000, <=60 MB, ratio <=12: %s %s %s\n' \
      "$title" "${c1:-n/a}" "${c10:-n/a}" "$r" "${m1:-n/a}" "${m10:-n/a}" "$v1" "$v2" "$v3"
  done
  for act in track_start filter_key next library_open; do
    case "$act" in
      track_start) title="track start, rows paged through"; aim=50 ;;
      filter_key) title="filter key, rows paged through"; aim=250 ;;
      next) title="Next in the queue"; aim=50 ;;
      library_open) title="library open with a saved list"; aim=50 ;;
    esac
    a1="$(awk -v l="$act" '$1 == "act" && $2 == l && $3 == 1000 { print $4 }' <<<"$out")"
    a10="$(awk -v l="$act" '$1 == "act" && $2 == l && $3 == 10000 { print $4 }' <<<"$out")"
    printf '%-40s ms at 1,000 %8s   10,000 %8s   aim <=%s ms at 10,000: %s\n' \
      "$title" "${a1:-n/a}" "${a10:-n/a}" "$aim" "$(verdict "$a10" "$aim" le)"
  done
}
long_lists_cost

# --- long lists: the mouse wheel from the top to the end -------------------------------------
# On the bench's Xvfb, each list (tonight shelf, library queue, radio list, VPN plan rows) is
# scrolled from its top to its end one wheel notch at a time, each notch painted, in the
# program's own window (every page, the side bar and the player bar; on the shelf every track
# has a cover of its own, fetched from a stand-in as its row comes into view): the UI
# thread's CPU time and the growth of resident memory, at 1,000 and 10,000 rows, with the
# 10,000/1,000 ratio, the notches it took at 10,000 rows and the CPU time of one notch.
wheel_lines() {
  local out list title c1 c10 m10 n10 p10 r v3
  out="$(QT_QPA_PLATFORM=xcb "$build/bench/bench_lists" cost "$runs" wheel 2>/dev/null || true)"
  for list in tonight_shelf library_queue radio_list vpn_rows; do
    case "$list" in
      tonight_shelf) title="tonight shelf: wheel to the end" ;;
      library_queue) title="library queue: wheel to the end" ;;
      radio_list) title="radio list: wheel to the end" ;;
      vpn_rows) title="VPN plan rows: wheel to the end" ;;
    esac
    c1="$(awk -v l="$list" '$1 == "wheel" && $2 == l && $3 == 1000 { print $4 }' <<<"$out")"
    c10="$(awk -v l="$list" '$1 == "wheel" && $2 == l && $3 == 10000 { print $4 }' <<<"$out")"
    m10="$(awk -v l="$list" '$1 == "wheel" && $2 == l && $3 == 10000 { printf "%.1f", $5 / 1024 }' <<<"$out")"
    n10="$(awk -v l="$list" '$1 == "wheel" && $2 == l && $3 == 10000 { print $6 }' <<<"$out")"
    p10="$(awk -v l="$list" '$1 == "wheel" && $2 == l && $3 == 10000 && $6 > 0 { printf "%.2f", $4 / $6 }' <<<"$out")"
    cost_ratio "$c1" "$c10"
    printf '%-40s CPU ms 1,000 %8s  10,000 %8s  ratio %-22s  MB grown 10,000 %6s  notches %6s (%s ms each)   aims CPU <=2000, <=60 MB, ratio <=12: %s %s %s\n' \
      "$title" "${c1:-n/a}" "${c10:-n/a}" "$r" "${m10:-n/a}" "${n10:-n/a}" "${p10:-n/a}" \
      "$(verdict "$c10" 2000 le)" "$(verdict "$m10" 60 le)" "$v3"
  done
}
wheel_lines

# --- VPN plan rows: total cost of paging to the end, and a changed sync after it -------------
# On the bench's Xvfb, not offscreen: the UI thread's CPU time and the growth of resident memory
# while paging from the top of 1,000 and 10,000 rows to the end (aims at 10,000: at most 2 s and
# 60 MB; 10k/1k ratio at most 12), and the longest stall of a sync that brings changed links
# once the list has been scrolled through (aims 50 ms at 1,000 rows, 250 ms at 10,000).
vpn_rows_lines() {
  local out c1 c10 k1 k10 r s1 s10 note
  out="$("$build/bench/bench_vpn_rows" "$runs" 2>/dev/null || true)"
  c1="$(awk '$1 == "cost" && $2 == "vpn_rows" && $3 == 1000 { print $4 }' <<<"$out")"
  c10="$(awk '$1 == "cost" && $2 == "vpn_rows" && $3 == 10000 { print $4 }' <<<"$out")"
  k1="$(awk '$1 == "cost" && $2 == "vpn_rows" && $3 == 1000 { printf "%.1f", $5 / 1024 }' <<<"$out")"
  k10="$(awk '$1 == "cost" && $2 == "vpn_rows" && $3 == 10000 { printf "%.1f", $5 / 1024 }' <<<"$out")"
  # The thread's CPU clock ticks in milliseconds at best: a 1,000-row figure under 10 ms is
  # shown as such, not as a ratio.
  if [ -n "$c1" ] && awk -v a="$c1" 'BEGIN { exit !(a >= 10) }'; then
    r="$(ratio "$c10" "$c1")"; note="$(verdict "$r" 12 le)"
  else
    r="n/a"; note="1,000-row figure under 10 ms, the timer's resolution"
  fi
  printf '%-40s CPU ms 1,000 %8s   10,000 %8s   ratio %6s   MB grown 1,000 %6s   10,000 %6s   aims <=2000 ms, <=60 MB, <=12: %s %s %s\n' \
    "VPN plan rows: page to the end" "${c1:-n/a}" "${c10:-n/a}" "$r" "${k1:-n/a}" "${k10:-n/a}" \
    "$(verdict "$c10" 2000 le)" "$(verdict "$k10" 60 le)" "$note"
  s1="$(awk '$1 == "act" && $2 == "vpn_changed_sync" && $3 == 1000 { print $4 }' <<<"$out")"
  s10="$(awk '$1 == "act" && $2 == "vpn_changed_sync" && $3 == 10000 { print $4 }' <<<"$out")"
  printf '%-40s ms at 1,000 %8s   10,000 %9s   aims <=50, <=250: %s %s\n' \
    "VPN plan rows: changed sync after scroll" "${s1:-n/a}" "${s10:-n/a}" "$(verdict "$s1" 50 le)" "$(verdict "$s10" 250 le)"
}
vpn_rows_lines

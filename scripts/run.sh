#!/usr/bin/env bash
# Sets up, builds and starts the program against the local stand-in service.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"

build="$here/build"
# The stand-in service lives with the tests, so the test tree is configured too; only
# the program and the stand-in are built.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAZA_TESTS=ON
cmake --build "$build" -j "$(nproc)" --target velk_v_daza daza_standin

standin="$build/tests/standin/daza_standin"
"$standin" --port 18787 &
standin_pid=$!
trap 'kill "$standin_pid" 2>/dev/null || true' EXIT
# The public feeds (weather, earthquakes, chart pages and chart feeds) come from the stand-in too.
for feed in WEATHER QUAKES CHARTSITE APPLE DEEZER; do
  export "DAZA_${feed}_OVERRIDE=http://127.0.0.1:18787"
done

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  # No desktop: run inside a virtual X server.
  exec_cmd=(xvfb-run -a -s "-screen 0 1400x900x24")
else
  exec_cmd=()
fi
"${exec_cmd[@]}" "$build/velk_v_daza" "$@"

#!/usr/bin/env bash
# Sets up, builds and starts the program against the local stand-in service.
# DAZA_JOBS limits the build jobs (default: all cores).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"

build="$here/build"
# The stand-in service lives with the tests, so the test tree is configured too; only
# the program and the stand-in are built.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAZA_TESTS=ON
cmake --build "$build" -j "${DAZA_JOBS:-$(nproc)}" --target velk_v_daza daza_standin

port=18787
# True when the stand-in answers its health route on the port.
standin_answers() {
  timeout 2 bash -c '
    exec 3<>"/dev/tcp/127.0.0.1/$1" || exit 1
    printf "GET /standin/health HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n" >&3
    grep -q "daza_standin" <&3' _ "$port" 2>/dev/null
}

if standin_answers; then
  # Another run command already serves this machine: share it (a second one on the same
  # port would fail), and leave it running when this program ends.
  echo "run: using the stand-in already running on 127.0.0.1:$port"
else
  # Accounts, tokens and demo data are kept in the build folder between runs, so a
  # "stay signed in" sign-in survives a restart of the run command.
  "$build/tests/standin/daza_standin" --port "$port" --state "$build/standin-state.json" \
    --radio-ports 18788,18789,18790 &
  standin_pid=$!
  trap 'kill "$standin_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 1 50); do
    standin_answers && break
    if ! kill -0 "$standin_pid" 2>/dev/null; then
      echo "run: the stand-in service could not start on 127.0.0.1:$port (see above)" >&2
      exit 1
    fi
    sleep 0.1
  done
  if ! standin_answers; then
    echo "run: the stand-in service does not answer on 127.0.0.1:$port" >&2
    exit 1
  fi
fi
# The radio directory's three mirrors are stand-ins too.
export DAZA_RADIO_MIRROR1_OVERRIDE=http://127.0.0.1:18788
export DAZA_RADIO_MIRROR2_OVERRIDE=http://127.0.0.1:18789
export DAZA_RADIO_MIRROR3_OVERRIDE=http://127.0.0.1:18790
# The public feeds (weather, earthquakes, chart pages and chart feeds) come from the stand-in too.
for feed in WEATHER QUAKES CHARTSITE APPLE DEEZER; do
  export "DAZA_${feed}_OVERRIDE=http://127.0.0.1:18787"
done

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  # No desktop: run inside a virtual X server.
  exec_cmd=(xvfb-run -a -s "-screen 0 1400x900x24 -dpi 96")
else
  exec_cmd=()
fi
"${exec_cmd[@]}" "$build/velk_v_daza" "$@"

#!/usr/bin/env bash
# Sets up, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test.
# DAZA_JOBS limits the build jobs and the tests run at a time (default: all cores).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"

build="$here/build-test"
# Line tables only (-g1): the sanitizers' reports still name file, line and function, and the
# build spends a fifth less time writing debug information nobody reads here.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DDAZA_SANITIZE=ON \
  -DDAZA_TESTS=ON
jobs="${DAZA_JOBS:-$(nproc)}"
cmake --build "$build" -j "$jobs"

# Windows sources must at least compile with the cross compiler.
"$here/scripts/check_windows.sh"

# The tests set their own environment (offscreen platform, data folders, the sanitizers' settings
# and leak suppressions, the lock of the core's ports; tests/support/test_env.cpp), so a bare ctest
# or a test program started by hand runs them the same. Their temporary folders, also those of a
# test stopped at its time limit, go with this run's own folder.
run="$(mktemp -d)"
trap 'rm -rf "$run"' EXIT
export TMPDIR="$run"
unset http_proxy https_proxy all_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 300

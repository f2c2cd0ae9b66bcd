#!/usr/bin/env bash
# Sets up, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test.
# DAZA_JOBS limits the build jobs (default: all cores).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"

build="$here/build-test"
# Line tables only (-g1): the sanitizers' reports still name file, line and function, and the
# build spends a fifth less time writing debug information nobody reads here.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DDAZA_SANITIZE=ON \
  -DDAZA_TESTS=ON
cmake --build "$build" -j "${DAZA_JOBS:-$(nproc)}"

# Windows sources must at least compile with the cross compiler.
"$here/scripts/check_windows.sh"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
unset http_proxy https_proxy all_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY
export APPDATA="$(mktemp -d)"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 300

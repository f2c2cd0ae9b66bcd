#!/usr/bin/env bash
# Syntax-checks the Win32 sources of src/platform with the mingw-w64 cross compiler.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cxx=x86_64-w64-mingw32-g++-posix
command -v "$cxx" >/dev/null || cxx=x86_64-w64-mingw32-g++
shopt -s nullglob
for f in "$here"/src/platform/*_win.cpp; do
  "$cxx" -std=c++17 -fsyntax-only -Wall -Wextra -D_WIN32_WINNT=0x0A00 -DUNICODE -D_UNICODE -I"$here/src" "$f"
done
echo "windows sources: syntax ok"

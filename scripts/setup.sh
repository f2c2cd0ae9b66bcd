#!/usr/bin/env bash
# Installs what the build needs on Debian 12: packages (with a colour emoji font, without which
# the chat's sticker buttons are blank) and the Vazirmatn font.
# Idempotent; works as root or through sudo.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  qtbase5-dev qtmultimedia5-dev libqt5multimedia5-plugins libqt5svg5-dev
  nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libqrencode-dev libzbar-dev zbar-tools
  libgtest-dev googletest libcpp-httplib-dev g++-mingw-w64-x86-64
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  qttranslations5-l10n fonts-noto-color-emoji
  xvfb xauth x11-utils imagemagick fontconfig openssl trayer xdotool
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm fetches the font; a machine with its own Node.js already has it.
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Vazirmatn is not a Debian package: take its TTF files from the npm registry package.
fonts="$here/third_party/fonts"
if ! ls "$fonts"/Vazirmatn-*.ttf >/dev/null 2>&1; then
  echo "setup: fetching the Vazirmatn font"
  tmp="$(mktemp -d)"
  ( cd "$tmp" && npm pack --silent vazirmatn@33.0.3 >/dev/null && tar -xzf vazirmatn-*.tgz )
  mkdir -p "$fonts"
  find "$tmp/package" -path '*fonts/ttf/*' -regextype posix-extended -regex '.*/Vazirmatn-[A-Za-z]+\.ttf' -exec cp {} "$fonts"/ \;
  rm -rf "$tmp"
  ls "$fonts"/Vazirmatn-*.ttf >/dev/null
fi

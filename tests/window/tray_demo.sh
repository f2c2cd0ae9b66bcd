#!/bin/bash
# Looks at the tray under a bare X display with a small tray host (trayer, from Debian):
# connects through the fake core, closes the window to the tray (the one-time hint comes
# up and is answered), opens the tray menu, takes screenshots, then picks Quit and checks
# that the process ends with status 0, the core is gone and the user's proxy is back.
#   tests/window/tray_demo.sh [build folder] [fa|en]
# Needs: xvfb-run, trayer, xdotool, x11-utils (xwininfo), imagemagick (import).
set -u
B=$(realpath "${1:-build}")
LANGX=${2:-fa}
D=$(mktemp -d /tmp/tray-demo-XXXXXX)
mkdir -p "$D/appdata/VelkVDaza" "$D/user" "$D/pkg/bin" "$D/shots"
cp "$B/tests/vpn/fake_core/daza_fake_core" "$D/pkg/bin/xray.exe"
echo "{\"sha256\": \"$(sha256sum "$D/pkg/bin/xray.exe" | cut -d' ' -f1)\"}" > "$D/pkg/bin/MANIFEST.json"
touch "$D/pkg/bin/geoip.dat" "$D/pkg/bin/geosite.dat"
# The user's own proxy in the stand-in registry.
echo '{"ProxyEnable":{"dword":1},"ProxyServer":{"sz":"corp:8080"},"ProxyOverride":{"sz":"*.corp"}}' \
  > "$D/user/inet_settings.json"
# A loopback listener for the share link to point at.
python3 -c '
import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(8); print(s.getsockname()[1], flush=True)
s.settimeout(120)
try:
    while True:
        c, _ = s.accept(); c.close()
except Exception:
    pass
' > "$D/port.txt" &
listener=$!
sleep 0.5
export APPDATA=$D/appdata DAZA_USER_DIR=$D/user DAZA_PACKAGE_DIR=$D/pkg D B LANGX
export LINK="vless://0c7f2a1e-8f5b-4c3d-9a2b-6e1d4f7a8b9c@127.0.0.1:$(cat "$D/port.txt")?type=tcp&security=none#node"
# Plugins loaded and unloaded by the display's platform leave allocations without a module.
export ASAN_OPTIONS=detect_leaks=0

xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
trayer --edge top --align right --widthtype request --height 32 --transparent false --tint 0x303030 \
  > "$D/trayer.log" 2>&1 &
tp=$!
sleep 1.5
DAZA_DEMO_CLOSE_AFTER_MS=4000 "$B/tests/window/tray_demo" "$LANGX" "$LINK" > "$D/out.txt" 2>&1 &
pid=$!
sleep 5.5
import -window root "$D/shots/1_hint.png"
xdotool key Return
sleep 1.5
import -window root "$D/shots/2_hidden.png"
# The icon is the tray host child that belongs to tray_demo: absolute x, y, width, height.
read -r ix iy iw ih < <(xwininfo -root -tree | awk "/\"tray_demo\"/ && /\\+[0-9]+\\+[0-9]+ *\\+[0-9]+\\+[0-9]+$/ && /22x|24x|32x/ {print}" \
  | head -1 | sed -E "s/.* ([0-9]+)x([0-9]+)\+-?[0-9]+\+-?[0-9]+ +\+([0-9]+)\+([0-9]+).*/\3 \4 \1 \2/")
xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2)) click 3
sleep 1.5
import -window root "$D/shots/3_menu.png"
pgrep -f "$D/pkg/bin/xray.exe" > /dev/null && echo "core before quit: running" >> "$D/notes.txt"
# The menu is the newest top-level window of tray_demo other than the main window.
read -r mx my mw mh < <(xwininfo -root -tree | grep "\"tray_demo\"" | grep -v "1120x680" | grep -v "22x30" \
  | head -1 | sed -E "s/.* ([0-9]+)x([0-9]+)\+-?[0-9]+\+-?[0-9]+ +\+([0-9]+)\+([0-9]+).*/\3 \4 \1 \2/")
xdotool mousemove $((mx + mw / 2)) $((my + mh * 7 / 8)) click 1
for i in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
wait $pid
echo "exit status $?" >> "$D/notes.txt"
sleep 0.3
pgrep -f "$D/pkg/bin/xray.exe" > /dev/null && echo "core after quit: running" >> "$D/notes.txt" \
  || echo "core after quit: gone" >> "$D/notes.txt"
kill $tp 2>/dev/null
'
kill $listener 2>/dev/null
grep -E "^(CONNECT|EXIT)" "$D/out.txt"; cat "$D/notes.txt"
echo "registry: $(cat "$D/user/inet_settings.json")"
echo "xray folder: $(ls -A "$D/appdata/VelkVDaza/xray" | wc -l) files; screenshots in $D/shots"

#!/usr/bin/env bash
# A local demo without panels or a cloud account: starts the test peers
# (a cloud server with a demo account whose online panels serve projects,
# alarms and history there and changing values on 127.0.0.101-104, reached
# through the tunnel that "demoTunnel.cfg" sets up; LAN panels on
# 127.0.0.91-93 serving projects and changing values) and an Ostrel with
# settings of its own in a temporary folder; the user's own settings and
# keyring are not touched. Behind the tunnel the cloud panels also serve
# their PLC pass-through slots and VNC ports (the first one's is a real VNC
# server, TigerVNC's Xvnc on a display of its own) and the first one an HMI
# transfer service for Kestrum, which the demo folder holds with a start
# script and files to download. Ends the peers and the VNC server when Ostrel
# ends.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${OSTREL_BUILD:-$root/build}"
# The programs the demo's roads start: Ostrel with the recipe converter its
# up/download rows load, and from its rows the PLC download assistant Pelcast
# with the PLC drivers it loads; Kestrum by hand.
targets=(Ostrel Tabrin Pelcast Kestrum ostrel_demopeers plcdrv_trx plcdrv_hxu plcdrv_s7200 plcdrv_xc plcdrv_xd plcdrv_h3u)
"$root/scripts/deps.sh"
[ -f "$build/CMakeCache.txt" ] || "$root/scripts/configure.sh" "$build" Debug -DOSTREL_UNITY=ON -DOSTREL_PCH=OFF -DOSTREL_DEBUG_INFO=lines
# Always the incremental build: a stale program is rebuilt, a fresh one costs a check.
cmake --build "$build" --target "${targets[@]}"
demo="$(mktemp -d /tmp/ostrel-demo.XXXXXX)"
peers_pid=""
vnc_pid=""
cleanup() {
  [ -n "$peers_pid" ] && kill "$peers_pid" 2>/dev/null || true
  [ -n "$vnc_pid" ] && kill "$vnc_pid" 2>/dev/null || true
  # The demo session's keyring daemon, should it outlive its bus.
  for pid in $(pgrep gnome-keyring 2>/dev/null); do
    tr '\0' '\n' 2>/dev/null < "/proc/$pid/environ" | grep -qxF "HOME=$demo/home" && kill "$pid" 2>/dev/null
  done
  rm -rf "$demo"
}
trap cleanup EXIT
mkdir -p "$demo/program" "$demo/config/Velmora" "$demo/home" "$demo/runtime" "$demo/data" "$demo/work"
chmod 700 "$demo/runtime"
# Copies, not links: the program folder is where the executable lies, and
# the programs look for each other and for their drivers there.
cp "$build/bin/Ostrel" "$build/bin/Pelcast" "$demo/program/"
# The recipe converter a VL recipe CSV is sent through, loaded as "Tabrin".
cp "$build/bin/libTabrin.so" "$demo/program/"
cp -r "$build/bin/PlcDrivers" "$demo/program/PlcDrivers"
# Kestrum with its picture converter, address files and model list.
cp "$build/bin/Kestrum" "$build/bin/libPimora.so" "$build/bin/address.cfg" "$build/bin/address_en.cfg" \
  "$build/bin/modle.dat" "$demo/program/"
printf '[General]\nversion=velmora\n' > "$demo/program/version.ini"
# Files for Kestrum's download page: a project made for the demo panel's model
# (VL-070RT), a start screen of its size and a recipe CSV that fits its recipe data.
mkdir -p "$demo/kestrum-files"
cp "$root/resources/kestrum/demo/demo_project.bin" "$root/resources/kestrum/demo/demo_recipe.csv" \
  "$root/resources/kestrum/demo/demo_start.png" "$demo/kestrum-files/"

"$build/bin/ostrel_demopeers" "$demo/world" "$demo/program" > "$demo/peers.txt" 2> "$demo/peers.err" &
peers_pid=$!
# The peers print their ready lines once every panel listens (a cold start
# takes several seconds).
wait_s=60
deadline=$((SECONDS + wait_s))
until grep -q '^LAN panel .*127.0.0.93' "$demo/peers.txt" 2>/dev/null; do
  if ! kill -0 "$peers_pid" 2>/dev/null; then
    echo "the demo peers ended before they were ready:" >&2
    cat "$demo/peers.err" >&2
    exit 1
  fi
  if [ "$SECONDS" -ge "$deadline" ]; then
    echo "the demo peers were not ready after ${wait_s} s (no line for the LAN panel 127.0.0.93 in $demo/peers.txt);" >&2
    echo "is another demo or the test suite holding ports 7600 and 12345?" >&2
    cat "$demo/peers.err" >&2
    exit 1
  fi
  sleep 0.2
done
cloud="$(sed -n 's/^cloud //p' "$demo/peers.txt")"
[ -n "$cloud" ] || { echo "the demo peers did not start" >&2; exit 1; }
printf '[General]\nhostName=%s\n' "$cloud" > "$demo/config/Velmora/Ostrel.conf"

# The remote desktop of the first cloud panel: Xvnc on the first free display
# from :140, with a clock and a pair of eyes on it.
vnc_at="$(sed -n 's/^remote desktop //p' "$demo/peers.txt")"
vnc_display=""
if command -v Xvnc >/dev/null && [ -n "$vnc_at" ]; then
  n=140
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvnc ":$n" -interface "${vnc_at%:*}" -rfbport "${vnc_at##*:}" -SecurityTypes None -AlwaysShared \
    -geometry 800x480 -depth 24 -nolisten tcp >"$demo/vnc.log" 2>&1 &
  vnc_pid=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  if [ -e "/tmp/.X11-unix/X$n" ]; then
    vnc_display=":$n"
    DISPLAY="$vnc_display" xclock -digital -update 1 -geometry 360x60+20+20 >/dev/null 2>&1 &
    DISPLAY="$vnc_display" xeyes -geometry 200x150+20+120 >/dev/null 2>&1 &
    DISPLAY="$vnc_display" xclock -update 1 -geometry 220x220+300+120 >/dev/null 2>&1 &
  else
    echo "the VNC server did not start (see $demo/vnc.log); the remote view shows nothing" >&2
  fi
fi

# Kestrum reads its address files and model list from its working folder.
cat > "$demo/kestrum.sh" <<SCRIPT
#!/bin/sh
cd "$demo/program" && exec env XDG_CONFIG_HOME="$demo/config" XDG_RUNTIME_DIR="$demo/runtime" \\
  XDG_DATA_HOME="$demo/data" HOME="$demo/home" ./Kestrum "\$@"
SCRIPT
chmod +x "$demo/kestrum.sh"

updown="$(sed -n 's/^up\/download password //p' "$demo/peers.txt")"
code="$(sed -n 's/^verification code //p' "$demo/peers.txt")"
share_code="$(sed -n 's/^share code //p' "$demo/peers.txt")"
kestrum_at="$(sed -n 's/^Kestrum panel \([^ ]*\) .*/\1/p' "$demo/peers.txt")"
kestrum_pw="$(sed -n 's/^Kestrum panel .* upload password //p' "$demo/peers.txt")"
cat <<TEXT
Ostrel demo
  cloud account:  13800000001   password: demo1234   ("远程" sign-in)
    registration and password reset: verification code $code (any new cellphone number registers)
  cloud panels (project password "secret", up/download password "$updown"; a row's "更多功能" holds
    设备信息, 云组态, VNC, 位置, 报警, 历史数据, 摄像头, 共享, 移交, 替换, 删除, 上载/下载, PLC下载助手):
$(sed -n 's/^cloud panel /    /p' "$demo/peers.txt")
  LAN account:    opsdesk@lan   password: 7461       ("局域网" sign-in)
  LAN panels (project password "secret"):
$(sed -n 's/^LAN panel /    /p' "$demo/peers.txt")
  "添加设备" > "识别二维码": $share_code (another account shares 来宾泵站)
  remote desktop: ${vnc_display:+Xvnc $vnc_display, }behind every panel's remote view ($vnc_at)
  PLC download assistant: Pelcast from a cloud row's "PLC下载助手", "菜单" > "PLC下载助手",
    or by hand: $demo/program/Pelcast
    (its serial numbers come from snlist.dat; each panel's serial channel has a Modbus RTU PLC, unit 1)
  Kestrum:        $demo/kestrum.sh   panel at $kestrum_at (network link, model VL-070RT),
    upload password "$kestrum_pw"; files to download in $demo/kestrum-files:
    demo_project.bin (project), demo_recipe.csv (recipe), demo_start.png (start screen);
    a history data or alarm upload writes CSV files beside the chosen path
  demo folder:    $demo (removed when Ostrel ends)
TEXT

cd "$demo/work"
env -u DBUS_SESSION_BUS_ADDRESS XDG_CONFIG_HOME="$demo/config" XDG_RUNTIME_DIR="$demo/runtime" \
  XDG_DATA_HOME="$demo/data" HOME="$demo/home" \
  sh -c 'if command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null; then
           exec dbus-run-session -- sh -c "echo -n ostrel-demo | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec \"\$0\""  "$0"
         fi
         exec "$0"' "$demo/program/Ostrel"

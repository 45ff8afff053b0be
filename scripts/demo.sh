#!/usr/bin/env bash
# A local demo without panels or a cloud account: starts the test peers
# (a cloud server with a demo account whose online panels serve projects,
# alarms and history there and changing values on 127.0.0.101-104, reached
# through the tunnel that "demoTunnel.cfg" sets up; LAN panels on
# 127.0.0.91-93 serving projects and changing values) and an Ostrel with
# settings of its own in a temporary folder; the user's own settings and
# keyring are not touched. Ends the peers when Ostrel ends.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${OSTREL_BUILD:-$root/build}"
# The programs the demo's roads start: Ostrel, and from its rows the PLC
# download assistant Pelcast with the PLC drivers it loads.
targets=(Ostrel Pelcast ostrel_demopeers plcdrv_trx plcdrv_hxu plcdrv_s7200 plcdrv_xc plcdrv_xd plcdrv_h3u)
"$root/scripts/deps.sh"
[ -f "$build/CMakeCache.txt" ] || "$root/scripts/configure.sh" "$build" Debug -DOSTREL_UNITY=ON -DOSTREL_PCH=OFF -DOSTREL_DEBUG_INFO=lines
# Always the incremental build: a stale program is rebuilt, a fresh one costs a check.
cmake --build "$build" --target "${targets[@]}"
demo="$(mktemp -d /tmp/ostrel-demo.XXXXXX)"
peers_pid=""
cleanup() {
  [ -n "$peers_pid" ] && kill "$peers_pid" 2>/dev/null || true
  rm -rf "$demo"
}
trap cleanup EXIT
mkdir -p "$demo/program" "$demo/config/Velmora" "$demo/home" "$demo/runtime" "$demo/data" "$demo/work"
chmod 700 "$demo/runtime"
# Copies, not links: the program folder is where the executable lies, and
# the programs look for each other and for their drivers there.
cp "$build/bin/Ostrel" "$build/bin/Pelcast" "$demo/program/"
cp -r "$build/bin/PlcDrivers" "$demo/program/PlcDrivers"
printf '[General]\nversion=velmora\n' > "$demo/program/version.ini"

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

cat <<TEXT
Ostrel demo
  cloud account:  13800000001   password: demo1234   ("远程" sign-in)
  cloud panels (project password "secret"; their row's "更多功能" opens 云组态, 报警, 历史数据):
$(sed -n 's/^cloud panel /    /p' "$demo/peers.txt")
  LAN account:    opsdesk@lan   password: 7461       ("局域网" sign-in)
  LAN panels (project password "secret"):
$(sed -n 's/^LAN panel /    /p' "$demo/peers.txt")
  demo folder:    $demo (removed when Ostrel ends)
TEXT

cd "$demo/work"
env -u DBUS_SESSION_BUS_ADDRESS XDG_CONFIG_HOME="$demo/config" XDG_RUNTIME_DIR="$demo/runtime" \
  XDG_DATA_HOME="$demo/data" HOME="$demo/home" \
  sh -c 'if command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null; then
           exec dbus-run-session -- sh -c "echo -n ostrel-demo | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec \"\$0\""  "$0"
         fi
         exec "$0"' "$demo/program/Ostrel"

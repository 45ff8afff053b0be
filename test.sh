#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/configure.sh" "$root/build" Debug
cmake --build "$root/build"
export QT_QPA_PLATFORM=offscreen
cd "$root/build"
jobs=$(nproc)
if command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null; then
  # A private session bus with an unlocked keyring for the secret-store tests.
  exec dbus-run-session -- sh -c 'echo -n ostrel-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; ctest --output-on-failure -j'"$jobs"' "$@"' sh "$@"
fi
exec ctest --output-on-failure -j"$jobs" "$@"

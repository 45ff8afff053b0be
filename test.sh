#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/deps.sh"
# Batched sources and line tables only: the build fits a 2-core machine.
"$root/scripts/configure.sh" "$root/build" Debug -DOSTREL_UNITY=ON -DOSTREL_PCH=OFF -DOSTREL_DEBUG_INFO=lines
cmake --build "$root/build"
export QT_QPA_PLATFORM=offscreen
# Everything the tests need is installed and started above: a case whose
# tool or service is missing fails here instead of skipping.
export OSTREL_REQUIRE_TOOLS=1
cd "$root/build"
jobs=$(nproc)
if command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null; then
  # A private session bus with a fresh, unlocked keyring for the secret-store tests.
  keyring_home="$(mktemp -d)"
  trap 'rm -rf "$keyring_home"' EXIT
  dbus-run-session -- sh -c 'export XDG_DATA_HOME="$0"; echo -n ostrel-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; ctest --output-on-failure -j'"$jobs"' "$@"' "$keyring_home" "$@"
  exit $?
fi
exec ctest --output-on-failure -j"$jobs" "$@"

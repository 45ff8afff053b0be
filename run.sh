#!/usr/bin/env bash
# Installs what is missing, builds and starts Ostrel.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/configure.sh" "$root/build" Debug
cmake --build "$root/build" --target Ostrel
exec "$root/build/bin/Ostrel" "$@"

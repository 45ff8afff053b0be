#!/usr/bin/env bash
# Installs what is missing, builds and starts Ostrel.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/deps.sh"
# The same options as ./test.sh, so the two commands share one build.
"$root/scripts/configure.sh" "$root/build" Debug -DOSTREL_UNITY=ON -DOSTREL_PCH=OFF -DOSTREL_DEBUG_INFO=lines
cmake --build "$root/build" --target Ostrel
exec "$root/build/bin/Ostrel" "$@"

#!/usr/bin/env bash
# Builds the benchmarks optimised and runs every one: bench.sh [benchmark-name-regex]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/configure.sh" "$root/build-release" Release
cmake --build "$root/build-release" --target benchmarks
export QT_QPA_PLATFORM=offscreen
status=0
for b in "$root"/build-release/bench/bench_*; do
  # Only the programs: not the *_autogen folders beside them.
  [ -f "$b" ] && [ -x "$b" ] || continue
  if [ $# -gt 0 ] && ! [[ "$(basename "$b")" =~ $1 ]]; then continue; fi
  echo "== $(basename "$b")"
  "$b" || { echo "== $(basename "$b") failed"; status=1; }
done
exit $status

#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them: bench.sh [benchmark-name-regex]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/configure.sh" "$root/build-release" Release
cmake --build "$root/build-release"
export QT_QPA_PLATFORM=offscreen
for b in "$root"/build-release/bench/bench_*; do
  [ -x "$b" ] || continue
  if [ $# -gt 0 ] && ! [[ "$(basename "$b")" =~ $1 ]]; then continue; fi
  echo "== $(basename "$b")"
  "$b"
done

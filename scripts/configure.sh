#!/usr/bin/env bash
# Configures a build folder, or re-runs CMake on one that exists, so new
# folders and options are taken: configure.sh [BUILD_DIR [BUILD_TYPE [cmake options...]]]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build}"
type="${2:-Debug}"
shift $(( $# > 2 ? 2 : $# ))
launcher=()
if command -v ccache >/dev/null; then
  # Precompiled headers need this sloppiness to be cached.
  launch="env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;ccache"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER="$launch" -DCMAKE_C_COMPILER_LAUNCHER="$launch")
fi
if [ -f "$dir/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$dir" "$@" >/dev/null
else
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${launcher[@]}" "$@"
fi

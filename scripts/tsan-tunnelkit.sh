#!/usr/bin/env bash
# Builds the tunnel kit and its test with ThreadSanitizer in build-tsan/ and
# runs the test: tsan-tunnelkit.sh [test function...]
# Plain compiler calls, no CMake: only platform/tunnelkit.cpp and the test are
# instrumented (Debian's Qt is not), and the test's threads use no Qt threading.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build-tsan"
mkdir -p "$out"
moc="$(pkg-config --variable=host_bins Qt5Core)/moc"
"$moc" "$root/tests/platform/tst_tunnelkit.cpp" -o "$out/tst_tunnelkit.moc"
flags=(-std=c++17 -g -O1 -fPIC -fsanitize=thread -I"$root" -I"$out" $(pkg-config --cflags Qt5Core Qt5Network Qt5Test))
g++ "${flags[@]}" "$root/platform/tunnelkit.cpp" "$root/tests/platform/tst_tunnelkit.cpp" \
  -o "$out/tst_tunnelkit" -fsanitize=thread $(pkg-config --libs Qt5Core Qt5Network Qt5Test) -lpthread
# The test binds fixed loopback addresses: run it under the shared ports lock.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
log="$out/tsan.log"
status=0
flock /work/wt/ports.lock "$out/tst_tunnelkit" "$@" >"$log" 2>&1 || status=$?
grep -E "^(PASS|FAIL|Totals)|ThreadSanitizer" "$log" || true
if grep -q "WARNING: ThreadSanitizer" "$log"; then
  echo "ThreadSanitizer reported a problem: see $log"
  exit 1
fi
exit "$status"

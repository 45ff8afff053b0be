#!/usr/bin/env bash
# Builds the tunnel kit and its test with ThreadSanitizer in build-tsan/ and
# runs the test: tsan-tunnelkit.sh [test function...]
# Plain compiler calls, no CMake: only platform/tunnelkit.cpp and the test are
# instrumented (Debian's Qt is not), and the test's threads use no Qt threading.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build-tsan"
mkdir -p "$out"
# The kit and its test are one program here: nothing is exported.
cat >"$out/ostrel_platform_export.h" <<'EOF'
#pragma once
#define OSTREL_PLATFORM_EXPORT
#define OSTREL_PLATFORM_NO_EXPORT
EOF
moc="$(pkg-config --variable=host_bins Qt5Core)/moc"
"$moc" "$root/tests/platform/tst_tunnelkit.cpp" -o "$out/tst_tunnelkit.moc"
flags=(-std=c++17 -g -O1 -fPIC -fsanitize=thread -I"$root" -I"$out" $(pkg-config --cflags Qt5Core Qt5Network Qt5Test))
g++ "${flags[@]}" "$root/platform/tunnelkit.cpp" "$root/tests/platform/tst_tunnelkit.cpp" \
  -o "$out/tst_tunnelkit" -fsanitize=thread $(pkg-config --libs Qt5Core Qt5Network Qt5Test) -lpthread
# exitcode=0: the test's own result is its exit code; the reports are counted below.
export TSAN_OPTIONS="halt_on_error=0 exitcode=0 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
log="$out/tsan.log"
status=0
"$out/tst_tunnelkit" "$@" >"$log" 2>&1 || status=$?
grep -E "^(PASS|FAIL|Totals)" "$log" || true
# Debian's Qt is not instrumented, so its own threads (the QtTest watchdog)
# can draw reports whose stacks lie wholly inside Qt: those are listed, a
# report with a frame in the project's sources fails the run.
ours=0
others=0
while IFS= read -r -d '' report; do
  case "$report" in
    *"WARNING: ThreadSanitizer"*) ;;
    *) continue ;;
  esac
  if grep -qE "/(platform|tests/platform)/[^ ]+\.(cpp|h)" <<<"$report"; then
    ours=$((ours + 1))
    printf '%s\n' "$report"
  else
    others=$((others + 1))
  fi
done < <(awk 'BEGIN{RS="==================\n"; ORS="\0"} {print}' "$log")
echo "ThreadSanitizer reports in the project's code: $ours; inside Qt only: $others (see $log)"
[ "$ours" -eq 0 ] || exit 1
exit "$status"

#!/usr/bin/env bash
# The instructions one run of the shipped example executes (or of another script of the program
# folder, given as the argument), counted by valgrind's callgrind. Unlike the processor time of
# bench_wholeprocess, the count does not depend on the machine's load, so a change of the work
# done can be judged on a busy machine; it is blind to page faults and memory traffic, which the
# processor time (user and system apart) shows on a quiet one. The result files go to the program
# folder's results, as with scripts/run.sh. Build the program first (scripts/run.sh does).
#   bench/count_instructions.sh [script]      BUILD_DIR as for scripts/run.sh (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
SCRIPT=${1:-cdte_example.script}
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
[ -x "$BUILD_DIR/vorna" ] || { echo "no program in $BUILD_DIR: build it first" >&2; exit 1; }
cd "$BUILD_DIR"
out=$(mktemp)
trap 'rm -f "$out" "$out.log"' EXIT
if ! QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --callgrind-out-file="$out" ./vorna "$SCRIPT" >"$out.log" 2>&1; then
    tail -n 20 "$out.log" >&2
    echo "the run of $SCRIPT failed" >&2
    exit 1
fi
count=$(awk '/^(summary|totals):/ {print $2; exit}' "$out")
[ -n "$count" ] || { echo "callgrind gave no count" >&2; exit 1; }
echo "$SCRIPT: $count instructions (callgrind)"

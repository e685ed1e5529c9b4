#!/usr/bin/env bash
# Sets up, builds and runs every test; then the record, definition-file, physics, solver,
# measurement and script tests once more under AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j "$(nproc)" --timeout 300

ASAN_DIR=${ASAN_BUILD_DIR:-build-asan}
cmake -S . -B "$ASAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
      -DVORNA_SANITIZE=ON -DVORNA_GUI=OFF -DVORNA_BENCH=OFF
SANITIZED_TESTS=(test_model test_problemfile test_physics test_solver test_measure test_script)
cmake --build "$ASAN_DIR" -j "$(nproc)" --target "${SANITIZED_TESTS[@]}"
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
for t in "${SANITIZED_TESTS[@]}"; do
    "$ASAN_DIR"/tests/"$t"
done

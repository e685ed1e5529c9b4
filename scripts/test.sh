#!/usr/bin/env bash
# Sets up, builds and runs every test; then the record and definition-file tests once more under
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j "$(nproc)" --timeout 300

ASAN_DIR=${ASAN_BUILD_DIR:-build-asan}
cmake -S . -B "$ASAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" \
      -DVORNA_SANITIZE=ON -DVORNA_GUI=OFF -DVORNA_BENCH=OFF
cmake --build "$ASAN_DIR" -j "$(nproc)" --target test_model test_problemfile
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
"$ASAN_DIR"/tests/test_model
"$ASAN_DIR"/tests/test_problemfile

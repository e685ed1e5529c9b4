#!/usr/bin/env bash
# Sets up, builds and runs the shipped example headless: the CdTe cell's equilibrium, short circuit
# and working point under AM1.5G, its I-V, C-V and C-f sweeps and its quantum efficiency; the result files go to
# build/results and the solar-cell parameters are printed. Only the program is built (with its front end
# and the data folders beside it); scripts/test.sh builds the tests and benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_TARGETS=vorna bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
cd "$BUILD_DIR"
export QT_QPA_PLATFORM=offscreen
./vorna cdte_example.script
echo "Result files in $(pwd)/results:"
ls results
grep -A6 "solar cell parameters" results/cdte_example.iv

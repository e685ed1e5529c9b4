#!/usr/bin/env bash
# Sets up, builds and runs the shipped example headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
"${BUILD_DIR:-build}"/vorna

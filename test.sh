#!/usr/bin/env bash
# Sets up what Varnholt needs on Debian, builds it and runs the whole test suite.
# Arguments go to ctest (for example -R Update). VRNH_JOBS limits the parallel jobs.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
vrnh_setup
vrnh_build build
export QT_QPA_PLATFORM=offscreen
cd build
ctest --output-on-failure -j "$VRNH_JOBS" --timeout 600 "$@"

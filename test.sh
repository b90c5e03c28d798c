#!/usr/bin/env bash
# Sets up what Varnholt needs on Debian, builds it and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
vrnh_setup
vrnh_build build
export QT_QPA_PLATFORM=offscreen
cd build
ctest --output-on-failure -j "$(nproc)" --timeout 600 "$@"

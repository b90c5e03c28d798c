#!/usr/bin/env bash
# Sets up what Varnholt needs on Debian, builds it and starts it.
#   ./run.sh           start on your own game folder
#   ./run.sh --demo    build a sample game folder and start on it with private settings
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
vrnh_setup
vrnh_build build

if [[ "${1:-}" == "--demo" ]]; then
    shift
    demo="$PWD/build/demo"
    rm -rf "$demo/game"                     # every demo starts from the sample as built
    ./build/tests/fixtures/make_demo "$demo/game"
    export XDG_CONFIG_HOME="$demo/config"   # private settings file
    export TMP="$demo/tmp"
    mkdir -p "$TMP"
    exec ./build/src/vrnh --game "$demo/game" "$@"
fi
exec ./build/src/vrnh "$@"

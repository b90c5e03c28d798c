#!/usr/bin/env bash
# Sets up what Varnholt needs on Debian, builds the program and starts it.
#   ./run.sh             start on your own game folder
#   ./run.sh --demo      start on the sample game folder with private settings; the folder
#                        is made at the first --demo and kept, with its backups and changes
#   ./run.sh --new-demo  the same on a sample game folder made anew
# Further arguments go to the program. VRNH_JOBS limits the parallel build jobs.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
vrnh_setup

if [[ "${1:-}" == "--demo" || "${1:-}" == "--new-demo" ]]; then
    anew=false
    [[ "$1" == "--new-demo" ]] && anew=true
    shift
    vrnh_build build vrnh make_demo
    demo="$PWD/build/demo"
    if $anew || [[ ! -d "$demo/game" ]]; then
        rm -rf "$demo/game"
        ./build/tests/fixtures/make_demo "$demo/game"
    fi
    export XDG_CONFIG_HOME="$demo/config"   # private settings file
    export TMP="$demo/tmp"
    mkdir -p "$TMP"
    exec ./build/src/vrnh --game "$demo/game" "$@"
fi
vrnh_build build vrnh
exec ./build/src/vrnh "$@"

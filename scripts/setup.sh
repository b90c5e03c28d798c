# Shared by run.sh, test.sh and .ci/run: installs the Debian packages that are missing and builds.
#
# VRNH_JOBS: how many compilers and tests run at once (default: the number of cores this
# process may use).
VRNH_PACKAGES=(cmake g++ make pkg-config googletest libgtest-dev libgmock-dev
               qt6-base-dev qt6-multimedia-dev libdeflate-dev libsodium-dev libgl-dev libxcb1-dev xvfb)

VRNH_JOBS="${VRNH_JOBS:-$(nproc)}"
if ! [[ "$VRNH_JOBS" =~ ^[1-9][0-9]*$ ]]; then
    echo "VRNH_JOBS must be a whole number of 1 or more, not '$VRNH_JOBS'" >&2
    exit 2
fi

# vrnh_setup [PACKAGE...]: installs those packages, or VRNH_PACKAGES, where missing.
vrnh_setup() {
    local wanted=("${VRNH_PACKAGES[@]}")
    (( $# )) && wanted=("$@")
    local missing=()
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if (( ${#missing[@]} )); then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [[ $(id -u) -ne 0 ]] && sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# vrnh_build DIR [TARGET...]: configures DIR and builds the targets named, or everything.
vrnh_build() {
    local dir="$1"
    shift
    local targets=()
    (( $# )) && targets=(--target "$@")
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$dir" -j "$VRNH_JOBS" "${targets[@]}"
}

# The sanitizer build: a Debug build (assertions on) with line tables only, unoptimised,
# which keeps the build short and the reports readable; warnings in our code are errors.
# Only the test programs and the program their tests start are built (target test_programs).
vrnh_sanitize_build() {
    local dir="$1"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DVRNH_SANITIZE=ON -DVRNH_WERROR=ON -DVRNH_TEST_SHARDS=8 \
          -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" >/dev/null
    cmake --build "$dir" -j "$VRNH_JOBS" --target test_programs
}

# The ThreadSanitizer build: only the test programs whose tests run threads of ours (the
# target thread_tests, their tests labelled "threads"). A Debug build (assertions on) with
# line tables only, the program's code at -O1 since instrumented code runs slowly (the test
# code at -Og); warnings in our code are errors. Each test keeps a process of its own here: run
# in one process after the tests that start the program many times over, the sanitizer
# reported a write made under a lock as made without it.
vrnh_tsan_build() {
    local dir="$1"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DVRNH_TSAN=ON -DVRNH_WERROR=ON \
          -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" >/dev/null
    cmake --build "$dir" -j "$VRNH_JOBS" --target thread_tests
}

# What .ci/run adds: lld, which the build links with where it is there.
VRNH_CI_PACKAGES=(lld)

# The fuzz build: the README's command, with clang 14 and its fuzzer runtime. It builds the fuzz
# targets alone (target fuzz_targets), not the program or its tests.
VRNH_FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)
vrnh_fuzz_build() {
    local dir="$1"
    vrnh_setup "${VRNH_FUZZ_PACKAGES[@]}"
    CC=clang-14 CXX=clang++-14 cmake -S . -B "$dir" -DVRNH_BUILD_FUZZ=ON >/dev/null
    cmake --build "$dir" -j "$VRNH_JOBS" --target fuzz_targets
}

# vrnh_fuzz_run DIR SECONDS: each fuzz target for SECONDS on a copy of its seeds (the seeds in
# the tree stay as they are). A crash, a leak or a time-out stops the run with the input kept
# in DIR/fuzz-artifacts.
vrnh_fuzz_run() {
    local dir="$1" seconds="$2"
    local artifacts="$dir/fuzz-artifacts"
    mkdir -p "$artifacts"
    local target seeds dict
    for target in fuzz_hpi gaf/fuzz_gaf; do
        case "$target" in
            fuzz_hpi) seeds=tests/hpi/corpus; dict=(-dict=fuzz/hpi.dict) ;;
            *) seeds=tests/pictures/gaf_corpus; dict=(-max_len=4096) ;;
        esac
        local corpus
        corpus=$(mktemp -d)
        cp -r "$seeds"/. "$corpus"
        echo "fuzzing $(basename "$target") for $seconds s on the seeds of $seeds"
        "$dir/fuzz/$target" "${dict[@]}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
            -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" 2>"$artifacts/$(basename "$target").log" || {
            tail -n 40 "$artifacts/$(basename "$target").log"
            rm -rf "$corpus"
            return 1
        }
        tail -n 12 "$artifacts/$(basename "$target").log" | grep -E "stat::number_of_executed_units|Done" || true
        rm -rf "$corpus"
    done
}

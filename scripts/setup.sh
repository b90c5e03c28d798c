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
# code at -Og); warnings in our code are errors. Tests run in shares as in the sanitizer build,
# but for those that start the program with QProcess or fork a child that starts threads,
# which keep a process each (tests/CMakeLists.txt says why).
vrnh_tsan_build() {
    local dir="$1"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DVRNH_TSAN=ON -DVRNH_WERROR=ON -DVRNH_TEST_SHARDS=8 \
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

# vrnh_fuzz_one DIR SECONDS TARGET SEEDS OPTION...: one fuzz target for SECONDS on a copy of
# SEEDS (the seeds in the tree stay as they are); its output goes to DIR/fuzz-artifacts.
vrnh_fuzz_one() {
    local dir="$1" seconds="$2" target="$3" seeds="$4"
    shift 4
    local artifacts="$dir/fuzz-artifacts" name corpus status=0
    name=$(basename "$target")
    corpus=$(mktemp -d)
    cp -r "$seeds"/. "$corpus"
    "$dir/fuzz/$target" "$@" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" 2>"$artifacts/$name.log" || status=$?
    rm -rf "$corpus"
    return "$status"
}

# vrnh_fuzz_run DIR SECONDS: each fuzz target for SECONDS on its seeds, both at once where
# VRNH_JOBS allows (each is one process). A crash, a leak or a time-out fails the run with the
# input kept in DIR/fuzz-artifacts.
vrnh_fuzz_run() {
    local dir="$1" seconds="$2"
    mkdir -p "$dir/fuzz-artifacts"
    local targets=(fuzz_hpi gaf/fuzz_gaf)
    local -A pids=()
    local target failed=0
    for target in "${targets[@]}"; do
        echo "fuzzing $(basename "$target") for $seconds s"
        case "$target" in
            fuzz_hpi) set -- tests/hpi/corpus -dict=fuzz/hpi.dict ;;
            *) set -- tests/pictures/gaf_corpus -max_len=4096 ;;
        esac
        if (( VRNH_JOBS > 1 )); then
            vrnh_fuzz_one "$dir" "$seconds" "$target" "$@" &
            pids[$target]=$!
        else
            vrnh_fuzz_one "$dir" "$seconds" "$target" "$@" || pids[$target]=failed
        fi
    done
    for target in "${targets[@]}"; do
        local log="$dir/fuzz-artifacts/$(basename "$target").log" ok=1
        if [[ "${pids[$target]:-}" == failed ]]; then
            ok=0
        elif [[ -n "${pids[$target]:-}" ]]; then
            wait "${pids[$target]}" || ok=0
        fi
        if (( ok )); then
            echo "$(basename "$target"):"
            tail -n 12 "$log" | grep -E "stat::number_of_executed_units|Done" || true
        else
            echo "$(basename "$target") failed:"
            tail -n 40 "$log"
            failed=1
        fi
    done
    return "$failed"
}

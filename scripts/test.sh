#!/usr/bin/env bash
# Builds and runs every test, inside a private network namespace:
#   1. the normal build (plug-in formats, test binaries, the VST3 host test); run as root, a
#      short part of it again as an unprivileged user,
#   2. the suite and the VST3 host test again under AddressSanitizer + UBSan,
#   3. the suite and the VST3 host test again under ThreadSanitizer,
#   4. every fuzz target for 30 s (scripts/fuzz.sh).
# Options: --quick runs step 1 only.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
[[ "${1:-}" == "--quick" ]] && quick=1

scripts/install-dependencies.sh
scripts/in-private-network.sh --check

jobs=$(nproc)
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"

# The ThreadSanitizer build is clang's: it can leave the framework's pixel work uninstrumented
# (cmake/Sanitizers.cmake).
build() {
    local dir=$1 sanitizer=$2; shift 2
    local options=(-DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZER="$sanitizer")
    if [[ "$sanitizer" == thread ]]; then
        options+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
        # A folder another compiler configured starts afresh: on a change of compiler cmake would
        # drop the other options and build without the sanitizer.
        if [[ -f "$dir/CMakeCache.txt" ]] \
            && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++$' "$dir/CMakeCache.txt"; then
            options+=(--fresh)
        fi
    fi
    cmake -S . -B "$dir" "${options[@]}" >/dev/null
    cmake --build "$dir" -j"$jobs" --target "$@"
}

# Sanitizer runs slow the network tests' timing down several times; a test that fails there
# gets one more try. A sanitizer report fails the run all the same, even when the retry passed.
run_suite() {
    local dir=$1; shift
    local log="$dir/test-output.log"
    echo "=== Tests in $dir ==="
    "$@" scripts/in-private-network.sh ctest --test-dir "$dir" --output-on-failure -j"$((jobs * 2))" ${retry:-} 2>&1 | tee "$log"
    if grep -qE "ERROR: AddressSanitizer|WARNING: ThreadSanitizer|runtime error:" "$log"; then
        echo "A sanitizer reported a fault in $dir (see $log)." >&2
        return 1
    fi
}

# Run as root (as CI does), a short part of the suite runs once more as an unprivileged user
# through the same private-network script: the test network, the unit's namespace and the editor
# under Xvfb must not need root. A normal user's run is unprivileged already. That user cannot
# read this clone, so the part runs from a copy with a working folder of its own.
unprivileged_user=nobody
unprivileged_tests=(
    BroadcastDiscovery.FindsTheUnitOnEachOfTwoNetworks
    SupervisionSearchTest.BroadcastFindsTheRightUnit
    FaultInjectionTest.UnitWhosePacketsAreDroppedIsFollowedAgainOnceTheyFlow
    EditorTest.RendersTheWholePanel
    SettingsWindowOnDesktopTest.NeverShowWhereverTheEditorIsShownOrHowOftenItOpens
)
unprivileged_copy=""
trap '[[ -z "$unprivileged_copy" ]] || rm -rf "$unprivileged_copy"' EXIT

run_unprivileged_part() {
    unprivileged_copy=$(mktemp -d /tmp/velmora-unprivileged-XXXXXX)
    chmod 755 "$unprivileged_copy"
    cp build/VelmoraTests scripts/in-private-network.sh "$unprivileged_copy/"
    local work="$unprivileged_copy/work"
    mkdir "$work"
    # Each test must report itself passed: a renamed test fails here instead of matching nothing.
    for test in "${unprivileged_tests[@]}"; do
        printf 'add_test(%s "%s" --gtest_filter=%s)\n' "$test" "$unprivileged_copy/VelmoraTests" "$test"
        printf 'set_tests_properties(%s PROPERTIES TIMEOUT 120 PASS_REGULAR_EXPRESSION "%s")\n' \
            "$test" '\\[  PASSED  \\] 1 test\\.'
    done >"$work/CTestTestfile.cmake"
    chown -R "$unprivileged_user:" "$work"

    echo "=== Part of the tests as the unprivileged user '$unprivileged_user' ==="
    (cd "$work" && runuser -u "$unprivileged_user" -- "$unprivileged_copy/in-private-network.sh" \
        ctest --test-dir "$work" --output-on-failure --no-tests=error)
    rm -rf "$unprivileged_copy"
}

build build "" all
run_suite build
if [[ $(id -u) -eq 0 ]]; then
    run_unprivileged_part
fi

if ((quick)); then
    exit 0
fi

export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
retry="--repeat until-pass:2"
build build-asan address VelmoraTests VelmoraHostTests
run_suite build-asan

# ThreadSanitizer needs the older address-space layout that setarch -R gives.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan-suppressions.txt"
build build-tsan thread VelmoraTests VelmoraHostTests
run_suite build-tsan setarch "$(uname -m)" -R

# Last: the readers of outside input under libFuzzer, briefly, on a build of their own.
unset ASAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS
scripts/fuzz.sh 30

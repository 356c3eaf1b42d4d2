#!/usr/bin/env bash
# Builds and runs every test, inside a private network namespace:
#   1. the normal build (plug-in formats, test binaries, the VST3 host test); run as root, a
#      short part of it again as an unprivileged user, beside the next build,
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

build() {
    local dir=$1 sanitizer=$2; shift 2
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZER="$sanitizer" >/dev/null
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
unprivileged_run=""
clean_up() {
    [[ -z "$unprivileged_run" ]] || kill "$unprivileged_run" 2>/dev/null || true
    [[ -z "$unprivileged_copy" ]] || rm -rf "$unprivileged_copy"
}
trap clean_up EXIT

copy_unprivileged_part() {
    unprivileged_copy=$(mktemp -d /tmp/velmora-unprivileged-XXXXXX)
    chmod 755 "$unprivileged_copy"
    cp build/VelmoraTests scripts/in-private-network.sh "$unprivileged_copy/"
    mkdir "$unprivileged_copy/work"
    # Each test must report itself passed: a renamed test fails here instead of matching nothing.
    for test in "${unprivileged_tests[@]}"; do
        printf 'add_test(%s "%s" --gtest_filter=%s)\n' "$test" "$unprivileged_copy/VelmoraTests" "$test"
        printf 'set_tests_properties(%s PROPERTIES TIMEOUT 120 PASS_REGULAR_EXPRESSION "%s")\n' \
            "$test" '\\[  PASSED  \\] 1 test\\.'
    done >"$unprivileged_copy/work/CTestTestfile.cmake"
    chown -R "$unprivileged_user:" "$unprivileged_copy/work"
}

run_unprivileged_part() {
    local work="$unprivileged_copy/work"
    echo "=== Part of the tests as the unprivileged user '$unprivileged_user' ==="
    (cd "$work" && runuser -u "$unprivileged_user" -- "$unprivileged_copy/in-private-network.sh" \
        ctest --test-dir "$work" --output-on-failure --no-tests=error)
}

# The part mostly waits on its test network and desktop: it runs beside the next build, and what
# it printed follows that build's output.
finish_unprivileged_part() {
    [[ -n "$unprivileged_run" ]] || return 0
    local status=0
    wait "$unprivileged_run" || status=$?
    unprivileged_run=""
    cat "$unprivileged_copy/output.log"
    rm -rf "$unprivileged_copy"
    unprivileged_copy=""
    return "$status"
}

build build "" all
run_suite build
if [[ $(id -u) -eq 0 ]]; then
    copy_unprivileged_part
    if ((quick)); then
        run_unprivileged_part
    else
        run_unprivileged_part >"$unprivileged_copy/output.log" 2>&1 &
        unprivileged_run=$!
    fi
fi

if ((quick)); then
    exit 0
fi

export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
retry="--repeat until-pass:2"
build build-asan address VelmoraTests VelmoraHostTests
finish_unprivileged_part
run_suite build-asan

# ThreadSanitizer needs the older address-space layout that setarch -R gives.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan-suppressions.txt"
build build-tsan thread VelmoraTests VelmoraHostTests
run_suite build-tsan setarch "$(uname -m)" -R

# Last: the readers of outside input under libFuzzer, briefly, on a build of their own.
unset ASAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS
scripts/fuzz.sh 30

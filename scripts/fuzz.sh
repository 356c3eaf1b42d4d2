#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) in build-fuzz and runs each for the given
# number of seconds inside a private network namespace, as many at once as there are cores. Fails
# on a crash, hang or sanitizer report in any; the input that caused it is left in
# build-fuzz/artifacts/<target>/.
#   scripts/fuzz.sh [seconds-per-target]
# New inputs found go to build-fuzz/corpus/<target>/; the committed seeds in
# tests/fuzz/corpus/<target>/ are only read.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh
scripts/in-private-network.sh --check

seconds=${1:-30}
jobs=$(nproc)
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
      -DCMAKE_CXX_COMPILER=clang++ -DVELMORA_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$jobs" --target VelmoraFuzzers

# The processor is built once per process and kept to the end on purpose: no leak checks.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# One target per tests/fuzz/Fuzz<Reader>.cpp (FuzzProcess.cpp is their shared set-up).
targets=()
for source in tests/fuzz/Fuzz*.cpp; do
    target=$(basename "$source" .cpp)
    [[ "$target" == FuzzProcess ]] || targets+=("$target")
done

# Runs one target; its log and exit status go to build-fuzz/<target>.log and .status.
fuzz_target() {
    local target=$1
    local corpus=build-fuzz/corpus/$target artifacts=build-fuzz/artifacts/$target
    mkdir -p "$corpus" "$artifacts"
    local status=0
    scripts/in-private-network.sh "build-fuzz/$target" "$corpus" "tests/fuzz/corpus/$target" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" >"build-fuzz/$target.log" 2>&1 || status=$?
    echo "$status" >"build-fuzz/$target.status"
}

# As many targets at once as there are cores, each for the whole time given.
for target in "${targets[@]}"; do
    while (($(jobs -rp | wc -l) >= jobs)); do
        sleep 1
    done
    echo "=== $target: ${seconds} s ==="
    rm -f "build-fuzz/$target.status"
    fuzz_target "$target" &
done
wait

summary=()
failed=0
for target in "${targets[@]}"; do
    log=build-fuzz/$target.log
    if [[ "$(cat "build-fuzz/$target.status" 2>/dev/null)" != 0 ]]; then
        tail -n 60 "$log"
        echo "FAILED: $target (log: $log, input: build-fuzz/artifacts/$target/)"
        failed=1
        continue
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    summary+=("$(printf '%-20s %10s runs %8s/s' "$target" "${runs:-?}" "${rate:-?}")")
done
((failed == 0)) || exit 1

echo "=== Fuzzing passed (${seconds} s per target) ==="
printf '%s\n' "${summary[@]}"

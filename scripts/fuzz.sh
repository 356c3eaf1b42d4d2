#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) in build-fuzz and runs each for the given
# number of seconds inside a private network namespace. Fails on the first crash, hang or
# sanitizer report; the input that caused it is left in build-fuzz/artifacts/<target>/.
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
summary=()

for target in "${targets[@]}"; do
    corpus=build-fuzz/corpus/$target
    artifacts=build-fuzz/artifacts/$target
    log=build-fuzz/$target.log
    mkdir -p "$corpus" "$artifacts"

    echo "=== $target: ${seconds} s ==="
    if ! scripts/in-private-network.sh "build-fuzz/$target" "$corpus" "tests/fuzz/corpus/$target" \
            -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
            -artifact_prefix="$artifacts/" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "FAILED: $target (log: $log, input: $artifacts/)"
        exit 1
    fi

    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    summary+=("$(printf '%-20s %10s runs %8s/s' "$target" "${runs:-?}" "${rate:-?}")")
done

echo "=== Fuzzing passed (${seconds} s per target) ==="
printf '%s\n' "${summary[@]}"

#!/usr/bin/env bash
# Builds the benchmark program (RelWithDebInfo, build-bench) and runs it inside a private network
# namespace against the simulated unit. Prints a table; the same figures go to
# build-bench/benchmark-results.json (or the file given).
#   scripts/bench.sh [results.json]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh
scripts/in-private-network.sh --check

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-bench -j"$(nproc)" --target VelmoraBenchmarks

output=$(realpath -m "${1:-build-bench/benchmark-results.json}")
scripts/in-private-network.sh build-bench/VelmoraBenchmarks "$output"

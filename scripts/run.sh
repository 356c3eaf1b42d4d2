#!/usr/bin/env bash
# Builds the standalone program and starts it.
#   scripts/run.sh                 inside a private network namespace (nothing reaches the real
#                                  network); on this display when there is one, else on Xvfb
#   scripts/run.sh --real-network  on this machine's own network, to control a real unit
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh
[[ "${1:-}" == "--real-network" ]] || scripts/in-private-network.sh --check
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build -j"$(nproc)" --target VelmoraV2_Standalone

program=build/VelmoraV2_artefacts/Debug/Standalone/VelmoraV2

if [[ "${1:-}" == "--real-network" ]]; then
    exec "$program"
fi

VLW_KEEP_DISPLAY=0
[[ -n "${DISPLAY:-}" ]] && VLW_KEEP_DISPLAY=1
export VLW_KEEP_DISPLAY
exec scripts/in-private-network.sh "$program"

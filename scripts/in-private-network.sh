#!/usr/bin/env bash
# Runs a command inside a fresh private network namespace (loopback only) with a virtual X
# display, so nothing it does can reach this machine's real interfaces or screen.
#   scripts/in-private-network.sh <command> [args...]
set -euo pipefail

if [[ "${VLW_IN_PRIVATE_NETWORK:-}" != 1 ]]; then
    export VLW_IN_PRIVATE_NETWORK=1
    exec unshare --net -- "$0" "$@"
fi

ip link set lo up

if [[ -z "${DISPLAY:-}" || "${VLW_KEEP_DISPLAY:-}" != 1 ]]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$@"
fi
exec "$@"

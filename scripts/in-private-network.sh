#!/usr/bin/env bash
# Runs a command inside a fresh private network namespace (loopback only) with a virtual X
# display, so nothing it does can reach this machine's real interfaces or screen. The namespace
# lives in a user namespace of its own, so no privileges are needed.
#   scripts/in-private-network.sh <command> [args...]
# VLW_KEEP_DISPLAY=1 leaves the display to the command: this one, or one it starts itself.
set -euo pipefail

if [[ "${VLW_IN_PRIVATE_NETWORK:-}" != 1 ]]; then
    # Refused user namespaces must end the run here, never leave it on the real network.
    if ! unshare --map-root-user --net -- ip link set lo up >/dev/null 2>&1; then
        echo "$(basename "$0"): this system refuses user namespaces, which the private network needs; allow them (sysctl user.max_user_namespaces > 0 and, where present, kernel.unprivileged_userns_clone=1, or the container's or security module's policy) and try again." >&2
        exit 1
    fi
    export VLW_IN_PRIVATE_NETWORK=1
    exec unshare --map-root-user --net -- "$0" "$@"
fi

ip link set lo up

if [[ "${VLW_KEEP_DISPLAY:-}" != 1 ]]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$@"
fi
exec "$@"

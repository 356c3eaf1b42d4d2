#!/usr/bin/env bash
# Runs a command inside a fresh private network namespace (loopback only) with a virtual X
# display, so nothing it does can reach this machine's real interfaces or screen. The namespace
# lives in a user namespace of its own, so no privileges are needed.
#   scripts/in-private-network.sh <command> [args...]
#   scripts/in-private-network.sh --check    only tells whether this system allows it
# VLW_KEEP_DISPLAY=1 leaves the display to the command: this one, or one it starts itself.
set -euo pipefail

# Refused user namespaces end the run here; it never goes on in the real network.
refuse_unless_user_namespaces_work() {
    if ! unshare --map-root-user --net -- ip link set lo up >/dev/null 2>&1; then
        echo "$(basename "$0"): user namespaces are refused here (unshare --map-root-user --net failed) and the private network needs them; allow them (sysctl user.max_user_namespaces above 0, kernel.unprivileged_userns_clone=1 where it exists, or the container's or security module's policy) or run on a machine that does." >&2
        exit 1
    fi
}

if [[ "${1:-}" == --check ]]; then
    refuse_unless_user_namespaces_work
    exit 0
fi

if [[ "${VLW_IN_PRIVATE_NETWORK:-}" != 1 ]]; then
    refuse_unless_user_namespaces_work
    export VLW_IN_PRIVATE_NETWORK=1
    exec unshare --map-root-user --net -- "$0" "$@"
fi

ip link set lo up

if [[ "${VLW_KEEP_DISPLAY:-}" != 1 ]]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$@"
fi
exec "$@"

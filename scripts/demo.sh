#!/usr/bin/env bash
# Shows the program finding and following a simulated unit, without the hardware. Everything
# runs inside a private network namespace: the program on 192.0.2.1, the simulated unit on
# 192.0.2.10 in a namespace of its own, joined by a veth pair. Nothing reaches this machine's
# real interfaces.
#   scripts/demo.sh                    on this display when there is one, else on Xvfb
#   scripts/demo.sh --screenshot FILE  on Xvfb; after a few seconds saves the screen to FILE
#                                      (PNG) and ends
set -euo pipefail
cd "$(dirname "$0")/.."

screenshot=""
if [[ "${1:-}" == "--screenshot" ]]; then
    [[ -n "${2:-}" ]] || { echo "usage: $0 [--screenshot FILE]" >&2; exit 2; }
    screenshot="$(realpath -m "$2")"
fi

if [[ "${VLW_DEMO_INSIDE:-}" != 1 ]]; then
    scripts/install-dependencies.sh ${screenshot:+--demo}
    scripts/in-private-network.sh --check
    export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug >/dev/null
    cmake --build build -j"$(nproc)" --target VelmoraV2_Standalone VelmoraSimulatedUnit

    # The demo starts its own Xvfb when it needs one.
    export VLW_DEMO_INSIDE=1 VLW_KEEP_DISPLAY=1
    exec scripts/in-private-network.sh "$0" "$@"
fi

program="$PWD/build/VelmoraV2_artefacts/Debug/Standalone/VelmoraV2"
unit="$PWD/build/VelmoraSimulatedUnit"
pids=()
demo_home=""
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    if [[ -n "$demo_home" ]]; then rm -rf "$demo_home"; fi
}
trap cleanup EXIT

# The unit's side of the test network: a namespace held by a process of its own and reached by
# its PID, so nothing needs a name under /run.
unshare --net -- sleep infinity &
unit_side=$!
pids+=("$unit_side")
own_namespace=$(readlink /proc/self/ns/net)
for _ in $(seq 50); do
    [[ "$(readlink "/proc/$unit_side/ns/net")" != "$own_namespace" ]] && break
    sleep 0.1
done
if [[ "$(readlink "/proc/$unit_side/ns/net")" == "$own_namespace" ]]; then
    echo "demo: the unit's network namespace did not come up" >&2
    exit 1
fi
in_unit_side() { nsenter --net --target "$unit_side" -- "$@"; }

ip link add vtd0 type veth peer name vtu0
ip link set vtu0 netns "$unit_side"
ip addr add 192.0.2.1/24 brd + dev vtd0
ip link set vtd0 up
in_unit_side ip link set lo up
in_unit_side ip addr add 192.0.2.10/24 brd + dev vtu0
in_unit_side ip link set vtu0 up

nsenter --net --target "$unit_side" -- "$unit" --address 192.0.2.10 --broadcast 192.0.2.255 --http-port 80 &
pids+=($!)

# A home of its own, so the demo leaves no IP file, settings or log behind.
demo_home="$(mktemp -d /tmp/velmora-demo-XXXXXX)"
# This display's X cookie stays where it was.
[[ -n "${DISPLAY:-}" ]] && export XAUTHORITY="${XAUTHORITY:-$HOME/.Xauthority}"
export HOME="$demo_home"
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_DOCUMENTS_DIR

if [[ -n "$screenshot" || -z "${DISPLAY:-}" ]]; then
    display=99
    while [[ -e "/tmp/.X${display}-lock" ]]; do display=$((display + 1)); done
    Xvfb ":$display" -screen 0 1280x480x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    export DISPLAY=":$display"
    for _ in $(seq 50); do [[ -e "/tmp/.X11-unix/X$display" ]] && break; sleep 0.1; done
fi

"$program" &
program_pid=$!
pids+=("$program_pid")

if [[ -z "$screenshot" ]]; then
    echo "The program searches on 192.0.2.1 and finds the simulated unit at 192.0.2.10."
    echo "Close its window (or press Ctrl+C) to end the demo."
    wait "$program_pid" || true
    exit 0
fi

# Discovery takes about five seconds; then let a knob or two move.
sleep "${VLW_DEMO_WAIT_SECONDS:-15}"
import -window root -display "$DISPLAY" "$screenshot"
echo "Screenshot: $screenshot"

#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, when any is missing.
#   --demo  also what scripts/demo.sh needs for its screenshot
set -euo pipefail

packages=(
    build-essential cmake ccache pkg-config git
    juce-modules-source fst-dev libgtest-dev
    libasound2-dev libfreetype-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev
    libxcursor-dev libgl-dev
    xvfb xauth iproute2 util-linux clang libclang-rt-14-dev
    # The skin generator draws its labels in Nimbus Sans.
    fonts-urw-base35
)
[[ "${1:-}" == "--demo" ]] && packages+=(imagemagick)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

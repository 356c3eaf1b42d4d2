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
    # The desktop tests: a window manager on their own X server, moved by XTest.
    openbox libxtst-dev
    # The skin generator draws its labels in Nimbus Sans.
    fonts-urw-base35
    # The build compiles a locale with a decimal comma for the tests from this package's sources.
    locales
)
[[ "${1:-}" == "--demo" ]] && packages+=(imagemagick)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done

((${#missing[@]})) || exit 0

refuse() {
    echo "$(basename "$0"): $1; install them as root: apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
}

# sudo resets the environment: the variable goes through it, so no package stops to ask.
as_root=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null 2>&1 || refuse "packages are missing and there is no sudo"
    as_root=(sudo)
fi

echo "Installing: ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq \
    && "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}" \
    || refuse "the packages could not be installed"

#!/bin/bash
# Installs the Debian packages that are missing; does nothing (and needs neither root nor the
# network) when they are all present.
#   setup.sh show   what building and running the show and noctil-render need
#   setup.sh test   that, plus the tests, the Windows cross build and Wine
#   setup.sh --list show|test   prints the package names and installs nothing
set -euo pipefail

show_packages=(
    cmake ninja-build g++ pkg-config
    libsdl2-dev libgtk-3-dev libpng-dev
    libgl-dev libegl-dev libopengl-dev libgl1-mesa-dri libegl-mesa0
)
test_packages=(
    "${show_packages[@]}"
    file googletest libgtest-dev libgmock-dev libbenchmark-dev dpkg-dev unzip
    mingw-w64 g++-mingw-w64-i686-posix
    xvfb xauth xdotool ffmpeg sox imagemagick
    clang libclang-rt-14-dev
    wine wine32:i386 libgl1:i386 libgl1-mesa-dri:i386
)

list=0
if [ "${1:-}" = --list ]; then
    list=1
    shift
fi
case ${1:-} in
    show) packages=("${show_packages[@]}") ;;
    test) packages=("${test_packages[@]}") ;;
    *) echo "usage: setup.sh [--list] show|test" >&2; exit 2 ;;
esac
if [ $list = 1 ]; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

native=$(dpkg --print-architecture)

# A package counts when it is installed for the architecture asked for: NAME:ARCH for that
# architecture, a plain NAME for the native one; an architecture-independent package serves all.
# A package installed for several architectures lists one line per architecture.
installed() {
    local name=${1%%:*} arch=${1#*:} line
    [ "$arch" = "$1" ] && arch=""
    while IFS= read -r line; do
        local a=${line%% *} status=${line#* }
        [ "${status:1:1}" = i ] && [ "${status:2:1}" = " " ] || continue
        if [ -n "$arch" ]; then
            { [ "$a" = "$arch" ] || [ "$a" = all ]; } && return 0
        else
            { [ "$a" = "$native" ] || [ "$a" = all ]; } && return 0
        fi
    done < <(dpkg-query -W -f='${Architecture} ${db:Status-Abbrev}\n' "$name" 2>/dev/null || true)
    return 1
}

missing=()
foreign=0
for p in "${packages[@]}"; do
    installed "$p" || missing+=("$p")
    [ "${p#*:}" = "$p" ] || [ "${p#*:}" = "$native" ] || foreign=1
done
if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all packages present"
    exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" != 0 ]; then
    command -v sudo >/dev/null || { echo "setup: run as root or install sudo" >&2; exit 1; }
    sudo=sudo
fi
# Wine's 32-bit half and the 32-bit Mesa it draws with come from the i386 architecture.
if [ $foreign = 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y "${missing[@]}"

#!/bin/bash
# Builds one or more configurations from the tree root:
#   linux    build/          the show, noctil-render, tests and benchmarks
#   asan     build-asan/     the same with AddressSanitizer and UndefinedBehaviorSanitizer
#   windows  build-windows/  noctil.exe and the test .exe files (i686 mingw-w64, needs linux
#                            first: its build-time tools run on this machine)
# With no argument: linux. Extra CMake arguments can come in NOCTIL_CMAKE_ARGS.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
extra=(${NOCTIL_CMAKE_ARGS:-})

configure_and_build() {
    local dir=$1
    shift
    cmake -S "$root" -B "$root/$dir" -G Ninja "$@" "${extra[@]}"
    cmake --build "$root/$dir" -j "$jobs"
}

[ $# -eq 0 ] && set -- linux
for config in "$@"; do
    case $config in
        # The run command may have configured build/ without tests: this is the full build.
        linux) configure_and_build build -DNOCTIL_TESTS=ON -DNOCTIL_BENCH=ON ;;
        asan) configure_and_build build-asan -DNOCTIL_SANITIZE=ON -DNOCTIL_TESTS=ON -DNOCTIL_BENCH=OFF ;;
        windows)
            [ -f "$root/build/host-tools.cmake" ] || configure_and_build build -DNOCTIL_TESTS=ON -DNOCTIL_BENCH=ON
            configure_and_build build-windows \
                -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
                -DNOCTIL_HOST_TOOLS="$root/build/host-tools.cmake" ;;
        *) echo "build: unknown configuration $config (linux, asan, windows)" >&2; exit 2 ;;
    esac
done

#!/bin/bash
# Sets up the machine for the show (only the packages the show and noctil-render need), builds
# both and runs the show.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh show
# A first configuration leaves out the tests and benchmarks, whose packages the test command
# installs; an existing build keeps its choices.
if [ -f build/CMakeCache.txt ]; then
    cmake -S . -B build -G Ninja >/dev/null
else
    cmake -S . -B build -G Ninja -DNOCTIL_TESTS=OFF -DNOCTIL_BENCH=OFF >/dev/null
fi
cmake --build build -j "$(nproc)" --target noctil noctil-render
exec build/shell/noctil "$@"

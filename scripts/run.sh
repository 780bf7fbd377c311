#!/bin/bash
# Sets up the machine, builds the show and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja
cmake --build build -j "$(nproc)" --target noctil
exec build/shell/noctil

#!/bin/bash
# Builds the libFuzzer harnesses (tests/fuzz) with clang into build-fuzz/ and runs each one:
#   bash scripts/fuzz.sh [NAME ...]        bank, patch, song, render_options (default: all)
# NOCTIL_FUZZ_SECONDS sets the time per harness (default 20). The seeds in
# tests/fuzz/NAME/corpus are only read; what the run finds goes to build-fuzz/corpus/NAME and
# is reused by the next run; an input that fails is written to build-fuzz/crashes/ and belongs in
# the seed corpus once fixed. Prints "RESULT fuzz_NAME passed failed" per harness; exit 1 when
# one fails. Without clang or its fuzzer runtime it says so and does nothing.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${NOCTIL_FUZZ_SECONDS:-20}
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(bank patch song render_options)

if ! command -v clang++ >/dev/null; then
    echo "fuzz: no clang++, harnesses not run"
    exit 0
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/f.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/f.cpp" -o "$probe/f" 2>"$probe/log"; then
    echo "fuzz: clang++ cannot link libFuzzer (Debian: libclang-rt-dev), harnesses not run"
    cat "$probe/log"
    exit 0
fi

mkdir -p build-fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DNOCTIL_FUZZ=ON -DNOCTIL_TESTS=OFF \
    -DNOCTIL_BENCH=OFF >build-fuzz/configure.log 2>&1 || { cat build-fuzz/configure.log; exit 1; }
cmake --build build-fuzz -j "$(nproc)" --target "${names[@]/#/fuzz_}" || exit 1

status=0
mkdir -p build-fuzz/crashes
for name in "${names[@]}"; do
    mkdir -p "build-fuzz/corpus/$name"
    log="build-fuzz/$name.log"
    # Each input has 10 s and 2 GB: a parser that loops or balloons on a few bytes fails too.
    if "build-fuzz/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="build-fuzz/crashes/$name-" \
        "build-fuzz/corpus/$name" "tests/fuzz/$name/corpus" >"$log" 2>&1; then
        runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$')
        echo "fuzz_$name: ${runs:-?} inputs in ${seconds} s, no failure"
        echo "RESULT fuzz_$name 1 0"
    else
        echo "fuzz_$name: FAILED (log $log; the input is in build-fuzz/crashes/)"
        grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -20
        echo "RESULT fuzz_$name 0 1"
        status=1
    fi
done
exit $status

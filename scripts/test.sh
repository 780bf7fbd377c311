#!/bin/bash
# Sets up the machine, builds everything (Linux, sanitizer, Windows cross build) and runs every
# test: both CTest suites, the Windows test executables and noctil.exe under Wine, and a short
# run of every fuzz harness.
set -uo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)

bash scripts/setup.sh test || exit 1
bash scripts/build.sh linux asan windows || { echo "build failed"; exit 1; }

# Tests draw headless; only the end-to-end window checks open their own virtual display.
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
jobs=$(nproc)

passed=0
failed=0
status=0
count_ctest() {  # adds "N% tests passed, F tests failed out of T" to the totals
    local line
    line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -1)
    local f t
    f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    t=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    passed=$((passed + ${t:-0} - ${f:-0}))
    failed=$((failed + ${f:-1}))
}

# A test that failed in the full parallel run gets one more run, alone: on a loaded machine a
# display can fail to start. A fault of the code fails both runs; a test that passed only the
# second time is named in the log.
for dir in build build-asan; do
    echo "==== ctest $dir"
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 1500 2>&1 | tee "$dir/ctest.log"
    if [ "${PIPESTATUS[0]}" = 0 ]; then
        count_ctest "$dir/ctest.log"
        continue
    fi
    echo "==== ctest $dir: the failed tests once more, one at a time"
    ctest --test-dir "$dir" --rerun-failed --no-tests=error --output-on-failure --timeout 1500 2>&1 |
        tee "$dir/ctest-again.log"
    if [ "${PIPESTATUS[0]}" = 0 ]; then
        echo "---- passed only when run again (their first output is in $dir/ctest.log):"
        grep -E '^[[:space:]]+[0-9]+ - .* \(' "$dir/ctest.log"
        all=$(sed -nE 's/.* failed out of ([0-9]+).*/\1/p' "$dir/ctest.log" | tail -1)
        passed=$((passed + ${all:-0}))
    else
        status=1
        count_ctest "$dir/ctest.log"
    fi
done

echo "==== Windows build under Wine"
bash scripts/wine_tests.sh build-windows 2>&1 | tee build-windows/wine.log
[ "${PIPESTATUS[0]}" = 0 ] || status=1
while read -r _ name p f; do
    passed=$((passed + p))
    failed=$((failed + f))
done < <(grep '^RESULT ' build-windows/wine.log)

echo "==== fuzzing the parsers of outside input (when clang is here)"
bash scripts/fuzz.sh 2>&1 | tee build/fuzz.log
[ "${PIPESTATUS[0]}" = 0 ] || status=1
while read -r _ name p f; do
    passed=$((passed + p))
    failed=$((failed + f))
done < <(grep '^RESULT ' build/fuzz.log)

echo "==== Windows package"
rm -rf build-windows/package
if (cd build-windows && cpack -G ZIP -B package >package.log 2>&1) &&
   zip=$(ls build-windows/package/noctil-*-win32.zip) &&
   listing=$(unzip -l "$zip") &&  # not piped into grep -q: with pipefail an early exit of grep fails the pipe
   grep -q '/noctil\.exe$' <<<"$listing" && grep -q '/README\.txt$' <<<"$listing"; then
    echo "package $zip: noctil.exe and README.txt"
    passed=$((passed + 1))
else
    echo "---- the Windows .zip is missing or incomplete (build-windows/package.log)"
    failed=$((failed + 1))
fi

echo "==== all tests in $(( $(date +%s) - start )) s"
echo "tests: $passed passed, $failed failed"
[ $failed = 0 ] || status=1
exit $status

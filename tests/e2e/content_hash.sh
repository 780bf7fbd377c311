#!/bin/bash
# noctil-render --content-hash prints one well-formed line per mesh slot and per recipe image,
# and the same lines in two runs (the texture workers take rows in a different order each
# time). scripts/wine_tests.sh compares the lines with the Windows build's.
set -u
render=$1
fail() { echo "FAIL: $*"; exit 1; }

a=$(env -u DISPLAY "$render" --content-hash --quiet --quality low) || fail "first run exited $?"
b=$(env -u DISPLAY "$render" --content-hash --quiet --quality low) || fail "second run exited $?"
echo "$a"
[ "$a" = "$b" ] || { diff <(echo "$a") <(echo "$b"); fail "two runs differ"; }
meshes=$(grep -cE '^mesh [0-9]+ [0-9a-f]{8} [0-9]+ [0-9]+ .' <<<"$a")
textures=$(grep -cE '^texture [0-9]+ low [0-9a-f]{8} [0-9]+x[0-9]+x(4|12|16)$' <<<"$a")
lines=$(wc -l <<<"$a")
[ "$meshes" = 39 ] || fail "$meshes mesh lines, expected 39"
[ "$textures" = 16 ] || fail "$textures texture lines, expected 16"
[ "$lines" = 55 ] || fail "$lines lines, expected 55"
"$render" --content-hash --at 0 >/dev/null 2>&1
[ $? = 2 ] || fail "--content-hash with frames did not exit 2"
echo "content hash checks passed"

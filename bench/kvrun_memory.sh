#!/usr/bin/env bash
# Peak memory of kvrun against what it is given: bytes of peak resident size (VmHWM, by
# /usr/bin/time) per byte of program text and per array element, each less the peak of
# the smallest program (kvrun's own libraries and start). Not part of scripts/bench's
# table; prints one row per case.
# Usage: bench/kvrun_memory.sh [kvrun]
set -euo pipefail
cd "$(dirname "$0")/.."
kvrun=${1:-build/src/korvane/kvrun}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

peak() {   # peak resident KB of one run
    /usr/bin/time -f '%M' -o "$tmp/mem" "$kvrun" --max-seconds 120 --max-memory 0 --out "$tmp/out.txt" "$1" \
        >/dev/null 2>&1 || true
    tail -n 1 "$tmp/mem"
}

printf 'Global all\nProblem P\n  x = 1\nEnd Problem\n' >"$tmp/small.kv"
base=$(peak "$tmp/small.kv")

# A long program: 10 MB of plain assignments.
{
    printf 'Global all\nProblem P\n'
    awk 'BEGIN { for (i = 0; i < 700000; ++i) printf "  x%d = %d + 1\n", i % 1000, i }'
    printf 'End Problem\n'
} >"$tmp/long.kv"
long=$(peak "$tmp/long.kv")
bytes=$(stat -c %s "$tmp/long.kv")

# One array of ten million elements.
printf 'Global all\nProblem P\n  Array a(1e7)\n  a(1) = 1\nEnd Problem\n' >"$tmp/array.kv"
array=$(peak "$tmp/array.kv")

awk -v b="$base" -v l="$long" -v n="$bytes" -v a="$array" 'BEGIN {
    printf "%-34s %12s\n", "case", "figure"
    printf "%-34s %9.1f MB\n", "kvrun on a 4-line program", b / 1024
    printf "%-34s %9.1f B/B\n", "per byte of a " int(n / 1048576) " MB program", (l - b) * 1024 / n
    printf "%-34s %9.1f B\n", "per element of Array a(1e7)", (a - b) * 1024 / 1e7
}'
